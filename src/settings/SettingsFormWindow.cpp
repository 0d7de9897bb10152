// The settings window around its pages: the page list and header, the recent settings files, the
// buttons that read from the chip or load a file, the stored window state, closing, the
// drawing-convention corners and the engineering tools.

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "common/IniFile.h"
#include "session/Session.h"
#include "settings/SettingsUnit.h"

namespace {

using P = TSettingsPage;

// The page enum's integer value indexes this table, so the entries must stay in the enum's order
// for SettingsPageInfo. Each entry holds the page, its page widget, its navigation button, the
// button caption, the header and the key that SettingsPageByKey matches. The captions double the
// ampersand, which button captions need in order to show one; the headers use a single one.
constexpr TSettingsPageInfo kPages[kSettingsPageCount] = {
    {P::Setup, "SetupPage", "SetupNavButton", "Setup", "Setup", "setup"},
    {P::ATI, "ATIPage", "ATISettingsButton", "ATI", "ATI Settings", "ati"},
    {P::Filter, "FilterPage", "FilterSettingsButton", "Filter Settings", "Filter Settings", "filter"},
    {P::XYSettings, "XYSettingsPage", "XYSettingsButton", "XY Settings", "XY Settings", "xy"},
    {P::Channels, "ChannelsPage", "ChannelSettingsButton", "Channels", "Channel Settings", "channels"},
    {P::HW, "HWPage", "HWNavButton", "Hardware", "Prox Hardware Settings", "hardware"},
    {P::Thr, "ThrPage", "ThresholdsNavButton", "Thresholds && Debounce", "Thresholds & Debounce", "thresholds"},
    {P::Timings, "TimingsPage", "TimingsNavButton", "Timings && Report Rates", "Timings & Report Rates", "timings"},
    {P::Gestures, "GesturesPage", "GesturesNavButton", "Gestures", "Gestures", "gestures"},
    {P::Engineering, "EngineeringPage", "EngineeringNavButton", "Engineering", "Engineering", "engineering"},
    {P::Control, "ControlPage", "ControlNavButton", "Control", "Control", "control"},
    {P::DataLog, "DataLogPage", "DataLogNavButton", "Data Logging", "Data Logging", "datalog"},
};

// The order of the navigation list. The std::nullopt entry is a place that has no page, between
// Gestures and DataLog.
constexpr std::optional<TSettingsPage> kNavigation[] = {
    P::Setup, P::Control, P::Thr, P::ATI, P::Timings, P::Filter, P::XYSettings, P::Channels, P::HW,
    P::Gestures, std::nullopt, P::DataLog, P::Engineering};

// This value is compared with the stored "State" in ReadStoredPlacement; any other stored value, a
// missing key included, counts as normal.
constexpr const char* kStateMax = "Max";
constexpr const char* kStateNormal = "Nor";
// This is added to the stored Left and Top before the monitor test for a maximized window; a
// stored Left of -8, for example, is tested at 2.
constexpr int kMaximizedCornerInset = 10;

// The drawing-convention corners and the marker each one shows.
constexpr std::array<std::pair<const char*, const char*>, 4> kCorners = {
    {{"LTCheck", "LTShape"}, {"RTCheck", "RTShape"}, {"LBCheck", "LBShape"}, {"RBCheck", "RBShape"}}};

// Command bits of the SysControl group (entry, bit).
constexpr int kReseedBit = 3, kRedoATIBit = 5, kAckResetBit = 7, kSuspendBit = 0, kSWResetBit = 1;
// The MMAccessTypeRadio item for indirect access, tested by the read, write and access-type
// handlers.
constexpr int kMMIndirect = 1;   // MMAccessTypeRadio item
// The MMDisTypeRadio item for hex display. It is the initial value, and HexKeyPress filters keys
// by it.
constexpr int kMMHex = 1;        // MMDisTypeRadio item

// Keeps only the last path component, so "/a/b/setup.ini" gives "setup.ini". The names list shown
// in the combo is built from it.
std::string FileNameOf(const std::string& Path) { return std::filesystem::path(Path).filename().string(); }

}  // namespace

std::span<const TSettingsPageInfo> SettingsPages() { return kPages; }

// There is no range check, so Page must be one of the enum's values below kSettingsPageCount.
const TSettingsPageInfo& SettingsPageInfo(TSettingsPage Page) { return kPages[static_cast<int>(Page)]; }

