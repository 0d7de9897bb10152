#pragma once
// The main window's logic, free of widgets: it owns the CT link components and the session state,
// builds the initial state, applies and saves the application-state file, follows plugging and
// unplugging of CTs, and answers the main menu. The Qt window shows its control states and
// forwards user actions; what only a window can do goes through IMainWindowHost.

#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ControlStates.h"
#include "common/Forms.h"
#include "common/Prompt.h"
#include "common/VrlListBox.h"
#include "link/HidLayer.h"
#include "link/VireloDevList.h"
#include "link/VireloHIDTool.h"
#include "link/VireloKTP640.h"
#include "liveview/DisplayPresets.h"
#include "chip/FrameDecoder.h"
#include "liveview/FrameProcessing.h"
#include "chip/LiveData.h"
#include "chip/LongReadCollector.h"
#include "liveview/ViewModel.h"
#include "session/AddressDialogLogic.h"
#include "session/AppState.h"
#include "session/FlashProgrammer.h"
#include "chip/MemoryMap.h"
#include "link/SendCommandsLog.h"
#include "settings/SettingsUnit.h"

// What only the main window itself can do.
class IMainWindowHost {
public:
  virtual ~IMainWindowHost() = default;
  virtual TWindowPlacement Placement() const = 0;
  virtual void MoveTo(int Left, int Top) = 0;
  virtual void Resize(int Width, int Height) = 0;
  virtual void Maximize() = 0;
  virtual bool MonitorContains(int X, int Y) const = 0;
  virtual int PixelsPerInch() const = 0;
  virtual void SetCaption(const std::string& Caption) = 0;
  // Shows another window; a modeless one is restored when minimised and brought to the front.
  virtual void ShowForm(TFormId Form, bool Modal) = 0;
  // Closes the main window (which asks FormCloseQuery and runs FormClose).
  virtual void CloseMainWindow() = 0;
};

// The CT setup window as the device-change handler uses it.
class ICtSetupForm {
public:
  virtual ~ICtSetupForm() = default;
  virtual void UpdateList() = 0;
  virtual void ClearList() = 0;
  // The ticked CT's firmware is below the minimum.
  virtual bool Outdated() const = 0;
  // An update is recommended for the ticked CT.
  virtual bool UpdatePref() const = 0;

  // --- Display presets and view controls ---
  // What the engineering switch of the main window reads and sets: whether the window is shown,
  // its hidden custom-update button, and its Engineering flag (firmware problems then do not
  // lock Start and Pause).
  virtual bool Visible() const { return false; }
  virtual void ToggleUpdateCustomButton() {}
  virtual void SetEngineering(bool /*Engineering*/) {}
};

// The web updater as the main window drives it.
class IWebUpdater {
public:
  virtual ~IWebUpdater() = default;
  virtual void StartUpdateCheck() = 0;  // the automatic check at the end of the start-up step
  virtual void CheckForUpdates() = 0;   // the user's check (menu items, About box)
  virtual bool DownloadBusy() const = 0;
  virtual void TerminateWorker() = 0;
};
using TWebUpdaterFactory = std::function<std::unique_ptr<IWebUpdater>()>;

// TViewDirection comes with the view's options, TProcessingSpeed with the display presets.

class TMainForm;

// One item of the main menu; Click is null for an item that only opens a submenu.
struct TMenuItemInfo {
  const char* Parent;  // name of the menu it belongs to, empty for the menu bar
  const char* Name;
  const char* Caption;
  void (TMainForm::*Click)();
  bool RadioItem;  // one of a group of which exactly one is checked
};
const std::vector<TMenuItemInfo>& MainMenu1();

// A colour given as a TColor value, whose bytes are blue, green, red from high to low.
TRGB TColorToRGB(uint32_t Color);

inline constexpr const char* kVendorSite = "https://www.virelo.example";
inline constexpr const char* kUserGuidePath = "/images/stories/pdf/VRD512%20-%20KTP8xx-R200%20Setup%20and%20User%20Guide.pdf";
inline constexpr int kTouchPoints = 5;

// The running program's executable, for AppPath and AppVersion.
std::string CurrentExecutablePath();

