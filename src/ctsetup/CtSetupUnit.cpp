/*
 * Drives the CT setup window without widgets. UpdateList rebuilds the rows from the connected CTs,
 * AskFirmware queries one CT and judges its firmware, and UpdateDetails copies that judgement into
 * Controls; for the ticked row it also sets the main window's CT label, CT panel and Start and
 * Pause buttons. Two indices share the rows: FCheckedItem is the CT the HID tool is left pointing
 * at, and FSelectedItem is the one whose details are shown. AskFirmware and CTIDSpinChange point
 * the tool at the row they query and then back at the ticked row. An update runs BeginUpdate, a
 * confirmation and StopStreaming; file updates then call EnterDfu before LaunchUpdater, which
 * raises the shared Updating flag.
 */
#include "ctsetup/CtSetupUnit.h"

#include <optional>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/MainControls.h"
#include "session/Session.h"

namespace {

namespace fs = std::filesystem;

constexpr TRGB kWindowText{0, 0, 0};
// Main-window CT panel colours: neutral when up to date, tinted when an update is recommended, and
// the stronger tint for a required update and for an unsupported CT.
constexpr TRGB kCtPanelNeutral{240, 240, 240};
constexpr TRGB kCtPanelRecommended{255, 233, 210};
constexpr TRGB kCtPanelRequired{255, 206, 206};
constexpr const char* kHintRequired = "Firmware update required";
constexpr const char* kHintRecommended = "firmware update recommended";
constexpr const char* kNoCt = "N/A";
// Highest CT ID that CTIDSpinChange accepts; the window's spin box uses the same range, 0 to 15.
constexpr int kCtIdMax = 15;

// Default StartProgram. It returns whether QProcess::startDetached started the process, and
// LaunchUpdater reports a false result as a launch error.
bool StartDetached(const std::string& Program, const std::vector<std::string>& Arguments) {
  QStringList List;
  for (const std::string& Argument : Arguments) List << QString::fromStdString(Argument);
  return QProcess::startDetached(QString::fromStdString(Program), List);
}

// The program's own firmware files, by name: the order in which they are looked at.
std::vector<std::string> DfuFiles(const std::string& Folder) {
  std::vector<std::string> Files;
  std::error_code Code;
  // An error from opening or stepping through the folder, or from the file-type check below, ends
  // the scan and keeps the files found so far; a folder that cannot be opened gives an empty list.
  for (fs::directory_iterator It(Folder, Code), End; !Code && It != End; It.increment(Code)) {
    const fs::path& Path = It->path();
    std::string Extension = Path.extension().string();
    // Lower-cased so that ".DFU" also matches; the cast through unsigned char keeps std::tolower
    // defined for bytes above 127.
    std::transform(Extension.begin(), Extension.end(), Extension.begin(), [](unsigned char C) { return std::tolower(C); });
    if (Extension == ".dfu" && It->is_regular_file(Code)) Files.push_back(Path.string());
  }
  // Sorted by full path, which is the order MatchFirmwareFile tries them in. With
  // "CT_UB40A_V0100.dfu" and "CT_UB40_V0106.dfu" in one folder, the UB40A file comes first because
  // 'A' sorts before '_'; for a UB40 it is then skipped, since it is not a whole-word match.
  std::sort(Files.begin(), Files.end());
  return Files;
}

}  // namespace

// An empty serial is never reported as listed, even if some CT reports an empty serial; any other
// serial is found by a linear search of the serial numbers.
bool CtListed(const TCTData& CTs, const std::string& Serial) {
  return !Serial.empty() && std::find(CTs.SerialNumber.begin(), CTs.SerialNumber.end(), Serial) != CTs.SerialNumber.end();
}

// Gives each control the window binds its first caption and visibility. The bare Controls[...]
// lines give an entry to controls that have no first setting.
TCtSetupForm::TCtSetupForm(TCtSetupFormLinks Links) : L(std::move(Links)) {
  using namespace CtSetupCtl;
  // StartProgram may be replaced after construction; LaunchUpdater treats an empty one as a failed
  // start.
  StartProgram = StartDetached;
  Controls[NameLabel].Caption = kNoCt;
  Controls[NameLabel].Bold = true;
  for (const char* Edit : {FWVersionEdit, BuildEdit, ReleaseEdit, SerialEdit}) Controls[Edit];
  Controls[CTIDSpin].Value = 0;
  Controls[FirmStatusLabel];
  Controls[FirmstatusPanel];
  Controls[UpdateButton].Caption = "Update to latest version";
  Controls[PrefFirmLabel];
  // The stable-release label and button start hidden, and so does the custom-file button, which
  // ToggleUpdateCustomButton reveals; Panel2 stays hidden until UpdateDetails shows a CT.
  Controls[StabFirmLabel].Visible = false;
  Controls[RevertButton].Caption = "Update to Stable release";
  Controls[RevertButton].Visible = false;
  Controls[UpdateCustomButton].Caption = "Load custom firmware file...";
  Controls[UpdateCustomButton].Visible = false;
  Controls[CloseButton].Caption = "Close";
  Controls[Panel2].Visible = false;
}

