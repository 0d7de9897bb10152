#pragma once
// A PostgreSQL server of its own for a test: a fresh cluster in a temporary folder, run by an
// unprivileged user (nobody when the test runs as root, as in CI), on a free local port, with
// trust authentication for local TCP connections. Stop and Start keep the cluster; the
// destructor stops the server and removes the folder. Uses Debian's postgresql package.

#include <QProcess>
#include <QStringList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

class TPostgresServer {
 public:
  // The binaries of the newest installed server; empty when none is installed.
  static std::filesystem::path BinFolder() {
    std::filesystem::path Best;
    const std::filesystem::path Root = "/usr/lib/postgresql";
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Root, Error))
      if (std::filesystem::exists(Entry.path() / "bin/initdb") && Entry.path() > Best) Best = Entry.path();
    return Best.empty() ? Best : Best / "bin";
  }

  TPostgresServer() {
    FBin = BinFolder();
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-pg-XXXXXX").string();
    if (!mkdtemp(Pattern.data())) return;
    FFolder = Pattern;
    FData = FFolder / "data";
    if (geteuid() == 0) {
      const passwd* Nobody = getpwnam("nobody");
      if (!Nobody || chown(FFolder.c_str(), Nobody->pw_uid, Nobody->pw_gid) != 0) return;
    }
    if (!Run("initdb", {"-D", Q(FData), "-U", "postgres", "--auth=trust", "-E", "UTF8", "--no-sync"})) return;
    // A port found free may be taken by another program before the server binds it: then
    // another free one is tried.
    for (int Attempt = 0; Attempt < 5 && !FReady; ++Attempt) {
      FPort = FreePort();
      FReady = FPort > 0 && Start();
    }
  }

  ~TPostgresServer() {
    Stop();
    std::error_code Error;
    std::filesystem::remove_all(FFolder, Error);
  }

  bool Ready() const { return FReady; }
  int Port() const { return FPort; }
  std::string Url() const { return "postgresql://postgres@127.0.0.1:" + std::to_string(FPort) + "/postgres"; }

  bool Start() {
    return Run("pg_ctl",
               {"-D", Q(FData), "-l", Q(FFolder / "server.log"), "-w", "-t", "60", "-o",
                QString("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(FPort).arg(Q(FFolder)), "start"});
  }
  bool Stop() {
    if (FData.empty() || !std::filesystem::exists(FData / "postmaster.pid")) return true;
    return Run("pg_ctl", {"-D", Q(FData), "-m", "fast", "-w", "stop"});
  }

  // Runs Sql with psql (an independent reader); the output without alignment, one row a line.
  std::string Query(const std::string& Sql) const {
    QProcess Psql;
    Psql.start(Q(FBin / "psql"), {"-h", "127.0.0.1", "-p", QString::number(FPort), "-U", "postgres", "-d", "postgres",
                                  "-At", "-v", "ON_ERROR_STOP=1", "-c", QString::fromStdString(Sql)});
    Psql.waitForFinished(30000);
    return Psql.readAllStandardOutput().toStdString() + Psql.readAllStandardError().toStdString();
  }

 private:
  static QString Q(const std::filesystem::path& Path) { return QString::fromStdString(Path.string()); }

  static int FreePort() {
    const int Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Length = sizeof Address;
    int Port = 0;
    if (bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
        getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
      Port = ntohs(Address.sin_port);
    close(Socket);
    return Port;
  }

  // The server's programs run as nobody under root.
  bool Run(const char* Program, const QStringList& Args) const {
    QProcess Process;
    const QString Path = Q(FBin / Program);
    if (geteuid() == 0)
      Process.start("runuser", QStringList{"-u", "nobody", "--", Path} + Args);
    else
      Process.start(Path, Args);
    if (!Process.waitForFinished(90000)) return false;
    return Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0;
  }

  std::filesystem::path FBin, FFolder, FData;
  int FPort = 0;
  bool FReady = false;
};