class TMainForm {
public:
  TMainForm(THidController& Controller, IPrompt& Prompt, IMainWindowHost& Host,
            std::string ExecutablePath = CurrentExecutablePath());
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // --- Event handlers ---
  void FormCreate();
  void FormActivate();
  void Timer2Timer();
  // False refuses closing.
  bool FormCloseQuery();
  void FormClose();
  void VireloDevList1DeviceChange(bool Arrived);

  void Exit1Click();
  void About1Click();
  void Settings1Click();
  void SetupButtonClick();
  void VRD512MenuClick();
  void CtSetupButtonClick();
  void OpenVendorSite();  // the About box's picture and site label
  void Slow1Click();
  void Slowtomedium1Click();
  void Medium1Click();
  void Mediumtofast1Click();
  void Realtime1Click();
  void SetdeviceICslaveaddress1Click();
  void DataLogging1Click();
  void OpenVireloFlashProgrammer1Click();
  void Checkforupdates1Click();
  void UpdatesAvailable1Click();

  // --- Components ---
  TVireloDevList VireloDevList1;
  TVireloHidTool VireloHidTool1;
  TKTP640Device KTP640Device1;
  TVrlListBox MessageBox;
  TControlStates Controls;       // the main window's controls and menu items, by name
  TControlStates AboutControls;  // the About box: InfoLabel, SiteLabel, CheckUpdateButton
  TMemoryMap MemoryMap;
  TRegisterAddresses Addresses;  // the adr_ fields
  TFlashProgrammer FlashProgrammer;
  QTimer Timer2;                 // the start-up step, 100 ms after activation, once

  // --- Seams to windows and parts that are built elsewhere ---
  ICtSetupForm* CtSetupForm = nullptr;
  std::unique_ptr<IWebUpdater> WebUpdater;
  TWebUpdaterFactory WebUpdaterFactory;
  std::function<bool(const std::string& Url)> OpenUrl;

  const std::string& Caption() const { return FCaption; }
  // False when the memory map could not be read at creation: no session may start then.
  bool MemoryMapLoaded() const { return FMemoryMapLoaded; }
  IPrompt& Prompt() { return FPrompt; }

  // --- Identity and paths ---
  std::string AppPath;        // folder of the executable, with trailing "/"
  std::string AppVersion;     // "V" + file version
  std::string LocalDataPath;  // local application-data folder + "/Virelo/"
  std::string IniFilePath;
  std::string SettingsFile;
  std::string FFlashPath;          // FlashProgrammer's findings at creation
  bool FFlashInstalled = false;
  std::string FUpdaterPath;
  bool FUpdaterInstalled = false;
  std::string DeviceSerial;   // the CT being updated
  TUpdateOptions UpdateOptions;  // shown by the web updater window

  // --- Session flags ---
  bool FSetupFormIni = true;
  bool FClosing = false;
  bool FPowerOn = false;
  bool FIsStreaming = false;
  bool FIsPaused = false;
  bool FStartup = false;
  bool FStartupRead = false;
  bool FGuiUpdate = false;
  bool FLoadingSettings = false;
  bool FLongRead = false;
  bool FEventMode = false;
  bool FStreamingRestart = false;
  bool FExportNonVolHex = false;
  bool FCombineHex = false;
  bool DoSaveSettings = false;
  bool DoLoadSettings = false;
  bool FAutoUpdate = false;
  bool FAutoUpdateStart = false;
  bool FAutoUpdateCancel = false;
  bool FWasDisp = false;
  bool FWrongVersion = false;
  bool FUnsupportedDevice = false;
  bool FCTSetup = false;
  bool FSuspended = false;
  bool AckReset = false;
  bool FWasReATI = false;
  bool FNoCheckChange = false;
  bool FlagOldMX62 = false;
  bool FlagOldMX41 = false;
  bool Proj_Vandor = false;
  bool Proj_Quell = false;
  bool FDoGestureDemo = false;
  bool FGestureDemoSettings = false;
  bool FGestureDemoCheck = false;
  bool FTapHold = false;
  bool FWallHit = false;
  bool FIn2DDrawOnly = false;
  bool FUpdating = false;  // a CT firmware update was launched and the CT has not come back