void TCtSetupForm::RowsChanged() {
  if (OnRowsChange) OnRowsChange();
}

// ---- The list ----

void TCtSetupForm::UpdateList() {
  // Each call rebuilds every row, so ticks, answers and IDs from earlier calls are dropped and
  // asked for again.
  const TCTData& CTs = L.Session.VireloDevList1.HidDevices();
  FRows.clear();
  for (int i = 0; i < CTs.Count; ++i) {
    TCtSetupRow Row;
    Row.Name = CTs.Name[i];
    Row.Serial = CTs.SerialNumber[i];
    Row.ProductID = static_cast<uint16_t>(CTs.Objects[i]->ProductID());
    Row.Model = CtModelOf(Row.ProductID);
    FRows.push_back(std::move(Row));
  }
  // The HID tool's current device becomes both the ticked and the highlighted row. When that index
  // is out of range the first row is taken, and with no CTs the list is cleared.
  const int Current = L.Session.VireloHidTool1.CurrentDeviceIndex();
  FCheckedItem = FSelectedItem = ValidRow(Current) ? Current : (FRows.empty() ? -1 : 0);
  if (FCheckedItem < 0) return ClearList();
  // FCheckedItem is set before any CT is asked, because AskFirmware points the tool back at it
  // after each query. The ticked row itself is asked once, inside UpdateDetails, which leaves the
  // tool on it.
  FRows[FCheckedItem].Ticked = true;
  // Every other CT's firmware state for the list; the ticked one's is asked for its details.
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i)
    if (i != FCheckedItem) AskFirmware(i);
  UpdateDetails(FCheckedItem);
}

void TCtSetupForm::ClearList() {
  using namespace CtSetupCtl;
  FRows.clear();
  FCheckedItem = FSelectedItem = -1;
  for (const char* Edit : {FWVersionEdit, BuildEdit, ReleaseEdit, SerialEdit}) Controls.SetCaption(Edit, "");
  Controls.SetCaption(NameLabel, kNoCt);
  Controls.SetVisible(Panel2, false);
  RowsChanged();
}

// The CT of row Index answers with its firmware version, build and release; its ID comes with the
// answer. A CT that does not answer shows version 00.00.
void TCtSetupForm::AskFirmware(int Index) {
  TVireloHidTool& Tool = L.Session.VireloHidTool1;
  TCtSetupRow& Row = FRows[Index];
  // The tool points at this row's CT for the query and, when a ticked row exists, back at the
  // ticked CT afterwards, so commands keep going there.
  Tool.SetCurrentDevice(Index);
  uint32_t Version = 0;
  uint8_t Build = 0, Release = 0;
  // A non-zero result counts as no answer: the numbers become 0, so the version shows as "00.00"
  // and is judged as 0, and the row's CtId keeps its earlier value.
  Row.Answered = Tool.GetCTFWVersion(Version, Build, Release) == 0;
  Row.Version = Row.Answered ? Version : 0;
  Row.Build = Row.Answered ? Build : 0;
  Row.Release = Row.Answered ? Release : 0;
  if (Row.Answered) Row.CtId = Tool.LastDevID();
  Row.Firmware = JudgeFirmware(Row.Model, Row.Version, Row.Build, Row.Release, L.MinVer);
  if (ValidRow(FCheckedItem)) Tool.SetCurrentDevice(FCheckedItem);
}