std::span<const std::optional<TSettingsPage>> NavigationOrder() { return kNavigation; }

// A linear search over kPages by key; the first match wins, and a key that matches nothing gives
// nullopt.
std::optional<TSettingsPage> SettingsPageByKey(const std::string& Key) {
  for (const TSettingsPageInfo& Info : kPages)
    if (Key == Info.Key) return Info.Page;
  return std::nullopt;
}

// The controls of the window itself, as created.
void TSettingsForm::CreateWindowControls() {
  using K = TValueKind;
  // Declares each name with its value kind before any value is set. SettingsFileCombo is a Number
  // because it holds the selected index.
  const std::pair<const char*, TValueKind> Kinds[] = {
      {"MMAddressEdit", K::Text},        {"MMDataEdit", K::Text},         {"MMSizeReadSpin", K::Number},
      {"MMAccessTypeRadio", K::Number},  {"MMDisTypeRadio", K::Number},   {"AddressEdit", K::Text},
      {"ExportHexTypeRadio", K::Number}, {"CustomHexCheck", K::Check},    {"AppendVerionCheck", K::Check},
      {"CustSetMajorSpin", K::Number},   {"CustSetMinorSpin", K::Number}, {"SettingsFileCombo", K::Number},
      {"LoadSettingsCheck", K::Check},   {"ATICGloSpin", K::Number},      {"ATICGloTrack", K::Number},
  };
  for (const auto& [Name, Kind] : Kinds) Controls.Declare(Name, Kind);
  for (const auto& [Check, Shape] : kCorners) Controls.Declare(Check, K::Check);
  // Every navigation button takes its caption from the page table.
  for (const TSettingsPageInfo& Info : kPages) Controls.SetCaption(Info.NavButton, Info.Caption);
  // Logging has its own window; the engineering mode starts off.
  Controls.SetVisible("DataLogNavButton", false);
  // EngineeringMode reads this visibility, so hiding the button here starts the window outside
  // engineering mode.
  Controls.SetVisible("EngineeringNavButton", false);
  // Hidden, and set below to item 0, which is the direct access type, until code changes it.
  Controls.SetVisible("MMAccessTypeRadio", false);
  Controls.SetCaption("SettingsFileButton", "...");
  Controls.Update("SettingsFileButton", [](TControlState& c) {
    c.Hint = "Select settings file";
    c.ShowHint = true;
  });
  Controls.SetCaption("ClearRecentButton", "Clear List");
  // -1 means no recent file is selected, the same convention that ShowRecentCombo uses.
  Controls.SetValue("SettingsFileCombo", -1);
  Controls.SetCaption("ClearSelButton", "Clear Selection");
  Controls.SetText("MMAddressEdit", "0");
  Controls.SetValue("MMSizeReadSpin", 1);
  Controls.SetValue("MMAccessTypeRadio", 0);
  // Hex display is the default, so HexKeyPress filters hex digits from the start.
  Controls.SetValue("MMDisTypeRadio", kMMHex);
  Controls.SetCaption("ReadMMButton", "Read");
  Controls.SetCaption("WriteMMButton", "Write");
  Controls.SetCaption("SWResetButton", "Software Reset");
  Controls.SetCaption("VersionButton", "Virelo Version");
  Controls.SetCaption("CheckBLButton", "Check Bootloader");
  Controls.SetCaption("ShowSendCommandsButton", "Show Send Commands");
  Controls.Update("PowerButton", [](TControlState& c) {
    c.Caption = "Power On";
    c.Visible = false;
  });
  Controls.SetVisible("AckResetButton", false);
  Controls.Update("CustomHexCheck", [](TControlState& c) {
    c.Caption = "Custom Input Hex";
    c.Visible = false;
  });
  Controls.SetText("AddressEdit", "74");
  Controls.SetValue("ExportHexTypeRadio", 0);
  Controls.SetCaption("AppendVerionCheck", "Append number to exported filename");
  // Every corner starts with the caption "(0,0)" and a hidden marker. The DrawingCornerClick call
  // that follows then checks the left-top corner and shows only its marker.
  for (const auto& [Check, Shape] : kCorners) {
    Controls.Update(Check, [](TControlState& c) { c.Caption = "(0,0)"; });
    Controls.SetVisible(Shape, false);
  }
  DrawingCornerClick("LTCheck");
  // Opens the first entry of kPages, the Setup page.
  ShowPage(0);
}