  // --- Counters and view defaults ---
  int FWallHitCount = 0;
  int FLongReadLength = 0;
  int TaskBarProgress = 0;
  bool TaskbarSupport = false;
  int FMaxTxs = 15;
  int FMaxRxs = 10;
  int MaxTxsView = 15;
  int MaxRxsView = 10;
  int MaxMultiTouches = 2;
  bool ShowSelectedChannels = true;
  int MessageItemHeight = 13;
  double CameraSceneScale = 1.0;
  TProcessingSpeed ProcessingSpeed = TProcessingSpeed::Medium;

  // Drawing options of the live view.
  bool FDoDraw = true;
  bool FDoProx = true;
  bool FDoTouch = true;
  bool FRealTime = true;
  bool FDoText = false;
  bool FDoHeight = false;
  bool FDoLTA = false;
  bool FBlockMove = false;
  bool FWasRealTime = false;
  bool FCanDraw = false;
  bool FViewTop = false;
  bool FFlip = false;
  // FViewDir is the view model's (below): the mouse turns it as well. Resolutions, TSMax, the
  // relative cursor, zoom/scroll and the draw-history index are the live data's (LiveData).

  // Touch colours of points 1 to 5 and their contrast colours.
  std::array<TRGB, kTouchPoints> DrawColor{};
  std::array<TRGB, kTouchPoints> DrawColorContras{};

  // --- Control arrays: names of controls in Controls ---
  std::array<std::string, kTouchPoints> XEdit, YEdit, TSEdit, AreaEdit, XYPanels;
  std::array<std::string, kALPChannels> ALPCSEdits, ALPCSLabels;

  // The minimum display refresh interval of the chosen processing speed; 0 refreshes every frame.
  int ProcessingIntervalMs() const;
  void SelectProcessingSpeed(TProcessingSpeed Speed);

private:
  void InitIdentity(const std::string& ExecutablePath);
  void InitMenuStates();
  void InitMessageList();
  void InitControlStates();
  void ApplyScreenDensity();
  void SetTouchColours();
  void FillControlArrays();
  void LoadMemoryMap();
  void ApplyAppStateFile();
  bool RestoreAppState(std::string& Error);
  void SaveAppState();
  void StopStreamingCTs();
  void CreateWebUpdater();

  // Device change.
  void ReportPlugChanges();
  void EndStreamingSession();
  void ShowCtPanelNeutral();
  void ShowNoDevice();
  void SelectFirstCT();
  void ShowSelectedCtName();
  void UpdateCtSetupList();
  void FinishFirmwareUpdate();
  void AskForFirmwareUpdate();

  IPrompt& FPrompt;
  IMainWindowHost& FHost;
  std::string FCaption;
  bool FMemoryMapLoaded = false;
  std::vector<std::string> FKnownCTs;  // name and serial of each CT listed at the last pass

  // --- Register access and firmware check ---
public:
  uint16_t ComRes = 0;              // result code of the last CT operation
  int FStreamingRestartCount = 0;   // frames still to drop after a stream restart (with FStreamingRestart)
  bool FExportNonVol = false;       // cleared with the other export flags when a session ends

  // Identification of the connected chip, from its 6-byte block at adr_ProductNumber.
  int ProductNumber = 0;
  int ProjectNumber = 0;
  int MajorVersion = 0;
  int MinorVersion = 0;
  // Chip flags: exactly one is set after a successful firmware check.
  bool KTP810 = false;
  bool KTP820 = false;
  bool KTP830 = false;

  // The controller firmware images shipped beside the program, built at creation.
  struct TFirmwareFiles {
    std::string KTP810BL, KTP820BL, KTP830BL;  // bootloader images
    std::string KTP810FL, KTP820FL, KTP830FL;  // complete flash images
    std::string KTP810MX62BL, KTP830MX41BL;    // early modules: images with the module defaults
    std::string VandorFL, VandorBL;
    std::string QuellFL, QuellBL;
  };
  TFirmwareFiles FirmwareFiles;

  QTimer AutoUpdateTimer;        // the wait for the end of a firmware update, every 1000 ms
  QTimer UpdateTimer;            // the gesture demo's scene refresh; held while a transfer runs
  TAddressDialog AddressDialog;  // the slave-address dialog
  TControlStates VersionDlg;     // NameLabel, ProdNumEdit, ProjNumEdit, MajorVerEdit, MinorVerEdit
  TSendCommandsLog SendCommands; // the Send Commands window's list