void TCtSetupForm::UpdateDetails(int Index) {
  using namespace CtSetupCtl;
  if (!ValidRow(Index)) return;
  // Both preference flags are reset for every row shown, so UpdatePref and LocalPref follow the
  // row last shown, while FOutdated changes only when the ticked row is shown.
  FUpdatePref = false;
  FLocalPref = false;
  AskFirmware(Index);
  const TCtSetupRow& Row = FRows[Index];
  // UpdateList and the event handlers always pass the highlighted row, so Ticked and ShownTicked
  // are then equal.
  const bool Ticked = Index == FCheckedItem;
  const bool ShownTicked = FSelectedItem == FCheckedItem;
  Controls.SetCaption(NameLabel, Row.Name);
  // The ID the CT reported; a CT that did not answer keeps the field as it was.
  if (Row.Answered) Controls.SetValue(CTIDSpin, Row.CtId);
  // Session.CTIDSpin, the ID that frames are taken from, follows only the ticked CT.
  if (Row.Answered && Ticked) L.Session.CTIDSpin = Row.CtId;
  Controls.SetCaption(FWVersionEdit, FormatFirmwareVersion(Row.Version));
  Controls.SetCaption(BuildEdit, std::to_string(Row.Build));
  Controls.SetCaption(ReleaseEdit, ReleaseText(Row.Release));
  Controls.SetCaption(SerialEdit, Row.Serial);
  // FProd is the product ID of the row shown, which need not be the ticked one.
  FProd = Row.ProductID;

  const TFirmwareJudgement& J = Row.Firmware;
  Controls.SetCaption(StabFirmLabel, J.StableLabel);
  Controls.SetCaption(PrefFirmLabel, J.PreferredLabel);
  FLocalPref = J.LocalPref;
  Controls.SetEnabled(UpdateButton, J.UpdateEnabled);
  Controls.Update(FirmStatusLabel, [&](TControlState& c) {
    c.Caption = J.StatusText;
    c.FontColor = J.StatusColor;
  });
  Controls.Update(FirmstatusPanel, [&](TControlState& c) { c.Color = J.PanelColor; });

  // Only the ticked row changes FOutdated and the Start and Pause lock; the Engineering flag skips
  // locking but never skips unlocking.
  switch (J.State) {
    case TFirmwareState::Outdated:
      if (Ticked) {
        FOutdated = true;
        if (!FEngineering) LockStart(true);
      }
      break;
    case TFirmwareState::UpToDate:
    case TFirmwareState::Recommended:
      FUpdatePref = J.State == TFirmwareState::Recommended;
      if (Ticked) {
        FOutdated = false;
        LockStart(false);
      }
      break;
    case TFirmwareState::Unsupported:
      if (Ticked) {
        FOutdated = false;
        if (!FEngineering) LockStart(true);
        // An unsupported CT's name is struck out in the main window, with its panel coloured as
        // for a required update.
        if (ShownTicked) ShowCtLabel(Row, J.StatusColor, kUnsupportedDevice, kCtPanelRequired, true);
      }
      break;
  }
  // Example: a ticked, highlighted CT judged Recommended gets the hint "firmware update
  // recommended", the recommended panel colour and FUpdatePref true; judged Outdated, it gets
  // "Firmware update required" and FUpdatePref stays false.
  if (Ticked && J.State != TFirmwareState::Unsupported) {
    const bool UpToDate = J.State == TFirmwareState::UpToDate;
    if (!ShownTicked)
      L.MainControls.Update(MainCtl::CtLabel, [&](TControlState& c) {
        c.Caption = Row.Name;
        c.Bold = true;
      });
    else if (FOutdated)
      ShowCtLabel(Row, J.StatusColor, kHintRequired, kCtPanelRequired, false);
    else if (UpToDate)
      ShowCtLabel(Row, J.StatusColor, "", kCtPanelNeutral, false);
    else
      ShowCtLabel(Row, J.StatusColor, kHintRecommended, kCtPanelRecommended, false);
    if (!FOutdated) FUpdatePref = !UpToDate;
  }
  // The firmware part becomes visible once a valid row has been shown; ClearList hides it again.
  Controls.SetVisible(Panel2, true);
  RowsChanged();
}

void TCtSetupForm::ShowCtLabel(const TCtSetupRow& Row, TRGB Colour, const std::string& Hint, TRGB Panel, bool StrikeOut) {
  L.MainControls.Update(MainCtl::CtLabel, [&](TControlState& c) {
    c.Caption = Row.Name;
    c.Bold = true;
    c.StrikeOut = StrikeOut;
    c.FontColor = Colour;
    c.Hint = Hint;
    // The tooltip is switched off when the hint is empty, as it is for an up-to-date CT.
    c.ShowHint = !Hint.empty();
  });
  L.MainControls.Update(MainCtl::CtPanel, [&](TControlState& c) { c.Color = Panel; });
}

// Firmware that must be updated (or an unsupported CT) locks Start and Pause; otherwise Start is
// offered (not while the controller's firmware is being programmed), and Pause while the session
// streams.
void TCtSetupForm::LockStart(bool Locked) {
  L.MainControls.SetEnabled(MainCtl::StartButton, !Locked && !L.Session.Updating());
  // Unlocking enables Pause only while the session streams; when it is not streaming, Pause is
  // left as it was.
  if (Locked)
    L.MainControls.SetEnabled(MainCtl::PauseButton, false);
  else if (L.Session.IsStreaming())
    L.MainControls.SetEnabled(MainCtl::PauseButton, true);
}

