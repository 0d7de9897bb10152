/*
 * Runs the worker's two jobs on its own thread. RunCheck fetches the version list, extracts and
 * parses its fields, falls back to the own program's record when the fetch fails, and evaluates
 * the records. RunDownload fetches the archive, writes it into the emptied download folder,
 * unpacks it, locates the installer and compares the digest taken while unpacking with the
 * published one. Fetch runs a local event loop on the calling thread, so the blocking worker can
 * use Qt's network client, and watches the atomic cancel flag both from progress signals and from
 * a poll timer. Results stay in the thread's public fields, and each failure sets ErrorText and
 * returns early.
 */
#include "update/WebThread.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "update/UpdateArchive.h"

namespace {

// The poll timer's period: a cancel is noticed within about this many milliseconds even when no
// data arrives, so downloadProgress never fires.
constexpr int kCancelPollMs = 50;
constexpr const char* kTempFileName = "TempFile.zip";

struct TFetchResult {
  bool Ok = false;
  bool Cancelled = false;
  QByteArray Body;
  std::string Error;
};

bool IsWebUrl(const QUrl& Url) {
  const QString Scheme = Url.scheme().toLower();
  return Url.isValid() && !Url.host().isEmpty() && (Scheme == "http" || Scheme == "https");
}

// GET Url into memory on the calling thread. OnProgress sees each progress step with the reply's
// headers at hand; the fetch is aborted when Cancel is set, or when the body passes MaxBytes.
TFetchResult Fetch(const std::string& Address, int TimeoutMs, qint64 MaxBytes, const std::atomic<bool>& Cancel,
                   const std::function<void(QNetworkReply&, qint64 Received, qint64 Total)>& OnProgress) {
  TFetchResult Result;
  // StrictMode leaves a malformed address invalid instead of repairing it, so IsWebUrl refuses it.
  const QUrl Url(QString::fromStdString(Address), QUrl::StrictMode);
  if (!IsWebUrl(Url)) {
    Result.Error = "Not an http or https address: " + Address;
    return Result;
  }
  // The manager lives on this function's stack on the worker thread, so the reply belongs to this
  // thread and is served by the local loop below.
  QNetworkAccessManager Manager;
  QNetworkRequest Request(Url);
  Request.setTransferTimeout(TimeoutMs);
  // Redirects are followed, but never from https to http.
  Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  Request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("KTP8XX-R200 updater"));
  QNetworkReply* Reply = Manager.get(Request);
  bool TooLarge = false;
  QEventLoop Loop;
  QObject::connect(Reply, &QNetworkReply::finished, &Loop, &QEventLoop::quit);
  // Total is -1 when the size is unknown. With a 1 MiB cap, a Content-Length of 2 MiB is aborted
  // at the first progress step.
  QObject::connect(Reply, &QNetworkReply::downloadProgress, &Loop, [&](qint64 Received, qint64 Total) {
    if (Cancel) {
      Reply->abort();
      return;
    }
    if (Received > MaxBytes || Total > MaxBytes) {
      TooLarge = true;
      Reply->abort();
      return;
    }
    if (OnProgress) OnProgress(*Reply, Received, Total);
  });
  // The timer also runs in the local loop and aborts a reply that is stalled while Cancel is set.
  QTimer Poll;
  Poll.setInterval(kCancelPollMs);
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    if (Cancel && !Reply->isFinished()) Reply->abort();
  });
  Poll.start();
  // The loop is entered only while the reply is still running; finished quits it.
  if (!Reply->isFinished()) Loop.exec();
  Poll.stop();

  // Cancel is read once after the loop. When it is set, the result is never Ok, even if the body
  // had arrived completely.
  Result.Cancelled = Cancel;
  // An abort leaves an error on the reply. TooLarge is tested before Cancelled, so an oversize
  // abort is reported as such even when Cancel is also set.
  if (Reply->error() == QNetworkReply::NoError && !TooLarge && !Result.Cancelled) {
    Result.Ok = true;
    Result.Body = Reply->readAll();
  } else if (TooLarge) {
    Result.Error = "The download is larger than allowed";
  } else if (Result.Cancelled) {
    Result.Error = "Cancelled";
  } else {
    Result.Error = Reply->errorString().toStdString();
  }
  delete Reply;
  return Result;
}

bool WriteFile(const std::string& FileName, const QByteArray& Data, std::string& Error) {
  QFile File(QString::fromStdString(FileName));
  // On any failure (open, short write or flush) the partial file is removed, so no half-written
  // archive is left behind.
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate) || File.write(Data) != Data.size() || !File.flush()) {
    Error = "Cannot write " + FileName;
    File.close();
    File.remove();
    return false;
  }
  File.close();
  return true;
}

}  // namespace

TWebThread::TWebThread(std::string Url, TThreadCommand Command, TCheckEnvironment Environment, int TimeoutMs)
    : HtmlLink(std::move(Url)), FThreadCommand(Command), FEnvironment(std::move(Environment)), FTimeoutMs(TimeoutMs) {}

TWebThread::TWebThread(std::string Url, std::string RegName, std::string MD5Sum, int Index, TThreadCommand Command,
                       std::string LocalDataPath, QObject* Receiver, std::function<void(int)> OnProgress,
                       int TimeoutMs, TUnpackLimits Limits)
    : ItemIndex(Index),
      HtmlLink(std::move(Url)),
      FThreadCommand(Command),
      FRegName(std::move(RegName)),
      FMD5Sum(std::move(MD5Sum)),
      FReceiver(Receiver),
      FOnProgress(std::move(OnProgress)),
      FTimeoutMs(TimeoutMs),
      FLimits(Limits) {
  // In download mode only LocalDataPath of the environment is used.
  FEnvironment.LocalDataPath = std::move(LocalDataPath);
}