  // The transfer rules every register access of the session follows.
  bool CommsChecks();
  bool HandleRes();
  bool StopStreaming();
  bool RestartStreaming();
  bool EndCommsWindow();
  // Event (polling) mode of the CT; a failing step of switching to it shuts the session down (false).
  bool SwitchToEventMode();
  void LeaveEventMode();
  void ShutDownSession();
  // False, with an error item naming the register, when FieldName ("adr_Bootloader") has no address
  // in the memory map; nothing may then be sent to it.
  bool RegisterKnown(std::string_view FieldName);
  // One register frame in one CommsWrite: Address high, low, then Data. ComRes := the CT's result,
  // which is returned and not reported.
  uint16_t WriteRegisters(uint16_t Address, std::span<const uint8_t> Data);

  // Manual memory-map access of the engineering page.
  bool ReadMM();
  bool ReadIndMM();
  bool WriteMM();
  bool WriteIndMM();
  void UpdateI2CSetup();
  void ShowSendCommands();
  void SendCommandsReceive(const TVrlByteArray& Command);

  // Firmware identification and update.
  bool CheckVersion(bool Disp);
  bool CheckBootloader();
  void AutoUpdateTimerTimer();
  // Starts the flash programmer with ImageFile and the address dialog's address after releasing the
  // CT, adds UpdatingItem and starts the update wait. On failure: the error item, FAutoUpdateCancel.
  bool LaunchFirmwareUpdate(const std::string& ImageFile, const std::string& UpdatingItem);

  // The start sequence and the settings read (defined with them).
  void StartButtonClick();
  bool ReadAllVol(bool Startup);

private:
  struct TFirmwareOutcome;  // what the firmware check found (defined with it)
  void InitRegisterAccess();
  void BuildFirmwareFileNames();
  bool ReadRegisters(uint16_t Address, uint8_t Count);
  bool ReadMemoryMap(bool Indirect);
  void ClearChipFlags();
  void SetChipFlags(const TFirmwareOutcome& Outcome);
  void ShowChipVariant();  // the settings window shows the pages and panels of the chip flags
  bool ReadIdentification();
  bool HandleOldLayout(const TFirmwareOutcome& Outcome, bool Disp);
  bool OfferUpdate(const TFirmwareOutcome& Outcome, bool Disp, bool& Result);
  const std::string& BootloaderImage(const TFirmwareOutcome& Outcome) const;
  const std::string& UpdateImage(const TFirmwareOutcome& Outcome);
  void ShowVersionDlg(const TFirmwareOutcome& Outcome, bool Disp);

  TVrlByteArray FTransferBuffer{};  // register frames to write
  TVrlByteArray FReadBuffer{};      // register data read

  // --- Settings transfer, start sequence and stream handling ---
public:
  // The settings window's logic: the settings model, the stream options and definition, the
  // status labels and the controls the session drives.
  TSettingsForm SettingsForm{TSettingsFormLinks{Addresses, MaxMultiTouches, FPowerOn, MaxTxsView, MaxRxsView}};
  // The latest decoded frame. Its TSMax, XResolution and YResolution are the ones the session
  // sets from the settings; the draw history is its own.
  TLiveData LiveData;
  TFrameDecoder FrameDecoder;
  bool FSWReset = false;       // a software reset of this program is being followed by a settings read
  bool FSWResetSetup = false;  // ... and "Setup Complete" is to be restored on the chip afterwards
  TFrameProcessing FrameProcessing{TFrameProcessingLinks{
      LiveData, Controls, SettingsForm.Controls, FPrompt, DrawColor, XEdit, YEdit, TSEdit, AreaEdit, XYPanels,
      ALPCSEdits, MaxMultiTouches, Proj_Vandor, SettingsForm.Stream.GesturesActive, FSWReset, FAutoUpdate, AckReset,
      FWasReATI}};

