#pragma once
// The settings window's logic, free of widgets: the settings model with its controls, the stream
// options and the stream definition built from them, the pending-change indication, Apply and
// Undo, the status labels of the bottom bar and the controls the session drives (supply voltage,
// "Setup Complete", "Event Mode Comms", the settings version, "Some Data Missed", the buttons that
// only work while the session streams). Around the pages: the page list and header, the recent
// settings files, the reads and loads of its buttons, the stored window placement, closing and the
// engineering tools. The Qt window shows Controls and forwards user actions.

#include <QTimer>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ControlStates.h"
#include "common/Required.h"
#include "chip/StreamLayout.h"
#include "chip/MemoryMap.h"
#include "chip/SettingsModel.h"
#include "session/AppState.h"
#include "settings/ChannelGrid.h"
#include "session/SessionHost.h"
#include "session/SettingsTransfer.h"

class TIniFile;

inline constexpr const char* kChangesPendingText = "Changes not yet applied...";
inline constexpr const char* kDataMissedText = "Some Data Missed";
inline constexpr const char* kUpdateAllSettingsText = "Update all settings from chip";
inline constexpr int kHideTimerInterval = 3000;

inline constexpr const char* kSettingsUpdatedText = "Settings updated to device";
inline constexpr const char* kCouldNotUpdateText = "Could not update settings";
inline constexpr const char* kSysControlUpdatedText = "System control updated";
inline constexpr const char* kConfSettingsUpdatedText = "Confuguration settings updated";
inline constexpr const char* kSysConfUpdatedText = "System / Config settings updated";
inline constexpr const char* kGraphMinMaxText = "Min value must be smaller than Max value!";
inline constexpr const char* kBaselineViewOffQuestion =
    "Baseline View will be disable if these settings are applied.\nDo you want to continue?";
inline constexpr const char* kBaselineViewOnQuestion =
    "Counts and LTAs are required to calculate Baseline View deltas.\nDo you want to enable these options?";

inline constexpr const char* kSettingsFormSection = "SettingsForm";
inline constexpr const char* kRecentKeyPrefix = "Recent";
inline constexpr const char* kFileNotFoundQuestion =
    "The selected file could not be loacated!\n\nDo you want to remove this file from the list?";
inline constexpr const char* kClearRecentQuestion = "Are you sure you want to clear the saved settings list?";
inline constexpr const char* kApplyOnCloseQuestion = "Changes have not been applied, do you want to apply these changes?";
inline constexpr const char* kLoadingSettingsText = "Loading settings | Please wait...";
inline constexpr const char* kCustomSettingsLoadedText = "Custom settings loaded";
inline constexpr const char* kReadingDeviceText = "Reading from device | Please wait...";
inline constexpr const char* kCannotReadDeviceText = "Unable to read from device!";
inline constexpr const char* kUpdateBeforeSavingQuestion = "Do you want to update the settings from the chip before saving?";
inline constexpr const char* kSavedStateErrorText = "Error loading saved settings!";
inline constexpr const char* kIndirectOneByteText = "Indirect addressing only supports 1 data byte.";
inline constexpr const char* kSysCommandErrorText = "Error writing settings";

// ---- Pages ----

// The pages in the order of the page list; the index is FActivePage.
enum class TSettingsPage {
  Setup, ATI, Filter, XYSettings, Channels, HW, Thr, Timings, Gestures, Engineering, Control, DataLog
};
inline constexpr int kSettingsPageCount = 12;

struct TSettingsPageInfo {
  TSettingsPage Page;
  const char* Name;       // the page ("SetupPage")
  const char* NavButton;  // its navigation button
  const char* Caption;    // the button's caption ("&&" shows one "&")
  const char* Header;     // SetupPageHeader's text while the page is shown
  const char* Key;        // the page's name on the command line ("setup")
};
// Indexed by page index.
std::span<const TSettingsPageInfo> SettingsPages();
const TSettingsPageInfo& SettingsPageInfo(TSettingsPage Page);
// The navigation column, top to bottom; nothing (std::nullopt) stands for the divider.
std::span<const std::optional<TSettingsPage>> NavigationOrder();
// The page of a command-line name, nothing for an unknown one.
std::optional<TSettingsPage> SettingsPageByKey(const std::string& Key);

// ---- What only the Qt window can do ----
class ISettingsFormHost {
public:
  virtual ~ISettingsFormHost() = default;
  virtual TWindowPlacement Placement() const = 0;
  virtual void MoveTo(int Left, int Top) = 0;
  virtual void Maximize() = 0;
  virtual bool MonitorContains(int X, int Y) const = 0;
  // Pending window messages run, so that a status text just set is painted.
  virtual void ProcessMessages() {}
  virtual void BringToFront() {}
};

