#pragma once
// The web updater's logic: the updater object with its check, the rows of the "Virelo Web Updates"
// window with their download and install, and the adapter through which the main window drives it.
// Nothing here uses widgets; the window draws the rows' state and forwards clicks. Everything runs
// on the thread that made the updater (the GUI thread), apart from the workers (TWebThread), whose
// end handlers come back to it through its event loop.

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/ControlStates.h"
#include "common/Prompt.h"
#include "session/AppState.h"
#include "common/Virelo.h"
#include "update/WebUpdater.h"
#include "update/WebCheckUnit.h"
#include "update/UpdateArchive.h"
#include "update/WebThread.h"

inline constexpr const char* kDownloadCaption = "Download";
inline constexpr const char* kCancelCaption = "Cancel";
inline constexpr const char* kInstallCaption = "Install";
inline constexpr const char* kCompletedCaption = "Completed";

inline constexpr const char* kLatestVersionsText =
    "You are running the latest version(s) of Virelo software available on the internet.";
inline constexpr const char* kCheckFailedText =
    "Oops! Something went wrong while trying to check for updates on the internet...";
inline constexpr const char* kErrorLocatingText = "Error locating update, please try again later.";
inline constexpr const char* kMD5FailedSuffix = " MD5 Checksum failed!";
inline constexpr const char* kErrorOpeningText = "Error opening the update file!";
inline constexpr const char* kBusyUpdatingText =
    "Some items are still busy downloading, please wait before updating this applcation.";
inline constexpr const char* kOwnUpdateQuestion =
    "Update\n\nThis process will close to install the update.\n\nDo you want to install the update now?";
inline constexpr const char* kRunningUpdateText = "Running update...";
inline constexpr const char* kNoDescriptionText = "No description available";
inline constexpr const char* kDowngradeText =
    "The update list came over a secure connection (https) but names a plain http download address; "
    "it is not downloaded.";
inline constexpr const char* kFolderChangedText =
    "The update's folder does not hold what the checked download brought, so its installer is not started. "
    "Please download the update again.";

inline constexpr TRGB kRowWhite{255, 255, 255};
inline constexpr TRGB kRowReady{196, 255, 196};
inline constexpr TRGB kRowFailed{255, 125, 125};
inline constexpr TRGB kRowCompleted{226, 226, 226};

// Row placement in the window's scroll box: below the heading panel, stacked without gaps.
inline constexpr int kHeadPanelTop = 3;
inline constexpr int kHeadPanelHeight = 35;
inline constexpr int kRowSpacing = 3;

// What the updater needs of the main window and of its own window.
class IWebUpdaterHost {
public:
  virtual ~IWebUpdaterHost() = default;
  // Shows the updater window, restoring it when minimised.
  virtual void ShowDialog() = 0;
  virtual bool DialogShowing() const = 0;
  // The main menu's "Updates Available" item.
  virtual void SetUpdatesAvailableVisible(bool Visible) = 0;
  // An item of the main window's message list.
  virtual void AddMessage(const std::string& Text, bool IsError) = 0;
  virtual void CloseMainWindow() = 0;
  // The window's two check boxes, kept in the application-state file.
  virtual TUpdateOptions Options() const = 0;
  virtual void SetOptions(const TUpdateOptions& Options) = 0;
};

class TUpdaterClass;

// One row of the window: a program offered for download or install.
class TUpdateItemClass {
public:
  TUpdateItemClass(TUpdaterClass& Owner, std::string DisplayName, std::string RegName, std::string Version,
                   std::string Link, bool InstallOnly, bool MainGui, int Index, int Position);
  ~TUpdateItemClass();
  TUpdateItemClass(const TUpdateItemClass&) = delete;
  TUpdateItemClass& operator=(const TUpdateItemClass&) = delete;

  // The row's button: download, cancel or install, by its caption.
  void ItemButtonClick();
  void DisableItem();
  void ClearError() { ItemError = false; }

  // --- What the window shows ---
  std::string LabelText() const { return FDisplayName + " " + FVersion; }
  std::string ButtonCaption;
  bool ButtonEnabled = true;
  bool OptionsEnabled = true;
  TRGB PanelColor = kRowWhite;
  bool LabelGreyed = false;  // label text and separators silver
  int Progress = 0;
  bool ProgressError = false;
  bool ProgressEnabled = true;

  // --- State ---
  std::string FLink;  // download address; the installer's full path for an install-only row
  std::string FRegName;
  std::string FDisplayName;
  std::string FVersion;
  int FPosition;
  int FItemIndex;
  bool ItemError = false;
  bool MD5Error = false;
  bool FDownloading = false;
  bool FInstallOnly;
  bool FMainGui;
  std::string InstallFile;
  TThreadCommand ThreadCommand = TThreadCommand::tcGetWebStrings;
  std::vector<TUnpackedFile> UnpackedFiles;  // what the download brought; from updates.ini for older ones
  bool Completed() const { return ButtonCaption == kCompletedCaption; }
  bool HasWorker() const { return WebThread != nullptr; }
  // The download's worker while the row has one (its end not yet handled); null otherwise.
  TWebThread* Worker() const { return WebThread.get(); }