  TVrlByteArray FAllNonVol{};  // the settings image in its first 676 bytes, from adr_SystemControl0 on
  TLongReadCollector LongReadCollector{FAllNonVol};
  TSettingsImageLayout ImageLayout;  // where each group lies in the image; resolved at every start
  // A long read whose data never arrive ends after this time with an error item.
  static constexpr int kLongReadTimeLimitMs = 3000;
  QTimer LongReadTimer;
  int CustomerVer1 = 0;  // settings version (major, minor) as last read from the chip
  int CustomerVer2 = 0;
  int CTIDSpin = 0;      // the CT set-up window's CTIDSpin: frames of other CTs are dropped
  TControlStates ALPCompControls;  // the ALP compensation dialog's SpinEdit1 ... SpinEdit10 (Rx 0 to 9)
  uint32_t SysTicksStart = 0;      // tick count of the last display refresh
  uint64_t FFramesDecoded = 0;     // frames decoded since the program started
  uint64_t FFramesMissed = 0;      // missed-data reports of the stream

  // Seams to the views and to parts built elsewhere.
  std::function<void()> Redraw;            // the 2D or 3D view redraws (display pacing, ClearDrawing)
  std::function<void()> LogFrame;          // data logging writes one line from LiveData
  std::function<uint32_t()> TickCount;     // the system tick count in ms (a steady clock by default)
  std::function<void(bool Left)> RotateView;  // the view turns once, as its left- or right-rotate button does
  std::function<void()> ResetGestureDemoView; // the ended gesture demo's view, camera and preset go back
  std::function<void(TFormId Form)> CloseForm;
  std::function<bool()> SettingsFileLoader;   // loads SettingsFile into the window and the chip
  // What completes a settings read started for the firmware update that keeps the settings, for
  // the hex export and for saving a settings file.
  std::function<void()> OnCombineHexRead;
  std::function<void()> OnExportHexRead;
  std::function<void()> OnSaveSettingsRead;

  // How the last start ended: running (the settings may still be on their way), or why not.
  enum class TStartResult { None, Running, Failed, Unsupported, FirmwareUpdate };
  TStartResult StartResult = TStartResult::None;

  void EnterRunningState();
  void EnterStoppedState();
  // Applies the image in FAllNonVol to the settings window; false when switching to event mode
  // failed and the session was shut down.
  bool UpdateAllVol();
  bool WriteAllThr();
  bool WriteAllATI();
  bool WriteAllTim();
  bool WriteAllFilters();
  bool WriteAllXY();
  bool WriteAllHW();
  bool WriteAllComp();
  bool WriteAllALPComp();
  bool WriteSysControl(bool Mode);
  bool WriteConfSettings();
  bool WriteAllNonVol();
  bool ReadAllComp();
  bool ReadAllALPComp();
  void LongReadTimerTimer();
  void KTP640Device1Streaming(uint16_t Size, uint8_t HIDToolID, const uint8_t* Data);
  void KTP640Device1StreamingDataMissed(uint8_t HidToolID);
  void UpdateXYPanels();
  void ClearDrawing();
  static std::string ALPCompSpinName(int Rx);

private:
  void InitSessionTransfer();
  void DisconnectStreamHandlers();
  // Start sequence.
  void StartSession();
  void StopSession();
  void ResetViewForStart();
  bool ResolveSessionRegisters();
  void RefuseStart(const std::string& Error);
  bool SetUpCTAndPowerDUT();
  bool IdentifyDevice();
  bool HandleDeclinedUpdate();
  void PowerOffAfterCheck();
  void HandOverToFirmwareUpdate();
  std::string DeviceVersionText() const;
  bool BringSettings();
  bool LoadSettingsFileAtStart();
  bool StartStream();
  void AbortStart(const char* Warning);
  void EndGestureDemoForStart();
  void SetStartButton(const char* Caption, int Image);
  void SetRunningControls(bool Running);
  // Settings transfer.
  void CollectLongRead(const uint8_t* Frame, int Size);
  void CompleteLongRead();
  void AbandonLongRead();
  void TakeXYSettings();
  void TakeMultiTouchSpin();
  bool FollowEventModeOption();
  void FinishSettingsRead();
  bool ApplySetupComplete(bool Complete);
  bool WriteEntries(uint16_t Address, std::span<const int> Entries);
  bool WriteGroupBlock(TSettingsGroup Group, size_t Block);
  bool WriteGroupFrames(TSettingsGroup Group);
  enum class TReadStart { Go, Skip, Fail };
  TReadStart BeginRead();
  // Stream handling.
  bool DropSettlingFrame();
  void AskToEnableGestures();
  void PaceDisplay();

