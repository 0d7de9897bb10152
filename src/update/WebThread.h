#pragma once
// The update's worker thread: in checking mode it fetches the version list and evaluates it, in
// download mode it fetches one release's archive, unpacks it into the program's download folder
// and checks the installer's digest.
//
// The thread touches only its own fields, the registry layer, the files under the data folder and
// its own HTTP client, which lives in the thread. Its owner reads the results once the thread has
// finished (on its own thread, after QThread::finished). Progress reaches the owner's thread as
// queued calls on the Receiver given at creation. Cancelling sets a flag that the thread reads in
// its progress callback (and, for a server that sends nothing, every few tens of milliseconds).
//
// Every fetch gives up after TimeoutMs without any data (connecting included).

#include <QThread>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "update/UpdateArchive.h"
#include "update/WebCheckUnit.h"

class QObject;

class TWebThread : public QThread {
public:
  // Checking mode (tcGetWebStrings): Url is the version list's address.
  TWebThread(std::string Url, TThreadCommand Command, TCheckEnvironment Environment,
             int TimeoutMs = kWebTimeoutMs);
  // Download mode (tcDownload). OnProgress runs on Receiver's thread with the percentage received.
  TWebThread(std::string Url, std::string RegName, std::string MD5Sum, int ItemIndex, TThreadCommand Command,
             std::string LocalDataPath, QObject* Receiver, std::function<void(int Percent)> OnProgress,
             int TimeoutMs = kWebTimeoutMs, TUnpackLimits Limits = {});
  ~TWebThread() override;

  TThreadCommand Command() const { return FThreadCommand; }

  // Any thread: stops a running fetch at once.
  void CancelWebCheck() { CancelDownload = true; }
  std::atomic<bool> CancelDownload{false};

  // --- Results, to be read after the thread has finished ---
  bool Success = false;  // checking: the list text was fetched; download: the installer is ready
  std::string ErrorText;
  // Checking: the evaluated records; RecordsBuilt is false when the fetched list was unusable
  // (ErrorText tells why) and there is nothing to publish.
  std::vector<TUpdateRecord> TempUpdateRecord;
  bool RecordsBuilt = false;
  // Download.
  bool MD5Check = false;
  std::string InstallFile;
  std::vector<TUnpackedFile> UnpackedFiles;  // what the archive brought, when Success
  bool Cancelled = false;  // the fetch ended because of CancelDownload
  int ItemIndex = -1;
  const std::string& RegName() const { return FRegName; }

  // The archive kept in memory is capped at this size; a larger one fails the download.
  static constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;
  static constexpr qint64 kMaxListBytes = qint64(1) << 20;

protected:
  void run() override;

private:
  void RunCheck();
  void RunDownload();

  std::string HtmlLink;
  TThreadCommand FThreadCommand;
  TCheckEnvironment FEnvironment;
  std::string FRegName;
  std::string FMD5Sum;
  QObject* FReceiver = nullptr;
  std::function<void(int)> FOnProgress;
  int FTimeoutMs;
  TUnpackLimits FLimits;
};