void TCtSetupForm::ToggleUpdateCustomButton() {
  Controls.Update(CtSetupCtl::UpdateCustomButton, [](TControlState& c) { c.Visible = !c.Visible; });
}

// ---- Events ----

void TCtSetupForm::DevListClick(int Row) {
  // Highlighting shows a CT's details without moving the tick or changing the CT that commands go
  // to.
  if (!ValidRow(Row)) return;
  FSelectedItem = Row;
  UpdateDetails(Row);
}

void TCtSetupForm::DevListClickCheck(int Row, bool Checked) {
  if (!ValidRow(Row)) return;
  // Unticking a row leaves no row ticked, yet FCheckedItem and the tool's current device still
  // become that row; FormClose ticks it again.
  for (int i = 0; i < static_cast<int>(FRows.size()); ++i) FRows[i].Ticked = i == Row && Checked;
  FCheckedItem = FSelectedItem = Row;
  L.Session.VireloHidTool1.SetCurrentDevice(Row);
  UpdateDetails(Row);
}

// Runs on every show; with no rows FSelectedItem is -1, and UpdateDetails then does nothing.
void TCtSetupForm::FormActivate() { UpdateDetails(FSelectedItem); }

bool TCtSetupForm::FormCloseQuery() {
  // During an update the window closes only when the user picks Cancel, as the dialog's text asks;
  // OK keeps it open.
  if (!L.Updating) return true;
  return L.Prompt.MessageDlg(kCtUpdateBusyCloseText, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbOKCancel) ==
         TModalResult::mrCancel;
}

void TCtSetupForm::FormClose() {
  if (!ValidRow(FCheckedItem)) return;
  // If the window closes with every tick cleared, the row that commands still go to is ticked
  // again, and the tool is pointed at that CT.
  if (std::none_of(FRows.begin(), FRows.end(), [](const TCtSetupRow& Row) { return Row.Ticked; })) {
    FRows[FCheckedItem].Ticked = true;
    RowsChanged();
  }
  L.Session.VireloHidTool1.SetCurrentDevice(FCheckedItem);
}

// The ID belongs to the CT shown; frames are taken from the ticked CT's ID.
void TCtSetupForm::CTIDSpinChange(int Value) {
  // A value outside 0 to 15, or having no highlighted row, is ignored without touching any CT.
  if (!ValidRow(FSelectedItem) || Value < 0 || Value > kCtIdMax) return;
  TVireloHidTool& Tool = L.Session.VireloHidTool1;
  Controls.SetValue(CtSetupCtl::CTIDSpin, Value);
  Tool.SetCurrentDevice(FSelectedItem);
  // SetCTID returns 0 on success. The ID is written to the highlighted CT, which need not be the
  // ticked one.
  const uint16_t Result = Tool.SetCTID(static_cast<uint8_t>(Value));
  if (Result == 0) {
    FRows[FSelectedItem].CtId = Value;
    if (FSelectedItem == FCheckedItem) L.Session.CTIDSpin = Value;
  } else {
    // The CT keeps its ID, and the frames are still taken by it.
    Controls.SetValue(CtSetupCtl::CTIDSpin, FRows[FSelectedItem].CtId);
    L.Session.MessageBox.VrlAddItem(kCtIdFailedText + ErrorCodeToText(Result), TVrlItemType::aError);
  }
  // The tool points back at the ticked CT whether or not the ID was set.
  if (ValidRow(FCheckedItem)) Tool.SetCurrentDevice(FCheckedItem);
}

// ---- Firmware updates ----