// What the window's own buttons need of the main window, which is built after it. Each is set
// when the main window is built; calling one unset throws with its name.
struct TSettingsFormActions {
  TRequired<std::string()> AppStatePath{"Settings action AppStatePath"};  // the application-state file
  // The main window's SettingsFile ("" for none).
  TRequired<void(const std::string& Path)> SetSettingsFile{"Settings action SetSettingsFile"};
  TRequired<bool()> LoadSettingsFile{"Settings action LoadSettingsFile"};  // SettingsFile into the window and the chip
  // The engineering page's memory-map access; each takes its inputs from the page's controls.
  TRequired<bool()> ReadMM{"Settings action ReadMM"};
  TRequired<bool()> ReadIndMM{"Settings action ReadIndMM"};
  TRequired<bool()> WriteMM{"Settings action WriteMM"};
  TRequired<bool()> WriteIndMM{"Settings action WriteIndMM"};
  TRequired<void()> ShowSendCommands{"Settings action ShowSendCommands"};
  TRequired<void()> ExportHex{"Settings action ExportHex"};  // "Export Hex"
  // The main window shows a trackpad ATI error: "Save Settings" then saves the window's values
  // in the group layout instead of the chip's image.
  TRequired<bool()> ATIErrorShown{"Settings action ATIErrorShown"};
  TRequired<bool()> SaveGroupSettings{"Settings action SaveGroupSettings"};

  void ListUnset(std::vector<std::string>& Unset) const {
    for (const auto* Action : {&ReadMM, &ReadIndMM, &WriteMM, &WriteIndMM, &LoadSettingsFile, &ATIErrorShown, &SaveGroupSettings})
      Action->ListIfUnset(Unset);
    AppStatePath.ListIfUnset(Unset);
    SetSettingsFile.ListIfUnset(Unset);
    ShowSendCommands.ListIfUnset(Unset);
    ExportHex.ListIfUnset(Unset);
  }
};

// A group Apply writes to the chip, in Apply's order, and the message shown when its write fails.
struct TApplyStep {
  TSettingsGroup Group;
  const char* FailureText;
};
// ATI, Filters, XY, Channels, AcChannels, SnapCh, Comp, TouchThr, ATIC, HW, Thresholds, Timings,
// Gestures; the system-control bytes come last.
std::span<const TApplyStep> ApplySteps();

class TSession;

// What Apply has the session do.
struct TApplyActions {
  // The write of one group of ApplySteps(); true when the chip took it.
  std::function<bool(TSettingsGroup Group)> WriteGroup;
  // The system-control byte with the mode of "Mode Selection", and the configuration bytes.
  std::function<bool()> WriteSysControl;
  std::function<bool()> WriteConfSettings;
  // The stream options changed: the stream is paused, its definition rebuilt and restarted.
  std::function<void()> RestartStream;
  // The supply voltage item chosen (0: 3.3 V, 1: 1.8 V) goes to the CT.
  std::function<void(int Item)> SetSupplyVoltage;
  // The XY settings reached the chip: the drawing starts afresh.
  std::function<void()> XYApplied;
};
// The actions on the session's CT and chip.
TApplyActions SessionApplyActions(TSession& Session);

inline constexpr TRGB kPanelIdleColor{206, 206, 206};
inline constexpr TRGB kUndoPendingColor{255, 0, 0};
inline constexpr TRGB kApplyPendingColor{0, 128, 0};
inline constexpr TRGB kDataMissColor{255, 0, 0};

// The version to propose for the next settings export: minor + 1; past 255 the major goes up
// and the minor starts at 0; past 255.255 both start again at 0.
TSettingsVersion NextSettingsVersion(TSettingsVersion Current);

// The touch-strength scale of the line drawing: Target x 1.2 x Set / Clear x 2, rounded to the
// nearest integer with halves going to the even neighbour. A clear threshold below 1 (which
// the threshold spin does not allow, but a register may hold) counts as 1, so the result stays
// finite and the drawing keeps a usable scale.
int TouchStrengthScale(int Target, int TouchSet, int TouchClear);

// The main-window state the settings window reads or sets. The main window owns all of it.
struct TSettingsFormLinks {
  const TRegisterAddresses& Addresses;  // the adr_ fields and stream block sizes
  const int& MaxMultiTouches;           // touch points in the streamed XY block
  std::function<bool()> PowerOn;        // a session is open and the DUT is powered
  int& MaxTxsView;                      // used channel extent of the 3D view
  int& MaxRxsView;
  // The applied channel counts FMaxTxs, FMaxRxs; the window keeps its own when not given.
  int* MaxTxs = nullptr;
  int* MaxRxs = nullptr;
};