// ---- Pages ------------------------------------------------------------------------------------

void TSettingsForm::ShowPage(int Index) {
  // An index out of range is ignored, and the active page and header stay as they were.
  if (Index < 0 || Index >= kSettingsPageCount) return;
  FActivePage = Index;
  Controls.SetCaption("SetupPageHeader", kPages[Index].Header);
  // The Clear Selection button is shown only on the channels page.
  Controls.SetVisible("ClearSelButton", kPages[Index].Page == P::Channels);
  Controls.SetValue("SettingsPages", Index);
}

// What the logic does when a control changes, whether the user or code changed it.
void TSettingsForm::RegisterReactions() {
  for (TSettingsGroup Group : AllSettingsGroups())
    for (const TSettingsField& Field : GroupDescriptor(Group).Fields) {
      // Fields without their own control, and fields that belong to a grid array, get no reaction
      // here.
      if (!Field.HasControl() || Field.Grid != TGridArray::None) continue;
      // Both the main control and its track control, when named, report under their own name. Name
      // is captured by value so that each reaction passes its own control.
      for (const std::string& Name : {Field.Control, Field.Track})
        if (!Name.empty()) Controls.React(Name, [this, Name] { ControlChangeClick(Name); });
    }
  // These two controls are registered explicitly, with the same handler as the group fields.
  for (const char* Name : {"ATICGloSpin", "ATICGloTrack"})
    Controls.React(Name, [this, Name = std::string(Name)] { ControlChangeClick(Name); });
  Controls.React("LoadSettingsCheck", [this] { LoadSettingsCheckClick(); });
  Controls.React("MMAccessTypeRadio", [this] { MMAccessTypeRadioClick(); });
  Controls.React("MMDisTypeRadio", [this] { MMDisTypeRadioClick(); });
  for (const auto& [Check, Shape] : kCorners)
    Controls.React(Check, [this, Name = std::string(Check)] { DrawingCornerClick(Name); });
}

bool TSettingsForm::EngineeringMode() const {
  // A missing button counts as engineering mode off.
  const TControlState* Button = Controls.Find("EngineeringNavButton");
  return Button && Button->Visible;
}

// ---- Change handlers --------------------------------------------------------------------------

// The groups whose handlers rest while a settings file or image is being put into the controls.
void TSettingsForm::ControlChangeClick(const std::string& Name) {
  using G = TSettingsGroup;
  const bool Loading = Session && Session->Transfer.Loading();
  // The model takes the change and returns the control's group. A name that maps to no group stops
  // here.
  const std::optional<G> Group = Model.ControlChanged(Name);
  if (!Group) return;
  // While a transfer is loading, only Streaming, GUI, SysControl, ATI and Timings changes refresh
  // the pending-change display. A Filters change, for example, updates the model but skips
  // CheckChanges.
  if (Loading && *Group != G::Streaming && *Group != G::GUI && *Group != G::SysControl && *Group != G::ATI &&
      *Group != G::Timings)
    return;
  CheckChanges();
}

void TSettingsForm::DrawingCornerClick(const std::string& Check) {
  const TControlStates::TQuiet Quiet(Controls);  // the other corners follow this one
  // Exactly one corner ends up checked with its marker shown. A name that is not in kCorners
  // leaves every corner unchecked and every marker hidden.
  for (const auto& [Corner, Shape] : kCorners) {
    Controls.SetChecked(Corner, Check == Corner);
    Controls.SetVisible(Shape, Check == Corner);
  }
}

// ---- Recent settings files --------------------------------------------------------------------

std::string TSettingsForm::AppStatePath() const { return Actions.AppStatePath(); }

void TSettingsForm::ReadRecentList(const TIniFile& Ini) {
  // Both lists are replaced. The names are rebuilt in the same order so that an index means the
  // same file in each, and the combo selection is then cleared.
  RecentSettingsList = ReadNumberedList(Ini, kSettingsFormSection, kRecentKeyPrefix);
  RecentSettingsListNames.clear();
  for (const std::string& Path : RecentSettingsList) RecentSettingsListNames.push_back(FileNameOf(Path));
  ShowRecentCombo(-1);
}