  void StartDownload();

private:
  void Install();
  bool InstallerVerified() const;
  void ShowProgress(int Percent);
  void DownloadDone();
  void DownloadFailed(const std::string& Reason, const std::string& Box);
  bool FolderUnchanged();
  void Changed();

  TUpdaterClass& FOwner;
  QObject FContext;  // receives the worker's progress and end; goes with the row
  std::unique_ptr<TWebThread> WebThread;
};

class TUpdaterClass {
public:
  struct TConfig {
    std::string ServerAddress = kVendorSite;
    TCheckEnvironment Environment;
    int TimeoutMs = kWebTimeoutMs;
    TUnpackLimits UnpackLimits;  // what an archive may unpack to
  };

  TUpdaterClass(TConfig Config, IPrompt& Prompt, IWebUpdaterHost& Host);
  ~TUpdaterClass();
  TUpdaterClass(const TUpdaterClass&) = delete;
  TUpdaterClass& operator=(const TUpdaterClass&) = delete;

  // Starts a check in its worker; false when the server address is unusable or a check runs.
  bool CheckForUpdates();
  void RemoveItems();
  bool CheckIsItemsBusy() const;
  bool CheckIsItemsError() const;
  bool CheckAvailableDownload() const;
  bool CheckIsMainGUI() const;
  void ClearItemsError();
  void StartAllDownloads();
  void Terminate();

  // The main window's entry points.
  void StartupCheck();          // the automatic check: ManualCheck false
  void ManualCheckForUpdates();  // the menu items and the About box
  void ReCheckUpdates();         // "Updates Available" visible while a row is not completed

  // The window's handlers.
  void DownloadAllButtonClick() { StartAllDownloads(); }
  void SetDontShow(bool Checked);
  void SetOnlyMain(bool Checked);
  void DialogClosed();                                   // unless downloading: clear the error marks
  std::string DescriptionText(int RecordIndex) const;  // "Description"
  std::string FileLocation(int RecordIndex) const;     // "Open File Location": the installer

  bool Checking() const { return ThreadID != 0; }
  int UpdateRecordCount() const { return static_cast<int>(UpdateRecord.size()); }
  const std::vector<TUpdateRecord>& Records() const { return UpdateRecord; }

  // --- State ---
  std::unique_ptr<TWebThread> WebThread;
  TThreadCommand ThreadCommand = TThreadCommand::tcGetWebStrings;
  unsigned ThreadID = 0;
  bool ManualCheck = false;
  bool WebGuiUpdate = true;
  std::vector<TUpdateRecord> UpdateRecord;
  std::vector<std::unique_ptr<TUpdateItemClass>> UpdateItems;  // one entry per record, null: no row
  bool Error = false;
  bool DownloadAllEnabled = false;
  // The last check: whether the list was fetched, and why it failed or could not be used.
  bool LastSuccess = false;
  std::string LastError;
  // The address the last list was fetched from (its scheme decides which download addresses are
  // taken).
  std::string ListUrl;

  // Starts an installer without waiting for it, in the given working folder; false when it did not
  // start. By default a detached process with no arguments.
  std::function<bool(const std::string& Program, const std::string& WorkingFolder)> StartProgram;
  // The rows or their state changed (the window redraws).
  std::function<void()> OnChanged;
  // The latest check has finished (its completion step has run).
  std::function<void()> OnCheckDone;
  // The rows changed, for the task-bar progress; the window closed with no download running.
  std::function<void()> OnItemsProgress;
  std::function<void()> OnDialogClosed;

  const TConfig& Config() const { return FConfig; }
  IPrompt& Prompt() { return FPrompt; }
  IWebUpdaterHost& Host() { return FHost; }
  void Changed() {
    if (OnChanged) OnChanged();
    if (OnItemsProgress) OnItemsProgress();
  }
  void UpdateDownloadAll() { DownloadAllEnabled = CheckAvailableDownload() && !CheckIsItemsBusy(); }

private:
  void WebCheckDone();

  TConfig FConfig;
  IPrompt& FPrompt;
  IWebUpdaterHost& FHost;
  unsigned FNextThreadID = 1;
  QObject FContext;
};

// The updater as the main window drives it (IWebUpdater).
class TWebUpdater : public IWebUpdater {
public:
  TWebUpdater(TUpdaterClass::TConfig Config, IPrompt& Prompt, IWebUpdaterHost& Host)
      : Updater(std::move(Config), Prompt, Host) {}
  void StartUpdateCheck() override { Updater.StartupCheck(); }
  void CheckForUpdates() override { Updater.ManualCheckForUpdates(); }
  bool DownloadBusy() const override { return Updater.CheckIsItemsBusy(); }
  void TerminateWorker() override { Updater.Terminate(); }

  TUpdaterClass Updater;
};

// The text of an MD5 failure box for Installer.
std::string MD5FailedText(const std::string& Installer);
// The confirmation before another program's installer.
std::string OtherProgramInstallText(const std::string& DisplayName);
// The confirmation before an installer that could not be verified.
std::string UnverifiedInstallText(const std::string& Installer);