class TSettingsForm : public ISessionSettings {
public:
  // MaxTxs, MaxRxs: the main window's applied channel counts.
  TSettingsForm(const TSettingsFormLinks& Links, int MaxTxs = kGridTxs, int MaxRxs = kGridRxs);
  TSettingsForm(const TSettingsForm&) = delete;
  TSettingsForm& operator=(const TSettingsForm&) = delete;

  TSettingsModel Model;
  TControlStates& Controls;  // the model's controls, the window's whole control state
  TStreamLayout Stream;      // the stream definition last built by SetupStreaming

  bool FChanged = false;      // changes are pending while the device is powered
  bool LoadSettings = false;  // the start sequence loads the chosen settings file instead of reading the chip
  QTimer HideTimer;           // hides the status labels 3 s after UpdateChangeLabel

private:
  int FOwnMaxTxs = kGridTxs;  // the applied counts when the links give none
  int FOwnMaxRxs = kGridRxs;

public:
  // The channel grid of the Channels page: selection, channel flags, counts, mapping, typed
  // values. The main window shows its selection and toggles it from the view.
  TChannelGridEditor GridEditor;

  // ---- Status labels of the bottom bar (at most one of ChangeLabel, ErrorLabel is visible) ----
  // Shows Text in ChangeLabel for 3 s.
  void UpdateChangeLabel(const std::string& Text) override;
  // Shows Text in ErrorLabel until another message, Undo, ResetDefault or a finished Apply.
  void UpdateErrorLabel(const std::string& Text) override;
  void HideStatusLabels();
  void HideTimerTimer();

  // ---- Change tracking ----
  // The pending-change indication: "Undo"/"Apply" and their panels, "Changes not yet applied...".
  void CheckChanges() override;
  // Every group's controls become its baseline; ErrorLabel is hidden.
  void ResetDefault();

  // ---- Apply and Undo ----
  TApplyActions Apply;
  IPrompt* Prompt = nullptr;  // Apply's questions; none asked (and No assumed) when null
  // Writes the changed groups in Apply's order. After each successful write the group's controls
  // become its baseline; the first failure shows its message and ends Apply, so that exactly the
  // failed group and the changed ones after it stay pending. With the device off only the
  // indication is cleared.
  void ApplyButtonClick();
  // Every pending group shows its baseline again; nothing is written.
  void CancelButtonClick();
  // Every group is marked changed and Apply runs (a file was loaded into the controls).
  void WriteAllSettings();

  // ---- Stream options ----
  void GetStreamingSetup();
  void SetStreamingSetup(int Data);
  // Rebuilds the stream definition from the check boxes with the main window's addresses and
  // touch points. Does not talk to the CT.
  void SetupStreaming() override;
  // The stream options, as the check boxes show them, become their own baseline.
  void AcceptStreamingSetup();

  // ---- View extent ----
  // Tells the main window the used channel extent: the rows and columns inside the counts.
  void SetView();
  std::function<void()> ViewExtentChanged;  // the 3D view places its focus anew

  // ---- Controls the session reads and sets (ISessionSettings) ----
  TSettingsModel& SettingsModel() override { return Model; }
  const TStreamLayout& StreamLayout() const override { return Stream; }
  bool SupplyIs1V8() const override;       // "1.8 V" chosen in VoltageCombo
  bool EventModeChecked() const override;  // "Event Mode Comms"
  bool SwitchXYChecked() const override;   // "Switch XY"
  bool LoadSettingsAtStart() const override { return LoadSettings; }
  void SetSetupComplete(bool Checked) override;
  // A spin's or combo's value as the control holds it.
  int ControlValue(const std::string& Name) const override;
  // The touch-strength scale of the window's trackpad ATI target and touch set and clear thresholds.
  int TouchStrengthScale() const override;
  // The settings version read from the chip in the labels; with Propose, also the next version
  // in the spins of the hex export.
  void ShowSettingsVersion(TSettingsVersion Current, bool Propose) override;
  // SetView, SetupStreaming, ResetDefault and CheckChanges once the chip's settings are shown.
  void ShowSettingsFromChip() override;
  // The controls that work only while the session streams. LoadSettingsButton is enabled on
  // entering the running state only when a settings file is chosen.
  void EnableStreamingControls(bool Running, bool SettingsFileChosen) override;
  // The stream reported missed frames.
  void ShowDataMissed(const TStreamFaultCounts& Counts) override;
  void StreamGestures() override;
  // The supply may be chosen again; "Apply Settings" is off.
  void SessionShutDown() override;
  // The pages and panels of the chip variant; the "RX To TX" page belongs to the KTP820, the
  // standard KTP830 and the Quell variant (the Vandor variant, although a KTP830, has none).
  void ShowChipVariant(const TChipVariant& Variant) override;
  void DataMissLabelClick();
  // The hidden start-up option "Load default setup after start-up".
  void LoadSettingsCheckClick();