// Refused while an update is under way; otherwise the highlighted CT is the one updated.
bool TCtSetupForm::BeginUpdate() {
  if (L.Updating) {
    L.Prompt.MessageDlg(kCtUpdateBusyText, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    return false;
  }
  // Without a highlighted row the update ends quietly, with no message.
  if (!ValidRow(FSelectedItem)) return false;
  L.Session.VireloHidTool1.SetCurrentDevice(FSelectedItem);
  // The serial is taken before the CT leaves USB, so the device-change handler can recognise it
  // when it returns; the tool is left pointing at the highlighted CT.
  L.DeviceSerial = L.Session.VireloHidTool1.SerialNumber();
  return true;
}

void TCtSetupForm::StopStreaming() {
  // The stop goes through the main window's Start handler, and only while the session streams and
  // that handler is linked.
  if (L.Session.IsStreaming() && L.StartButtonClick) L.StartButtonClick();
  // The stop goes to the ticked CT; the update to the highlighted one.
  L.Session.VireloHidTool1.SetCurrentDevice(FSelectedItem);
}

// The CT restarts into its firmware loader for the updater. Without an updater that can be run
// now to take over, the CT is not sent there.
bool TCtSetupForm::EnterDfu() {
  std::string Why;
  // Both the registry flag and a runnable program are required. Why is added to the message list
  // only when CtUpdaterRunnable filled it in.
  if (!L.UpdaterInstalled || !CtUpdaterRunnable(L.UpdaterPath, Why)) {
    L.Session.MessageBox.VrlAddItem(kCtUpdaterLaunchError, TVrlItemType::aError);
    if (!Why.empty()) L.Session.MessageBox.VrlAddItem(Why, TVrlItemType::aError);
    return false;
  }
  L.Session.VireloHidTool1.EnterDFU();
  return true;
}

// InLoader: the CT was sent to its loader; when the updater then does not start, the user is told
// how to get it back.
void TCtSetupForm::LaunchUpdater(const std::vector<std::string>& Arguments, bool InLoader) {
  // An empty updater folder gives an empty program name, which is reported like a start that
  // failed.
  const std::string Program = CtUpdaterProgram(L.UpdaterPath);
  if (Program.empty() || !StartProgram || !StartProgram(Program, Arguments)) {
    L.Session.MessageBox.VrlAddItem(kCtUpdaterLaunchError, TVrlItemType::aError);
    if (InLoader) L.Prompt.MessageDlg(kCtLeaveLoaderText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  // Updating stays true until the device-change handler ends the update; until then BeginUpdate
  // refuses and closing the window asks first.
  L.Updating = true;
  L.Session.MessageBox.VrlAddItem(kCtUpdatingText, TVrlItemType::aInfo);
}

void TCtSetupForm::UpdateButtonClick() {
  // The judgement's LocalPref picks the source: this program's own file for the CT's model, or
  // else the updater's stable release.
  if (FLocalPref)
    UpdateFromLocalFile();
  else
    RevertButtonClick();
}

void TCtSetupForm::RevertButtonClick() {
  if (!BeginUpdate()) return;
  if (L.Prompt.MessageDlg(kCtStableUpdateText, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) != TModalResult::mrYes)
    return;
  StopStreaming();
  // This path does not send the CT to its loader first, so a failed start needs no replug message.
  LaunchUpdater(StableUpdateArguments(), false);
}

void TCtSetupForm::UpdateFromLocalFile() {
  if (!BeginUpdate()) return;
  // Only the program's own folder is searched.
  const std::vector<std::string> Files = DfuFiles(L.AppPath);
  if (Files.empty()) {
    L.Prompt.MessageDlg(std::string(kCtNoUpdateFilesText) + "\n\n" + kCtFoldersSearchedText + "\n" +
                            (L.AppPath.empty() ? std::string("(none: the program's folder is not known)") : L.AppPath),
                        TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  // Matched against the highlighted CT's model, the CT that BeginUpdate chose. No match means
  // there is no file for this model, even though other .dfu files exist.
  const std::optional<std::string> File = MatchFirmwareFile(FRows[FSelectedItem].Model, Files);
  if (!File) {
    L.Prompt.MessageDlg(kCtUpdateFileMissingText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  if (L.Prompt.MessageDlg(kCtStableUpdateText, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) != TModalResult::mrYes)
    return;
  StopStreaming();
  // The updater is launched only if the CT was sent to its loader; InLoader true makes a failed
  // start tell the user to replug the CT.
  if (EnterDfu()) LaunchUpdater(FileUpdateArguments(*File), true);
}

void TCtSetupForm::UpdateCustomButtonClick() {
  if (!BeginUpdate()) return;
  const std::optional<std::string> Chosen = L.Services.ChooseOpenFile(TFileDialog{.Filter = "DFU Files (*.dfu)"});
  // A cancelled dialog or an empty name ends the update before anything is sent to the CT.
  if (!Chosen || Chosen->empty()) return;
  const std::string& File = *Chosen;
  // The question shows only the file name; the updater gets the full path.
  const std::string Text = kCtCustomUpdateText + fs::path(File).filename().string();
  if (L.Prompt.MessageDlg(Text, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) != TModalResult::mrYes) return;
  StopStreaming();
  std::error_code Code;
  // A relative choice is made absolute because the updater runs as a separate process; if that
  // fails, the name is passed as chosen.
  const fs::path FullPath = fs::absolute(File, Code);
  if (EnterDfu()) LaunchUpdater(FileUpdateArguments(Code ? File : FullPath.string()), true);
}