// The combo lists the names (the window takes them from RecentSettingsListNames) with Selected chosen.
void TSettingsForm::ShowRecentCombo(int Selected) {
  // Selected must be -1, which clears the caption, or a valid index into RecentSettingsListNames.
  Controls.Update("SettingsFileCombo", [&](TControlState& c) {
    c.Value = Selected;
    c.Caption = Selected >= 0 ? RecentSettingsListNames[static_cast<size_t>(Selected)] : std::string();
  });
}

// The list is written whole whenever it changes, so no key of an older list is left to be read
// back. Failures to write the application-state file are of no consequence.
void TSettingsForm::WriteRecentList() const {
  const std::string Path = AppStatePath();
  // With no application-state path, nothing is written.
  if (Path.empty()) return;
  std::error_code Error;
  // A failure to create the folder goes into Error and is not checked.
  std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Error);
  TIniFile Ini(Path);
  WriteNumberedList(Ini, kSettingsFormSection, kRecentKeyPrefix, RecentSettingsList);
  Ini.UpdateFile();
}

void TSettingsForm::SettingsFileChosen(const std::string& Path) {
  // A path already in the list is selected again without rewriting the file. A new one is appended
  // to both lists, saved, and selected at its index; with 3 entries, a new path gets index 3.
  auto Found = std::find(RecentSettingsList.begin(), RecentSettingsList.end(), Path);
  if (Found == RecentSettingsList.end()) {
    RecentSettingsList.push_back(Path);
    RecentSettingsListNames.push_back(FileNameOf(Path));
    WriteRecentList();
    Found = RecentSettingsList.end() - 1;
  }
  ShowRecentCombo(static_cast<int>(Found - RecentSettingsList.begin()));
  Actions.SetSettingsFile(Path);
  // The Load button is enabled only while the session streams; otherwise its state is left alone.
  if (Session && Session->IsStreaming()) Controls.SetEnabled("LoadSettingsButton", true);
  if (Host) Host->BringToFront();
}

void TSettingsForm::SettingsFileComboChange(int Index) {
  // Any index outside the list, -1 included, clears the selection and disables Load.
  if (Index < 0 || Index >= static_cast<int>(RecentSettingsList.size())) {
    ShowRecentCombo(-1);
    Controls.SetEnabled("LoadSettingsButton", false);
    return;
  }
  const std::string Path = RecentSettingsList[static_cast<size_t>(Index)];
  std::error_code Error;
  // The file must still exist as a regular file. A filesystem error counts as missing.
  if (std::filesystem::is_regular_file(Path, Error)) {
    ShowRecentCombo(Index);
    Actions.SetSettingsFile(Path);
    if (Session && Session->IsStreaming()) Controls.SetEnabled("LoadSettingsButton", true);
    return;
  }
  // Only a Yes answer removes the entry, from both lists at the same index, and rewrites the file.
  // Either way the selection and the chosen settings file are cleared.
  if (Prompt && Prompt->MessageDlg(kFileNotFoundQuestion, TMsgDlgType::mtWarning, TMsgDlgButtons::mbYesNo) ==
                    TModalResult::mrYes) {
    RecentSettingsList.erase(RecentSettingsList.begin() + Index);
    RecentSettingsListNames.erase(RecentSettingsListNames.begin() + Index);
    WriteRecentList();
  }
  ShowRecentCombo(-1);
  Actions.SetSettingsFile("");
  Controls.SetEnabled("LoadSettingsButton", false);
}

void TSettingsForm::ClearRecentButtonClick() {
  // With no prompt, or a No answer, nothing is cleared.
  if (!Prompt ||
      Prompt->MessageDlg(kClearRecentQuestion, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) != TModalResult::mrYes)
    return;
  RecentSettingsList.clear();
  RecentSettingsListNames.clear();
  WriteRecentList();
  ShowRecentCombo(-1);
  Controls.SetEnabled("LoadSettingsButton", false);
  Actions.SetSettingsFile("");
  // Turning the list off also clears the load-at-start flag.
  LoadSettings = false;
}

// A list never read from the file is read first, so that the new entry does not take a stored key.
void TSettingsForm::SettingsFileSaved(const std::string& Path) {
  if (RecentSettingsList.empty() && !AppStatePath().empty()) ReadRecentList(TIniFile(AppStatePath()));
  // A path already listed changes nothing.
  if (std::find(RecentSettingsList.begin(), RecentSettingsList.end(), Path) != RecentSettingsList.end()) return;
  // n is the index that the new entry gets.
  const size_t n = RecentSettingsList.size();
  RecentSettingsList.push_back(Path);
  RecentSettingsListNames.push_back(FileNameOf(Path));
  WriteRecentList();
  // With nothing selected, the new file is selected through SettingsFileComboChange, which checks
  // that it exists and makes it the settings file. Otherwise the current selection is redrawn.
  const int Selected = Controls.Number("SettingsFileCombo");
  if (Selected < 0)
    SettingsFileComboChange(static_cast<int>(n));
  else
    ShowRecentCombo(Selected);  // the names changed
}