  // ---- The window around the pages ----
  TSession* Session = nullptr;          // the session the tools and reads work on
  ISettingsFormHost* Host = nullptr;    // the Qt window, while there is one
  TSettingsFormActions Actions;

  int FActivePage = 0;
  // Shows page Index: the header text, "Clear Selection" only on the Channels page.
  void ShowPage(int Index);
  void ShowPage(TSettingsPage Page) { ShowPage(static_cast<int>(Page)); }
  bool EngineeringMode() const;

  // ---- Recent settings files ----
  std::vector<std::string> RecentSettingsList;       // full paths
  std::vector<std::string> RecentSettingsListNames;  // their file names, same order
  // The list from the application-state file (keys Recent0, Recent1, ... until one is missing or
  // empty); SettingsFileCombo lists the names with no selection.
  void ReadRecentList(const TIniFile& Ini);
  // A file chosen in the dialog: appended (the whole list written back) or selected; it becomes
  // the main window's SettingsFile.
  void SettingsFileChosen(const std::string& Path);
  // An entry of SettingsFileCombo chosen (-1: none). A missing file may be removed from the list.
  void SettingsFileComboChange(int Index);
  void ClearRecentButtonClick();
  // A settings file was saved: a new path joins the list; with no entry selected it is selected.
  void SettingsFileSaved(const std::string& Path) override;
  // "Apply Settings": the chosen file into the chip.
  void LoadSettingsButtonClick();
  // "Save Settings": the whole image is read, the main window saves it when the read completes.
  void SaveSettingsButtonClick();
  // "Update all settings from chip".
  void UpdateAllSettingsClick();
  void ExportHexButtonClick();

  // ---- Window state and closing ----
  bool FSetupFormIni = true;     // the stored window state is still to be read
  bool FFormActivated = false;
  int FRunLeft = 0;
  int FRunTop = 0;
  bool FRunLTApply = false;
  // Every activation; the first reads the stored placement (errors go to the message list).
  void FormActivate();
  // "Clear Selection" of the bottom bar (shown on the Channels page).
  void ClearSelButtonClick();
  void FormDeactivate();
  void FormShow();
  // Before closing: pending changes may be applied. The window always closes.
  void FormCloseQuery();
  void FormClose();
  // The program ends: the size and position go to the application-state file (after an activation).
  void WriteWindowState(TIniFile& Ini) const;

  // ---- Engineering tools ----
  void ReadMMButtonClick();
  void WriteMMButtonClick();
  // The key filter of MMAddressEdit (Data false) and MMDataEdit (Data true): whether Key passes.
  bool HexKeyPress(char Key, bool Data) const;
  void MMAccessTypeRadioClick();
  void MMDisTypeRadioClick();
  // Sets command bit Bit of SysControl entry Entry and sends the system-control bytes without the
  // mode; a failed write shows "Error writing settings". The main window's own "Redo ATI",
  // "Reseed" and "Ack Reset" buttons run this too.
  bool RunSysCommand(int Entry, int Bit);
  void RedoATIButtonClick();
  void ReseedButtonClick();
  void AckResetButtonClick();
  void SWResetButtonClick();
  bool FSuspended = false;  // the chip was suspended from this window
  bool FSaveGroupAfterRead = false;  // the group file is saved once the chip's settings are shown
  void SuspendButtonClick();
  void Suspend(bool Enabled);
  void VersionButtonClick();
  void CheckBLButtonClick();
  void ShowSendCommandsButtonClick();
  // The drawing convention: the corner clicked is the origin, the other three are cleared.
  void DrawingCornerClick(const std::string& Check);
  // Control Name changed: the change handler of its group runs.
  void ControlChangeClick(const std::string& Name);

private:
  bool ApplyStreamSetup();
  bool ApplyGUI();
  bool ApplySysControl();
  void GroupApplied(TSettingsGroup Group);
  bool Ask(const char* Question);
  bool Checked(const char* Name) const;
  void CreateSessionControls();
  void ShowNoPendingChanges();
  void ShowPendingChanges();
  void CreateWindowControls();
  void RegisterReactions();
  void ShowRecentCombo(int Selected);
  void WriteRecentList() const;
  bool StartImageRead(TReadPurpose Purpose);
  void RunWithPower(const std::function<void()>& Check);
  void ReadStoredPlacement();
  std::string AppStatePath() const;

  TSettingsFormLinks FLinks;
  TSubscription FChannelCountsSubscription;
};