  // --- Display presets and view controls ---
public:
  TViewModel View;           // the channel-matrix view that the viewer draws
  TViewOptions ViewOptions;  // what the view shows; brought up to date before each set-up and redraw
  TViewDirection& FViewDir = View.FViewDir;  // the view model's: rotation, the display and the mouse turn it
  TViewAreaDesign LayoutDesign;  // Spacing1 to Spacing3 and the viewer's original size, recorded at creation
  TViewAreaLayout Layout;        // where the view area's panels are
  uint64_t FDisplayRefreshes = 0;  // redraws of the view since the program started

  // Seams to the windows.
  std::function<void()> LayoutChanged;             // the window moves its panels to Layout
  std::function<bool(TRGB& Colour)> ChooseColour;  // the colour dialog on Colour; false when cancelled
  std::function<void()> ApplySettingsForm;         // the settings window's Apply (ApplyButtonClick)
  std::function<int()> ActiveSettingsPage;         // the settings window's FActivePage
  std::function<void(int Page)> ShowSettingsPage;  // ... and switching it

  // The right-hand side.
  void ControlSpeedButtonClick(TSidePanel Pressed);
  void CustomSetupButtonClick();
  void Button6Click();  // "<-- Back to Presets"
  void ResetViewButtonClick();
  void Pre2DDefButtonClick();
  void Pre2DBasicButtonClick();
  void Pre2DAdvButtonClick();
  void Pre2DXYButtonClick();
  void Pre3DDefButtonClick();
  void Pre3DBasicButtonClick();
  void Pre3DAdvButtonClick();
  void SelectPreset(TPreset Preset);
  // Custom options; each handler reads its control's state as the window left it.
  void TextDispRadioClick();
  void Dis2D3DRadioClick();
  void HideChCheckClick();
  void ActiveAreaCheckClick();
  void DiamondCheckClick();  // also FullCanvCheck
  void DrawDisRadioClick();
  void LineDrawCheckClick();  // also IndicatorsRadio and RelativeRadio
  void Ind2DCheckClick();
  void EnALPButtonClick();
  void XYPanelDblClick(int Number);  // XY1Panel ... XY5Panel, 1 to 5
  // Sets the settings window's stream options to what the display needs and rebuilds the
  // definition; a changed definition stops and restarts the stream at once (not while a settings
  // file is loaded).
  void UpdateStreamingFromDisplay();

  void PauseButtonClick();
  void GLSceneViewer1Click();  // the erase button and a click on the viewer clear the drawing
  void FlipLeftButtonClick(TRotateButton Button);
  void SetupView();
  // The display refresh: texts, colours and heights of the channels from the live data.
  void RedrawView();

  // Layout: the window records the designed places once, then reports each new size of the view area.
  void RecordViewArea(int Width, int Height, const TViewAreaLayout& Designed);
  void FormResize(int Width, int Height);
  void ContainerPanelResize();

  // A key went down while both Shift keys were held.
  void EngineeringKeyDown();

private:
  void InitViewControls();
  void InitPanelControls();
  void InitDrawingControls();
  void SetupDisplayAtStartup();  // the start-up step's layout, preset and redraw
  void SyncViewOptions();
  bool Checked(const std::string& Name) const;
  bool Display3D() const;
  TTextDisplay TextDisplay() const;
  TDrawMode DrawMode() const;
  void SelectDisplay(bool Display3D);
  void SelectTextDisplay(TTextDisplay Text);
  void SelectDrawMode(TDrawMode Mode);
  void SetCheck(const std::string& Name, bool Checked, void (TMainForm::*Click)());
  void FinishCustomChange();
  void ClearViewDrawing();
  void ShowALPStatus();
  bool ALPStreamOptionsOn() const;
  void SwitchALPStreamOptions(bool On);
  void ShowChannelTexts();
  void SetStreamOptionsForDisplay();
  void TakeStreamBaseline();
};