void TSettingsForm::LoadSettingsButtonClick() {
  UpdateChangeLabel(kLoadingSettingsText);
  // Lets pending window events, the label's repaint among them, run before the load blocks.
  if (Host) Host->ProcessMessages();
  HideStatusLabels();
  // A failed load has said why in the message list; the window claims nothing.
  if (Actions.LoadSettingsFile()) UpdateChangeLabel(kCustomSettingsLoadedText);
}

bool TSettingsForm::StartImageRead(TReadPurpose Purpose) {
  // Cleared before every read, so a save request from an earlier read cannot fire when this read
  // finishes in ShowSettingsFromChip.
  FSaveGroupAfterRead = false;
  // Returns true only when the read started; otherwise the error label says the device could not
  // be read.
  if (Session && Session->Transfer.ReadAllVol(false, Purpose)) return true;
  UpdateErrorLabel(kCannotReadDeviceText);
  return false;
}

// Normally the chip's image is read and saved. With an ATI error showing, the window's own values
// are saved (in the group layout), after a refresh from the chip if the user wants one.
void TSettingsForm::SaveSettingsButtonClick() {
  if (!Actions.ATIErrorShown()) {
    StartImageRead(TReadPurpose::SaveSettings);
    return;
  }
  if (Prompt && Prompt->MessageDlg(kUpdateBeforeSavingQuestion, TMsgDlgType::mtConfirmation,
                                   TMsgDlgButtons::mbYesNo) == TModalResult::mrYes) {
    // The flag is set only if the read actually started; ShowSettingsFromChip then saves the group
    // settings once, with the refreshed values.
    FSaveGroupAfterRead = StartImageRead(TReadPurpose::Settings);
    return;
  }
  // With no prompt, or a No answer, the current window values are saved without a read.
  Actions.SaveGroupSettings();
}

void TSettingsForm::UpdateAllSettingsClick() {
  HideStatusLabels();
  UpdateChangeLabel(kReadingDeviceText);
  if (Host) Host->ProcessMessages();
  StartImageRead(TReadPurpose::Settings);
}

void TSettingsForm::ExportHexButtonClick() {
  Actions.ExportHex();
}

// ---- Window state and closing -----------------------------------------------------------------

void TSettingsForm::FormActivate() {
  // Set on every activation so that WriteWindowState may write. The stored placement is read only
  // on the first activation while FSetupFormIni is set.
  FFormActivated = true;
  if (!FSetupFormIni) return;
  FSetupFormIni = false;
  ReadStoredPlacement();
}

void TSettingsForm::ReadStoredPlacement() {
  const std::string Path = AppStatePath();
  if (!Host || Path.empty()) return;
  const TIniFile Ini(Path);
  // A file that failed to load is reported in the message list, and the window is not moved.
  if (Ini.LoadFailed()) {
    if (Session) Session->MessageBox.VrlAddItem(kSavedStateErrorText, TVrlItemType::aError);
    return;
  }
  const TWindowPlacement Current = Host->Placement();
  // The current position is the default, so missing keys leave the window where it is.
  const int Left = Ini.ReadInteger(kSettingsFormSection, "Left", Current.Left);
  const int Top = Ini.ReadInteger(kSettingsFormSection, "Top", Current.Top);
  // In normal state the window moves only if a monitor contains the stored top-left corner.
  if (Ini.ReadString(kSettingsFormSection, "State", kStateNormal) != kStateMax) {
    if (Host->MonitorContains(Left, Top)) Host->MoveTo(Left, Top);
  } else if (Host->MonitorContains(Left + kMaximizedCornerInset, Top + kMaximizedCornerInset)) {
    Host->MoveTo(Left, Top);
    Host->Maximize();
  }
}

