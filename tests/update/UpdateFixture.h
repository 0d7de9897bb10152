#pragma once
// Test bench of the web updater: a small HTTP server on 127.0.0.1 that the test starts and stops,
// zip archives made in memory, a data folder of its own and a host that records what the updater
// asked of the windows.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/TestApplication.h"
#include "session/TestDoubles.h"
#include "update/WebUpdaterUnit.h"

namespace updatetest {

using sessiontest::TScopedEnv;
using sessiontest::TScriptedPrompt;

inline void EnsureApplication() {
  EnsureCoreApplication();
}

// Runs the event loop until Done holds; the limit only keeps a broken test from hanging.
inline bool WaitUntil(const std::function<bool()>& Done, int LimitMs = 30000) {
  QElapsedTimer Clock;
  Clock.start();
  QTimer Tick;
  Tick.start(10);
  while (!Done() && Clock.elapsed() < LimitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return Done();
}

// Holds the calling thread, handling no events, until Done holds: for a test that must act at a
// point a worker reaches before anything the worker queued is handled. The limit only keeps a
// broken test from hanging.
inline bool BlockUntil(const std::function<bool()>& Done, int LimitMs = 30000) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < LimitMs) QThread::msleep(1);
  return Done();
}

// What the server answers for one path.
struct TRoute {
  enum class TKind { Answer, Silent, Stall } Kind = TKind::Answer;
  int Status = 200;
  QByteArray Body;
  bool Chunked = false;
};

class TTestHttpServer {
public:
  TTestHttpServer() {
    FServer.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] { Accept(); });
  }
  ~TTestHttpServer() {
    for (QTcpSocket* Socket : FSockets) Socket->abort();
    FServer.close();
  }
  quint16 Port() const { return FServer.serverPort(); }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }
  std::string Url(const std::string& Path) const { return Base() + Path; }
  void Set(const std::string& Path, TRoute Route) { FRoutes[Path] = std::move(Route); }
  void Answer(const std::string& Path, const QByteArray& Body) { Set(Path, {TRoute::TKind::Answer, 200, Body}); }
  int Requests(const std::string& Path) const {
    const auto It = FRequests.find(Path);
    return It == FRequests.end() ? 0 : It->second;
  }

private:
  void Accept() {
    while (QTcpSocket* Socket = FServer.nextPendingConnection()) {
      FSockets.push_back(Socket);
      auto Buffer = std::make_shared<QByteArray>();
      QObject::connect(Socket, &QTcpSocket::readyRead, Socket, [this, Socket, Buffer] {
        Buffer->append(Socket->readAll());
        const qsizetype End = Buffer->indexOf("\r\n\r\n");
        if (End < 0 || Buffer->isEmpty()) return;
        const QList<QByteArray> RequestLine = Buffer->left(Buffer->indexOf("\r\n")).split(' ');
        Buffer->clear();
        const std::string Path = RequestLine.size() > 1 ? RequestLine[1].toStdString() : "";
        ++FRequests[Path];
        Respond(*Socket, Path);
      });
    }
  }

  void Respond(QTcpSocket& Socket, const std::string& Path) {
    const auto It = FRoutes.find(Path);
    if (It == FRoutes.end()) {
      Socket.write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      Socket.disconnectFromHost();
      return;
    }
    const TRoute& Route = It->second;
    if (Route.Kind == TRoute::TKind::Silent) return;
    QByteArray Head = "HTTP/1.1 " + QByteArray::number(Route.Status) + " X\r\nConnection: close\r\n";
    if (Route.Kind == TRoute::TKind::Stall) {
      // Announces the whole body, sends its first half and then nothing more.
      Socket.write(Head + "Content-Length: " + QByteArray::number(Route.Body.size()) + "\r\n\r\n" +
                   Route.Body.left(Route.Body.size() / 2));
      return;
    }
    if (Route.Chunked) {
      Socket.write(Head + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(Route.Body.size(), 16) + "\r\n" +
                   Route.Body + "\r\n0\r\n\r\n");
    } else {
      Socket.write(Head + "Content-Length: " + QByteArray::number(Route.Body.size()) + "\r\n\r\n" + Route.Body);
    }
    Socket.disconnectFromHost();
  }

  QTcpServer FServer;
  std::vector<QTcpSocket*> FSockets;
  std::map<std::string, TRoute> FRoutes;
  std::map<std::string, int> FRequests;
};

struct TZipEntry {
  std::string Name;
  std::string Content;
  int Mode = 0644;
  std::string LinkTarget;    // not empty: a symbolic link to it
  std::uint64_t Zeros = 0;   // not 0: the content is this many zero bytes, streamed in
  bool SizeInHeader = true;  // false: the size is left for the reader to find out
};

