/*
 * Drives the update dialog's rows. TUpdaterClass starts a checking TWebThread, and its finished
 * signal, queued to FContext, runs WebCheckDone. WebCheckDone takes the records, makes one
 * TUpdateItemClass for each record that needs an update, and decides whether to show the dialog or
 * a message. Each item runs its own download thread, gets progress as queued calls on its
 * FContext, and in DownloadDone records the result in updates.ini and switches to install mode.
 * Install asks for confirmation, checks the folder against what the archive brought and against
 * the digest, then starts the installer detached. Items reach the owner's UpdateRecord by their
 * index.
 */
#include "update/WebUpdaterUnit.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/IniFile.h"
#include "update/UpdateArchive.h"

namespace {

namespace fs = std::filesystem;

// Starts the program detached with no arguments in WorkingFolder; the result tells whether it
// started.
bool DefaultStartProgram(const std::string& Program, const std::string& WorkingFolder) {
  return QProcess::startDetached(QString::fromStdString(Program), QStringList(), QString::fromStdString(WorkingFolder));
}

constexpr const char* kContentsSection = "Contents";  // updates.ini: what each download brought

// The search resumes after the inserted text, so a replacement that contains From is not replaced
// again: "a#10b#10" becomes "a\nb\n".
std::string ReplaceAll(std::string Text, const std::string& From, const std::string& To) {
  for (auto At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
    Text.replace(At, From.size(), To);
  return Text;
}

}  // namespace

// For example "x/setup.exe" gives "\"setup.exe\"" followed by kMD5FailedSuffix.
std::string MD5FailedText(const std::string& Installer) {
  return "\"" + fs::path(Installer).filename().string() + "\"" + kMD5FailedSuffix;
}

std::string OtherProgramInstallText(const std::string& DisplayName) {
  return "Please make sure the " + DisplayName + " is not running before you continue.\n\nClick 'Ok' to continue.";
}

std::string UnverifiedInstallText(const std::string& Installer) {
  return "The update file \"" + fs::path(Installer).filename().string() +
         "\" could not be verified: no checksum was published for it.\n\nDo you want to start it anyway?";
}

// --- TUpdateItemClass ---

TUpdateItemClass::TUpdateItemClass(TUpdaterClass& Owner, std::string DisplayName, std::string RegName,
                                   std::string Version, std::string Link, bool InstallOnly, bool MainGui, int Index,
                                   int Position)
    : FLink(std::move(Link)),
      FRegName(std::move(RegName)),
      FDisplayName(std::move(DisplayName)),
      FVersion(std::move(Version)),
      FPosition(Position),
      FItemIndex(Index),
      FInstallOnly(InstallOnly),
      FMainGui(MainGui),
      FOwner(Owner) {
  // A row whose installer was downloaded earlier starts ready, at 100%, with the install caption.
  PanelColor = InstallOnly ? kRowReady : kRowWhite;
  Progress = InstallOnly ? 100 : 0;
  ButtonCaption = InstallOnly ? kInstallCaption : kDownloadCaption;
}

TUpdateItemClass::~TUpdateItemClass() {
  // The worker is stopped before the context that receives its progress goes.
  WebThread.reset();
}

void TUpdateItemClass::Changed() { FOwner.Changed(); }

// Cancelling only sets the flag. WebThread stays until DownloadDone, so no new download starts
// before the worker has ended, and clearing FDownloading makes ShowProgress ignore progress that
// is still queued.
void TUpdateItemClass::ItemButtonClick() {
  ItemError = false;
  if (ButtonCaption == kCancelCaption) {
    if (WebThread) WebThread->CancelDownload = true;
    FDownloading = false;
    Progress = 0;
    Changed();
    return;
  }
  if (FInstallOnly) {
    Install();
    return;
  }
  StartDownload();
}

void TUpdateItemClass::StartDownload() {
  // A cancelled worker that has not ended yet still owns the download folder.
  if (WebThread || Completed()) return;
  ItemError = false;
  PanelColor = kRowWhite;
  ProgressError = false;
  Progress = 0;
  // A plain-http link named by an https list is refused before any thread starts, and the row
  // shows the failure.
  if (IsSchemeDowngrade(FOwner.ListUrl, FLink)) {
    DownloadFailed(std::string(kDowngradeText) + " (" + FLink + ")", kDowngradeText);
    FOwner.UpdateDownloadAll();
    FOwner.ReCheckUpdates();
    Changed();
    return;
  }
  ThreadCommand = TThreadCommand::tcDownload;
  // An index outside the records gives an empty digest, which the worker does not compare.
  const std::string MD5Sum =
      FItemIndex >= 0 && FItemIndex < FOwner.UpdateRecordCount() ? FOwner.UpdateRecord[FItemIndex].Exstra2 : "";
  // FContext receives the progress calls, so ShowProgress runs on the owner's thread. The lambda
  // holds this, which the destructor covers by stopping the worker first.
  WebThread = std::make_unique<TWebThread>(
      FLink, FRegName, MD5Sum, FItemIndex, TThreadCommand::tcDownload, FOwner.Config().Environment.LocalDataPath,
      &FContext, [this](int Percent) { ShowProgress(Percent); }, FOwner.Config().TimeoutMs,
      FOwner.Config().UnpackLimits);
  // Queued to FContext: DownloadDone runs on the owner's thread once the worker's run has
  // returned.
  QObject::connect(WebThread.get(), &QThread::finished, &FContext, [this] { DownloadDone(); }, Qt::QueuedConnection);
  FDownloading = true;
  // FDownloading is set first, so the Download-all state and the availability indicator count this
  // row as busy.
  FOwner.UpdateDownloadAll();
  FOwner.ReCheckUpdates();
  ButtonCaption = kCancelCaption;
  WebThread->start();
  Changed();
}

void TUpdateItemClass::ShowProgress(int Percent) {
  if (!FDownloading) return;
  // Out-of-range percentages are held within 0 to 100.
  Progress = std::clamp(Percent, 0, 100);
  Changed();
}

void TUpdateItemClass::DownloadDone() {
  // A second finished call finds no worker and does nothing.
  if (!WebThread) return;
  // The worker is moved out first, so WebThread is null for everything called below; it is
  // destroyed on return.
  std::unique_ptr<TWebThread> Thread = std::move(WebThread);
  // wait makes sure that run has returned before its result fields are read.
  Thread->wait();
  MD5Error = false;
  if (Thread->Success) {
    const std::string LocalDataPath = FOwner.Config().Environment.LocalDataPath;
    std::error_code Code;
    UnpackedFiles = Thread->UnpackedFiles;
    // updates.ini is written only when the Updates folder exists.
    if (fs::is_directory(UpdatesFolder(LocalDataPath), Code)) {
      TIniFile Updates(UpdatesIniPath(LocalDataPath));
      Updates.WriteString("Version", FRegName, FVersion);
      Updates.WriteString("Path", FRegName, Thread->InstallFile);
      // Contents records each file and its digest, so that FolderUnchanged can check the folder in
      // a later run.
      Updates.WriteString(kContentsSection, FRegName, FormatUnpackedFiles(UnpackedFiles));
      if (!Updates.UpdateFile()) FOwner.Host().AddMessage("Cannot write " + Updates.FileName(), true);
    }
    FDownloading = false;
    ButtonCaption = kInstallCaption;
    ButtonEnabled = true;
    FInstallOnly = true;
    FLink = InstallFile = Thread->InstallFile;
    PanelColor = kRowReady;
    // The record's LocalLink is updated as well, so FileLocation names the installer.
    if (FItemIndex >= 0 && FItemIndex < FOwner.UpdateRecordCount()) FOwner.UpdateRecord[FItemIndex].LocalLink = InstallFile;
  } else {
    // A non-empty InstallFile on failure means that the installer was found and its digest did not
    // match, so the MD5 box is chosen; an empty one means an earlier step failed.
    InstallFile = Thread->InstallFile;
    FDownloading = false;
    ButtonCaption = kDownloadCaption;
    ButtonEnabled = true;
    // Only a fetch that ended because of Cancel is no failure: one that failed on its own (the
    // archive refused, the digest wrong) is reported even when Cancel came too late to stop it.
    if (!Thread->Cancelled) {
      if (InstallFile.empty()) {
        DownloadFailed(Thread->ErrorText, kErrorLocatingText);
      } else {
        // MD5Error is true only while DownloadFailed runs.
        MD5Error = true;
        DownloadFailed(Thread->ErrorText, MD5FailedText(InstallFile));
        MD5Error = false;
      }
    }
  }
  FDownloading = false;
  FOwner.UpdateDownloadAll();
  FOwner.ReCheckUpdates();
  Changed();
}

// The row shows the failure, the main window's list tells why, and the box says what failed.
void TUpdateItemClass::DownloadFailed(const std::string& Reason, const std::string& Box) {
  // The row is marked failed and Changed is called before the message and the modal box.
  // ManualCheckForUpdates then sees an item in error and shows the dialog instead of starting a
  // new check.
  ProgressError = true;
  PanelColor = kRowFailed;
  ItemError = true;
  FOwner.UpdateDownloadAll();
  Changed();
  if (!Reason.empty()) FOwner.Host().AddMessage(FDisplayName + ": " + Reason, true);
  FOwner.ManualCheckForUpdates();
  FOwner.Prompt().MessageDlg(Box, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
}

// The installer runs in its folder, so the folder must hold what the checked download brought and
// nothing else. A row from an earlier run takes the record that download left in updates.ini.
bool TUpdateItemClass::FolderUnchanged() {
  // A row from an earlier run has no list in memory and reads the Contents entry; an entry that
  // cannot be parsed leaves the list empty.
  if (UnpackedFiles.empty()) {
    const TIniFile Updates(UpdatesIniPath(FOwner.Config().Environment.LocalDataPath));
    if (auto Files = ParseUnpackedFiles(Updates.ReadString(kContentsSection, FRegName, ""))) UnpackedFiles = std::move(*Files);
  }
  std::string Why = "no record of what the download brought";
  // The folder checked is the installer's own folder. FolderHoldsExactly sets Why when the folder
  // differs.
  if (!UnpackedFiles.empty() && FolderHoldsExactly(fs::path(FLink).parent_path().string(), UnpackedFiles, Why)) return true;
  FOwner.Host().AddMessage(FDisplayName + ": " + Why, true);
  // The row offers the download again when the list names one.
  if (FItemIndex >= 0 && FItemIndex < FOwner.UpdateRecordCount() && !FOwner.UpdateRecord[FItemIndex].WebLink.empty()) {
    const TUpdateRecord& Record = FOwner.UpdateRecord[FItemIndex];
    FInstallOnly = false;
    FLink = Record.WebLink;
    FVersion = Record.WebVersion;
    InstallFile.clear();
    UnpackedFiles.clear();
    ButtonCaption = kDownloadCaption;
    PanelColor = kRowWhite;
    Progress = 0;
    FOwner.UpdateDownloadAll();
    Changed();
  }
  FOwner.Prompt().MessageDlg(kFolderChangedText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
  return false;
}

// The installer matches the digest the current list gives for the version this row installs.
bool TUpdateItemClass::InstallerVerified() const {
  // False for an index out of range, a skipped digest, or a list version that differs from the
  // row's: a row installing V1.2 downloaded earlier, while the list now offers V1.3, is unverified
  // and the user is asked.
  if (FItemIndex < 0 || FItemIndex >= FOwner.UpdateRecordCount()) return false;
  const TUpdateRecord& Record = FOwner.UpdateRecord[FItemIndex];
  if (IsSkippedDigest(Record.Exstra2) || Record.WebVersion != FVersion) return false;
  // Unlike the download, this reads the whole installer again at install time.
  return FileMD5(FLink) == Record.Exstra2;
}

void TUpdateItemClass::Install() {
  IPrompt& Prompt = FOwner.Prompt();
  // For another program, the user confirms that it is not running. The own program is refused
  // while any row is downloading, and is otherwise confirmed with Yes/No.
  if (!FMainGui) {
    if (Prompt.MessageDlg(OtherProgramInstallText(FDisplayName), TMsgDlgType::mtConfirmation,
                          TMsgDlgButtons::mbOKCancel) != TModalResult::mrOk)
      return;
  } else if (FOwner.CheckIsItemsBusy()) {
    Prompt.MessageDlg(kBusyUpdatingText, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    return;
  } else if (Prompt.MessageDlg(kOwnUpdateQuestion, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) !=
             TModalResult::mrYes) {
    return;
  }

  std::error_code Code;
  // A missing file skips both checks and ends in the error box, because Started stays false.
  const bool Exists = !FLink.empty() && fs::is_regular_file(FLink, Code);
  if (Exists && !FolderUnchanged()) return;
  if (Exists && !InstallerVerified() &&
      Prompt.MessageDlg(UnverifiedInstallText(FLink), TMsgDlgType::mtWarning, TMsgDlgButtons::mbYesNo) !=
          TModalResult::mrYes)
    return;
  // StartProgram is a replaceable member; when it is empty, the installer counts as not started.
  const bool Started = Exists && FOwner.StartProgram &&
                       FOwner.StartProgram(FLink, fs::path(FLink).parent_path().string());
  if (!Started) {
    Prompt.MessageDlg(kErrorOpeningText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  FOwner.Host().AddMessage(kRunningUpdateText, false);
  DisableItem();
  // The own program's main window closes after its installer has started.
  if (FMainGui) FOwner.Host().CloseMainWindow();
}

void TUpdateItemClass::DisableItem() {
  PanelColor = kRowCompleted;
  LabelGreyed = true;
  Progress = 0;
  ProgressEnabled = false;
  ButtonEnabled = false;
  OptionsEnabled = false;
  FDownloading = false;
  FInstallOnly = false;
  ButtonCaption = kCompletedCaption;
  FOwner.ReCheckUpdates();
  Changed();
}

// --- TUpdaterClass ---

TUpdaterClass::TUpdaterClass(TConfig Config, IPrompt& Prompt, IWebUpdaterHost& Host)
    : StartProgram(DefaultStartProgram), FConfig(std::move(Config)), FPrompt(Prompt), FHost(Host) {}

// The callbacks are cleared before the items and the worker are destroyed.
TUpdaterClass::~TUpdaterClass() {
  OnChanged = nullptr;
  OnCheckDone = nullptr;
  OnItemsProgress = nullptr;
  OnDialogClosed = nullptr;
  UpdateItems.clear();
  WebThread.reset();
}

// Returns false, and starts nothing, while a check is running.
bool TUpdaterClass::CheckForUpdates() {
  if (Checking()) return false;
  ThreadCommand = TThreadCommand::tcGetWebStrings;
  Error = false;
  const std::string Url = VersionListUrl(FConfig.ServerAddress);
  // When no list address can be built, the raw server address is handed to the worker, whose Fetch
  // refuses it unless it is an http or https address.
  ListUrl = Url.empty() ? FConfig.ServerAddress : Url;
  WebThread = std::make_unique<TWebThread>(ListUrl,
                                           TThreadCommand::tcGetWebStrings, FConfig.Environment, FConfig.TimeoutMs);
  // ThreadID counts up and skips 0 on wrap-around, because 0 marks that no check is running.
  ThreadID = FNextThreadID++;
  if (FNextThreadID == 0) FNextThreadID = 1;
  QObject::connect(WebThread.get(), &QThread::finished, &FContext, [this] { WebCheckDone(); }, Qt::QueuedConnection);
  WebThread->start();
  return true;
}

void TUpdaterClass::RemoveItems() {
  UpdateItems.clear();
  UpdateDownloadAll();
  Changed();
}

bool TUpdaterClass::CheckIsItemsBusy() const {
  // Rows may be null for records that offer nothing.
  return std::any_of(UpdateItems.begin(), UpdateItems.end(), [](const auto& Item) { return Item && Item->FDownloading; });
}

bool TUpdaterClass::CheckIsItemsError() const {
  return std::any_of(UpdateItems.begin(), UpdateItems.end(), [](const auto& Item) { return Item && Item->ItemError; });
}

bool TUpdaterClass::CheckAvailableDownload() const {
  return std::any_of(UpdateItems.begin(), UpdateItems.end(),
                     [](const auto& Item) { return Item && !Item->FInstallOnly && !Item->Completed(); });
}

bool TUpdaterClass::CheckIsMainGUI() const {
  return std::any_of(UpdateItems.begin(), UpdateItems.end(), [](const auto& Item) { return Item && Item->FMainGui; });
}

void TUpdaterClass::ClearItemsError() {
  for (auto& Item : UpdateItems)
    if (Item && Item->ItemError) Item->ClearError();
  Changed();
}

void TUpdaterClass::StartAllDownloads() {
  for (auto& Item : UpdateItems)
    if (Item && !Item->FInstallOnly && !Item->FDownloading && !Item->Completed()) Item->StartDownload();
  UpdateDownloadAll();
  Changed();
}

void TUpdaterClass::Terminate() {
  if (WebThread) WebThread->CancelWebCheck();
}

void TUpdaterClass::StartupCheck() {
  if (Checking()) return;
  ManualCheck = false;
  CheckForUpdates();
}

void TUpdaterClass::ManualCheckForUpdates() {
  if (Checking()) return;
  // While rows are downloading or show an error, the dialog is shown as it is, instead of clearing
  // the rows for a new check.
  if (CheckIsItemsBusy() || CheckIsItemsError()) {
    UpdateDownloadAll();
    ReCheckUpdates();
    FHost.ShowDialog();
    return;
  }
  RemoveItems();
  WebGuiUpdate = true;
  ManualCheck = true;
  CheckForUpdates();
}

void TUpdaterClass::ReCheckUpdates() {
  FHost.SetUpdatesAvailableVisible(
      std::any_of(UpdateItems.begin(), UpdateItems.end(), [](const auto& Item) { return Item && !Item->Completed(); }));
}

void TUpdaterClass::WebCheckDone() {
  if (!WebThread) return;
  std::unique_ptr<TWebThread> Thread = std::move(WebThread);
  Thread->wait();
  LastSuccess = Thread->Success;
  LastError = Thread->ErrorText;
  // PublishRecords: a list that could not be used leaves the previous records.
  if (Thread->RecordsBuilt) UpdateRecord = std::move(Thread->TempUpdateRecord);
  else if (LastSuccess) FHost.AddMessage("Update check: " + LastError, true);
  Thread.reset();

  UpdateItems.clear();
  // UpdateItems has the same indices as UpdateRecord, so an item's index is its record's index;
  // records without a row stay null.
  UpdateItems.resize(UpdateRecord.size());
  // Rows are stacked below the head panel, each one kHeadPanelHeight + kRowSpacing below the last.
  int Position = kHeadPanelTop + kHeadPanelHeight + kRowSpacing;
  bool Made = false;
  for (std::size_t i = 0; i < UpdateRecord.size(); ++i) {
    const TUpdateRecord& Record = UpdateRecord[i];
    if (!Record.UpdateRequired || Record.NotAvailable) continue;
    // An install-only record takes the local version and link, and the own program's row is
    // recognised by kOwnRegName.
    UpdateItems[i] = std::make_unique<TUpdateItemClass>(
        *this, Record.AppName, Record.RegName, Record.InstallOnly ? Record.LocalVersion : Record.WebVersion,
        Record.InstallOnly ? Record.LocalLink : Record.WebLink, Record.InstallOnly, Record.RegName == kOwnRegName,
        static_cast<int>(i), Position);
    Position += kHeadPanelHeight + kRowSpacing;
    Made = true;
  }
  UpdateDownloadAll();
  ReCheckUpdates();
  Changed();

  if (Made) {
    const TUpdateOptions Options = FHost.Options();
    // A manual check always shows the dialog. An automatic one shows it unless DontShow is set,
    // and with OnlyMainProgram only when the own program has a row.
    if (ManualCheck || (!Options.DontShow && (!Options.OnlyMainProgram || CheckIsMainGUI()))) FHost.ShowDialog();
  } else if (!ManualCheck) {
    // An automatic check that offers nothing ends silently. A manual one tells the user about
    // either the latest versions or the failure.
    RemoveItems();
  } else if (LastSuccess) {
    FHost.ShowDialog();
    FPrompt.MessageDlg(kLatestVersionsText, TMsgDlgType::mtInformation, TMsgDlgButtons::mbOK);
  } else {
    // The task bar shows the failure as long as the box does.
    Error = true;
    Changed();
    FHost.ShowDialog();
    FPrompt.MessageDlg(kCheckFailedText, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
  }
  // 0 marks that no check is running.
  ThreadID = 0;
  if (OnCheckDone) OnCheckDone();
}

void TUpdaterClass::SetDontShow(bool Checked) {
  TUpdateOptions Options = FHost.Options();
  Options.DontShow = Checked;
  // DontShow and OnlyMainProgram exclude each other: setting one clears the other.
  if (Checked) Options.OnlyMainProgram = false;
  FHost.SetOptions(Options);
}

void TUpdaterClass::SetOnlyMain(bool Checked) {
  TUpdateOptions Options = FHost.Options();
  Options.OnlyMainProgram = Checked;
  if (Checked) Options.DontShow = false;
  FHost.SetOptions(Options);
}

void TUpdaterClass::DialogClosed() {
  // While a row is downloading, closing the dialog leaves the error marks and does not call
  // OnDialogClosed.
  if (CheckIsItemsBusy()) return;
  ClearItemsError();
  if (OnDialogClosed) OnDialogClosed();  // last: the bar stays clear
}

std::string TUpdaterClass::DescriptionText(int RecordIndex) const {
  if (RecordIndex < 0 || RecordIndex >= UpdateRecordCount()) return kNoDescriptionText;
  const std::string& Description = UpdateRecord[RecordIndex].Exstra1;
  // "#10" in a description becomes a line break: "Fix A#10Fix B" is shown on two lines.
  return Description.empty() ? std::string(kNoDescriptionText) : ReplaceAll(Description, "#10", "\n");
}

std::string TUpdaterClass::FileLocation(int RecordIndex) const {
  if (RecordIndex < 0 || RecordIndex >= UpdateRecordCount()) return {};
  return UpdateRecord[RecordIndex].LocalLink;
}