void TSettingsForm::WriteWindowState(TIniFile& Ini) const {
  // Nothing is written before the first activation or without a host.
  if (!FFormActivated || !Host) return;
  const TWindowPlacement P = Host->Placement();
  Ini.WriteString(kSettingsFormSection, "Width", std::to_string(P.Width));
  Ini.WriteString(kSettingsFormSection, "Height", std::to_string(P.Height));
  Ini.WriteString(kSettingsFormSection, "Left", std::to_string(P.Left));
  Ini.WriteString(kSettingsFormSection, "Top", std::to_string(P.Top));
}

void TSettingsForm::ClearSelButtonClick() { GridEditor.ClearSelButtonClick(); }

// Clearing the selection redraws the main window's view as well.
void TSettingsForm::FormDeactivate() { GridEditor.ClearGridSelection(); }

// Applies the position saved at close, once per close.
void TSettingsForm::FormShow() {
  if (!FRunLTApply) return;
  FRunLTApply = false;
  if (Host) Host->MoveTo(FRunLeft, FRunTop);
}

void TSettingsForm::FormCloseQuery() {
  const bool Updating = Session && Session->Updating();
  // The question is asked only when no update is running, changes are pending and power is on. A
  // No answer leaves the changes pending.
  if (Updating || !FChanged || !FLinks.PowerOn()) return;
  if (Prompt && Prompt->MessageDlg(kApplyOnCloseQuestion, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo) ==
                    TModalResult::mrYes)
    ApplyButtonClick();
}

// The position is kept for the next FormShow, and the grid selection is cleared as on
// deactivation.
void TSettingsForm::FormClose() {
  if (Host) {
    const TWindowPlacement P = Host->Placement();
    FRunLeft = P.Left;
    FRunTop = P.Top;
  }
  FRunLTApply = true;
  FormDeactivate();
}

// ---- Engineering tools ------------------------------------------------------------------------

void TSettingsForm::ReadMMButtonClick() {
  const bool Indirect = ControlValue("MMAccessTypeRadio") == kMMIndirect;
  // Binds to whichever of the two Actions read functions matches the radio; the label text then
  // follows the same choice.
  const auto& Read = Indirect ? Actions.ReadIndMM : Actions.ReadMM;
  const bool Ok = Read();
  if (Indirect)
    Ok ? UpdateChangeLabel("Indirect read successful") : UpdateErrorLabel("Indirect read failed!");
  else
    Ok ? UpdateChangeLabel("Memory map read successful") : UpdateErrorLabel("Memory map read failed!");
}

void TSettingsForm::WriteMMButtonClick() {
  const bool Indirect = ControlValue("MMAccessTypeRadio") == kMMIndirect;
  // An indirect write takes a single value, so data that contains a comma is refused with an error
  // box and nothing is written.
  if (Indirect && Controls.Text("MMDataEdit").find(',') != std::string::npos) {
    if (Prompt) Prompt->MessageDlg(kIndirectOneByteText, TMsgDlgType::mtError, TMsgDlgButtons::mbOK);
    return;
  }
  const auto& Write = Indirect ? Actions.WriteIndMM : Actions.WriteMM;
  if (Write())
    UpdateChangeLabel("Memory map write successful");
  else
    UpdateErrorLabel("Memory map write failed!");
}

// Returns whether a typed key is accepted. Backspace always is, and in decimal mode every key
// passes this filter. In hex mode, 'G' is refused, while ',' is accepted only in a data box.
bool TSettingsForm::HexKeyPress(char Key, bool Data) const {
  if (Key == '\b') return true;
  const bool Hex = ControlValue("MMDisTypeRadio") == kMMHex;
  if (!Hex) return true;  // the decimal filter is the box's own (digits only)
  if (Key >= '0' && Key <= '9') return true;
  if ((Key >= 'A' && Key <= 'F') || (Key >= 'a' && Key <= 'f')) return true;
  return Data && Key == ',';
}

void TSettingsForm::MMAccessTypeRadioClick() {
  // Indirect access forces a read size of 1 and locks the spin; direct access unlocks it without
  // changing the value.
  if (ControlValue("MMAccessTypeRadio") == kMMIndirect) {
    Controls.SetValue("MMSizeReadSpin", 1);
    Controls.SetEnabled("MMSizeReadSpin", false);
  } else {
    Controls.SetEnabled("MMSizeReadSpin", true);
  }
}