// A zip archive of the entries, made with libarchive.
inline QByteArray MakeZip(const std::vector<TZipEntry>& Entries) {
  QByteArray Out;
  archive* Writer = archive_write_new();
  archive_write_set_format_zip(Writer);
  archive_write_open(
      Writer, &Out, nullptr,
      [](archive*, void* Data, const void* Buffer, size_t Size) -> la_ssize_t {
        static_cast<QByteArray*>(Data)->append(static_cast<const char*>(Buffer), static_cast<qsizetype>(Size));
        return static_cast<la_ssize_t>(Size);
      },
      nullptr);
  const std::vector<char> Block(1 << 20, '\0');
  for (const TZipEntry& Item : Entries) {
    archive_entry* Entry = archive_entry_new();
    archive_entry_set_pathname(Entry, Item.Name.c_str());
    archive_entry_set_perm(Entry, Item.Mode);
    if (!Item.LinkTarget.empty()) {
      archive_entry_set_filetype(Entry, AE_IFLNK);
      archive_entry_set_symlink(Entry, Item.LinkTarget.c_str());
      archive_entry_set_size(Entry, 0);
      archive_write_header(Writer, Entry);
    } else {
      archive_entry_set_filetype(Entry, AE_IFREG);
      const std::uint64_t Size = Item.Zeros ? Item.Zeros : Item.Content.size();
      if (Item.SizeInHeader) archive_entry_set_size(Entry, static_cast<la_int64_t>(Size));
      archive_write_header(Writer, Entry);
      if (Item.Zeros) {
        for (std::uint64_t Left = Item.Zeros; Left > 0;) {
          const std::size_t Now = static_cast<std::size_t>(std::min<std::uint64_t>(Left, Block.size()));
          archive_write_data(Writer, Block.data(), Now);
          Left -= Now;
        }
      } else {
        archive_write_data(Writer, Item.Content.data(), Item.Content.size());
      }
    }
    archive_entry_free(Entry);
  }
  archive_write_close(Writer);
  archive_write_free(Writer);
  return Out;
}

inline std::string Md5Of(const std::string& Content) {
  return QCryptographicHash::hash(QByteArray::fromStdString(Content), QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

// One record of a version list: registry name, display name, version, address, description, digest, extra.
using TListRecord = std::vector<std::string>;

inline QByteArray MakeList(const std::vector<TListRecord>& Records, int K = 7, int N = -1) {
  std::string Text = "VSTART" + std::to_string(N < 0 ? static_cast<int>(Records.size()) : N) + "~" + std::to_string(K);
  for (const TListRecord& Record : Records)
    for (const std::string& Field : Record) Text += "~" + Field;
  return QByteArray::fromStdString("<html>header text\n" + Text + "VEND\nfooter</html>");
}

inline void WriteText(const std::filesystem::path& File, const std::string& Text) {
  std::filesystem::create_directories(File.parent_path());
  std::ofstream(File, std::ios::binary) << Text;
}

inline std::string ReadText(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

class TRecordingHost : public IWebUpdaterHost {
public:
  int Shown = 0;
  bool UpdatesAvailable = false;
  std::vector<std::pair<std::string, bool>> Messages;
  int CloseRequests = 0;
  TUpdateOptions FOptions{false, false};

  void ShowDialog() override { ++Shown; }
  bool DialogShowing() const override { return Shown > 0; }
  void SetUpdatesAvailableVisible(bool Visible) override { UpdatesAvailable = Visible; }
  void AddMessage(const std::string& Text, bool IsError) override { Messages.emplace_back(Text, IsError); }
  void CloseMainWindow() override { ++CloseRequests; }
  TUpdateOptions Options() const override { return FOptions; }
  void SetOptions(const TUpdateOptions& Options) override { FOptions = Options; }
};

// A time-out no fetch of a passing test comes near: a test that must see a cancel, not the
// time-out, end a fetch uses it.
inline constexpr int kLongTimeoutMs = 120000;

inline constexpr const char* kListPath = "/images/stories/software/web_version_check_v3.txt";

// A data folder, a server, installed versions and an updater over them.
class TUpdateFixture : public ::testing::Test {
protected:
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(Dir.isValid());
    DataPath = Dir.path().toStdString() + "/Virelo/";
    std::filesystem::create_directories(DataPath);
  }

  TCheckEnvironment Environment() {
    TCheckEnvironment Env;
    Env.LocalDataPath = DataPath;
    Env.OwnVersion = OwnVersion;
    Env.InstalledVersion = [this](const std::string& RegName) {
      const auto It = Installed.find(RegName);
      return It == Installed.end() ? std::string() : It->second;
    };
    return Env;
  }

  TUpdaterClass& MakeUpdater(int TimeoutMs = kWebTimeoutMs) {
    TUpdaterClass::TConfig Config;
    Config.ServerAddress = Server.Base();
    Config.Environment = Environment();
    Config.TimeoutMs = TimeoutMs;
    Config.UnpackLimits = UnpackLimits;
    Updater = std::make_unique<TUpdaterClass>(Config, Prompt, Host);
    Updater->StartProgram = [this](const std::string& Program, const std::string& Folder) {
      Started.emplace_back(Program, Folder);
      return StartResult;
    };
    return *Updater;
  }

  // A manual check run to its end.
  void ManualCheck() {
    Updater->ManualCheckForUpdates();
    ASSERT_TRUE(WaitUntil([this] { return !Updater->Checking(); }));
  }

  std::vector<TUpdateItemClass*> Rows() const {
    std::vector<TUpdateItemClass*> Result;
    for (const auto& Item : Updater->UpdateItems)
      if (Item) Result.push_back(Item.get());
    return Result;
  }

  void WaitForDownload(TUpdateItemClass& Row) {
    ASSERT_TRUE(WaitUntil([&] { return !Row.HasWorker(); }));
  }

  std::filesystem::path DownloadDir(const std::string& RegName) const {
    return std::filesystem::path(DataPath) / "Updates" / RegName;
  }

  // Made first: the server's socket needs the application's event dispatcher.
  struct TApplication {
    TApplication() { EnsureApplication(); }
  } Application;
  QTemporaryDir Dir;
  std::string DataPath;
  std::string OwnVersion = "V1.0.0.4 build of today";
  std::map<std::string, std::string> Installed;
  TTestHttpServer Server;
  TScriptedPrompt Prompt;
  TRecordingHost Host;
  std::unique_ptr<TUpdaterClass> Updater;
  std::vector<std::pair<std::string, std::string>> Started;
  bool StartResult = true;
  TUnpackLimits UnpackLimits;
};

}  // namespace updatetest