// The flag makes a running fetch or unpack stop soon, and wait keeps the thread from outliving its
// fields.
TWebThread::~TWebThread() {
  CancelWebCheck();
  wait();
}

void TWebThread::run() {
  if (FThreadCommand == TThreadCommand::tcGetWebStrings)
    RunCheck();
  else
    RunDownload();
}

void TWebThread::RunCheck() {
  Success = false;
  // No progress is reported for the list, and its body is capped at kMaxListBytes.
  const TFetchResult Fetched = Fetch(HtmlLink, FTimeoutMs, kMaxListBytes, CancelDownload, nullptr);
  std::optional<std::vector<std::string>> WebStrings;
  if (Fetched.Ok) {
    WebStrings = ExtractWebStrings(Fetched.Body.toStdString());
    if (!WebStrings) ErrorText = "The server's answer holds no version list";
  } else {
    ErrorText = Fetched.Error;
  }
  // Success means that the list's markers were found, not that the list parsed.
  Success = WebStrings.has_value();
  if (Success) {
    auto Records = ParseWebStrings(*WebStrings, ErrorText);
    // ParseWebStrings has set ErrorText. TempUpdateRecord stays empty and RecordsBuilt stays
    // false, so the owner keeps the records it had before.
    if (!Records) return;  // nothing new to publish
    TempUpdateRecord = std::move(*Records);
  } else {
    // A failed fetch still gives the own program's record, which is then evaluated against the
    // installed version and updates.ini.
    TempUpdateRecord = FallbackRecords();
  }
  EvaluateRecords(TempUpdateRecord, FEnvironment);
  RecordsBuilt = true;
}

void TWebThread::RunDownload() {
  namespace fs = std::filesystem;
  Success = false;
  MD5Check = false;
  // An unusable RegName is refused before anything is fetched.
  const std::string Folder = DownloadFolder(FEnvironment.LocalDataPath, FRegName);
  if (Folder.empty()) {
    ErrorText = "Not a usable program name: " + FRegName;
    return;
  }

  QObject* Receiver = FReceiver;
  auto ShowProgress = [&](QNetworkReply& Reply, qint64 Received, qint64 Total) {
    // Percent is computed only when the size is known and the body is not chunked: 300 of 1200
    // bytes gives 25. Within kMaxArchiveBytes, Received * 100 fits in qint64.
    if (Total <= 0 || Reply.rawHeader("Transfer-Encoding").toLower().contains("chunked")) return;
    const int Percent = static_cast<int>(Received * 100 / Total);
    // The call is queued to the Receiver's thread. It carries a copy of the callback and the
    // number, so the other thread never reads this thread's fields.
    if (Receiver && FOnProgress)
      QMetaObject::invokeMethod(Receiver, [Callback = FOnProgress, Percent] { Callback(Percent); },
                                Qt::QueuedConnection);
  };
  const TFetchResult Fetched = Fetch(HtmlLink, FTimeoutMs, kMaxArchiveBytes, CancelDownload, ShowProgress);
  if (!Fetched.Ok) {
    Cancelled = Fetched.Cancelled;
    ErrorText = Fetched.Error;
    return;
  }

  std::error_code Code;
  // The error_code overloads are used, so nothing throws. The is_directory test also catches an
  // existing path that is not a folder.
  fs::create_directories(Folder, Code);
  if (Code || !fs::is_directory(Folder, Code)) {
    ErrorText = "Cannot create folder " + Folder;
    return;
  }
  // Emptying the folder first means that the installer search and the digest apply only to what
  // this archive brings.
  if (!DeleteFilesIn(Folder)) {
    ErrorText = "Cannot empty folder " + Folder;
    return;
  }
  const std::string Archive = Folder + "/" + kTempFileName;
  if (!WriteFile(Archive, Fetched.Body, ErrorText)) return;

  // ExtractArchive fills UnpackedFiles with each file and its MD5, and stops early when
  // CancelDownload is set.
  const bool Unpacked = ExtractArchive(Archive, Folder, ErrorText, FLimits, &UnpackedFiles, &CancelDownload);
  // The archive is removed whether or not unpacking succeeded.
  fs::remove(Archive, Code);
  if (!Unpacked) {
    // A cancel counts only when the unpacker itself reports that it was cancelled; any other
    // unpack error is reported as a failure.
    Cancelled = CancelDownload && ErrorText == kUnpackCancelledText;
    DeleteFilesIn(Folder);
    return;
  }
  const std::string Installer = FindInstaller(Folder);
  if (Installer.empty()) {
    ErrorText = "The archive holds no installer";
    DeleteFilesIn(Folder);
    return;
  }
  // InstallFile is set before the digest test, so the owner can tell a digest failure (InstallFile
  // not empty) from an earlier failure.
  InstallFile = Installer;
  // When IsSkippedDigest holds, there is no comparison: MD5Check stays false, yet Success becomes
  // true.
  if (!IsSkippedDigest(FMD5Sum)) {
    // The digest taken while unpacking: the file is not read again.
    const std::string Name = fs::path(Installer).filename().string();
    const auto Unpacked = std::find_if(UnpackedFiles.begin(), UnpackedFiles.end(),
                                       [&](const TUnpackedFile& File) { return File.Name == Name; });
    // The match is by file name and by exact text, so the digest's letter case matters.
    if (Unpacked == UnpackedFiles.end() || Unpacked->MD5 != FMD5Sum) {
      ErrorText = "MD5 checksum mismatch";
      DeleteFilesIn(Folder);
      return;
    }
    MD5Check = true;
  }
  Success = true;
}