void TSettingsForm::MMDisTypeRadioClick() {
  // The boxes are cleared because text typed in the old base reads differently in the new one:
  // "10" is 16 in hex but 10 in decimal.
  Controls.SetText("MMAddressEdit", "0");
  Controls.SetText("MMDataEdit", "");
}

// ORs the command bit into the model's current control state for Entry, then writes SysControl;
// Entry 0 with bit 5, for example, ORs in 0x20. Without a session nothing happens and the result
// is false.
bool TSettingsForm::RunSysCommand(int Entry, int Bit) {
  if (!Session) return false;
  Model.FCurControlStates[static_cast<size_t>(Entry)] |= 1 << Bit;
  if (Session->Transfer.WriteSysControl(false)) return true;
  UpdateErrorLabel(kSysCommandErrorText);
  return false;
}

// Redo ATI, Reseed and Ack Reset are all bits of entry 0.
void TSettingsForm::RedoATIButtonClick() { RunSysCommand(0, kRedoATIBit); }
void TSettingsForm::ReseedButtonClick() { RunSysCommand(0, kReseedBit); }
void TSettingsForm::AckResetButtonClick() { RunSysCommand(0, kAckResetBit); }

void TSettingsForm::SWResetButtonClick() {
  // Software reset is a bit of entry 1. Session is known to be set once RunSysCommand has returned
  // true.
  if (!RunSysCommand(1, kSWResetBit)) return;
  Session->Transfer.FSWResetSetup = Checked("SetupCompleteCheck");
  Session->Transfer.FSWReset = true;
  // After the reset, the setup-complete state is recorded and the whole volatile image is read
  // again.
  if (!Session->Transfer.ReadAllVol(false)) UpdateErrorLabel(kCannotReadDeviceText);
}

void TSettingsForm::SuspendButtonClick() { Suspend(!FSuspended); }

void TSettingsForm::Suspend(bool Enabled) {
  if (!Session) return;
  TKTP640Device& Device = Session->KTP640Device1;
  auto& Sys1 = Model.FCurControlStates[1];
  if (Enabled) {
    // Suspending first stops streaming; if that fails, nothing changes.
    if (!Session->Access.StopStreaming()) return;
    Sys1 |= 1 << kSuspendBit;
    if (!Session->Transfer.WriteSysControl(false)) {
      // The bit is cleared again when the write fails, so the model does not show a suspend that
      // the chip never got.
      Sys1 &= ~(1 << kSuspendBit);
      UpdateErrorLabel(kSysCommandErrorText);
      return;
    }
    FSuspended = true;
    Controls.SetCaption("SuspendButton", "Wake");
    return;
  }
  // The wake write goes out with polling by address and no RDY. Only after it succeeds are
  // no-polling and RDY active high restored, the caption reset and streaming restarted. If it
  // fails, FSuspended stays true.
  Device.SetI2CPolling(TI2CPolling::ipPollingByAddress);
  Device.SetI2CType(TI2CType::noRDY);
  Session->Access.UpdateI2CSetup();
  Sys1 &= ~(1 << kSuspendBit);
  if (!Session->Transfer.WriteSysControl(false)) {
    UpdateErrorLabel(kSysCommandErrorText);
    return;
  }
  Device.SetI2CPolling(TI2CPolling::ipNoPolling);
  Device.SetI2CType(TI2CType::RDY_ActiveHigh);
  Session->Access.UpdateI2CSetup();
  FSuspended = false;
  Controls.SetCaption("SuspendButton", "Suspend");
  Session->Access.RestartStreaming();
}

// An unpowered device is powered for the check and powered off again after it.
void TSettingsForm::RunWithPower(const std::function<void()>& Check) {
  if (!Session) return;
  // Only a device powered on here is powered off again afterwards.
  const bool PowerHere = !Session->PowerOn();
  if (PowerHere) {
    Session->Access.ComRes = Session->KTP640Device1.SetupCT();
    // If setting up the tool fails, the check is not run.
    if (!Session->Access.HandleRes()) return;
    Session->PowerOnDUT();
  }
  Check();
  if (PowerHere) Session->PowerOffDUT();
}

void TSettingsForm::VersionButtonClick() {
  RunWithPower([this] { Session->Firmware.CheckVersion(true); });
}

void TSettingsForm::CheckBLButtonClick() {
  RunWithPower([this] { Session->Firmware.CheckBootloader(); });
}

void TSettingsForm::ShowSendCommandsButtonClick() {
  Actions.ShowSendCommands();
}
