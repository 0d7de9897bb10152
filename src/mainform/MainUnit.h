#pragma once
// The main window's logic, free of widgets: it owns the CT link components and the session state,
// builds the initial state, applies and saves the application-state file, follows plugging and
// unplugging of CTs, and answers the main menu. The Qt window shows its control states and
// forwards user actions; what only a window can do goes through IMainWindowHost.

#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ControlStates.h"
#include "common/Forms.h"
#include "common/Prompt.h"
#include "common/VrlListBox.h"
#include "common/WindowServices.h"
#include "ctsetup/CtSetup.h"
#include "ctsetup/CtSetupUnit.h"
#include "files/HexExport.h"
#include "files/SettingsFile.h"
#include "link/HidLayer.h"
#include "link/SendCommandsLog.h"
#include "liveview/DisplayPresets.h"
#include "liveview/FrameProcessing.h"
#include "liveview/GestureDemo.h"
#include "liveview/ViewModel.h"
#include "logging/LogUnit.h"
#include "mainform/EngineeringAccess.h"
#include "session/AppState.h"
#include "session/Session.h"
#include "settings/ALPCompDlg.h"
#include "settings/SettingsUnit.h"
#include "update/WebUpdater.h"
#include "update/WebUpdaterUnit.h"

// What only the main window itself can do, the desktop's dialogs among them.
class IMainWindowHost : public IWindowServices {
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
  // Whether another window is on the screen (shown, minimised or not).
  virtual bool FormShowing(TFormId /*Form*/) const { return false; }
  // Closes another window as its close button does.
  virtual void CloseForm(TFormId Form) = 0;
};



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

inline constexpr const char* kUserGuidePath = "/images/stories/pdf/VRD512%20-%20KTP8xx-R200%20Setup%20and%20User%20Guide.pdf";
inline constexpr int kTouchPoints = 5;

// The running program's executable, for AppPath and AppVersion.
std::string CurrentExecutablePath();

class TMainForm : public ISessionHost {
  // First: the members below are built with them.
  IPrompt& FPrompt;
  IMainWindowHost& FHost;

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
  void SetdeviceICslaveaddress1Click() { Engineering.SetSlaveAddress(); }
  void DataLogging1Click();
  void OpenVireloFlashProgrammer1Click();
  void Checkforupdates1Click();
  void UpdatesAvailable1Click();

  // --- The session and the settings window's logic it drives ---
  TSession Session;
  // The settings window's logic: the settings model, the stream options and definition, the
  // status labels and the controls the session drives.
  TSettingsForm SettingsForm{TSettingsFormLinks{Session.Addresses, Session.MaxMultiTouchesRef(),
                                                [this] { return Session.PowerOn(); }, MaxTxsView, MaxRxsView,
                                                &FMaxTxs, &FMaxRxs}};

  // The "ALP Compensation" dialog's logic.
  TALPCompDlg ALPCompDlg{Session, SettingsForm};

  // "Export Hex" and the combined image of a firmware update that keeps the chip's settings.
  THexExport HexExport{Session};

  // --- The log window's logic: what to log, and the logger listening to the session's frames ---
  TLogForm LogForm{LogFormLinks()};

  // --- Components ---
  TControlStates Controls;       // the main window's controls and menu items, by name
  TControlStates AboutControls;  // the About box: InfoLabel, SiteLabel, CheckUpdateButton
  TControlStates VersionDlg;     // NameLabel, ProdNumEdit, ProjNumEdit, MajorVerEdit, MinorVerEdit
  TSendCommandsLog SendCommands; // the Send Commands window's list
  QTimer Timer2;                 // the start-up step, 100 ms after activation, once
  QTimer UpdateTimer;            // the gesture demo's scene refresh; held while a transfer runs

  // --- Seams to windows and parts that are built elsewhere ---
  ICtSetupForm* CtSetupForm = nullptr;
  // What the CT setup window's logic is linked to.
  TCtSetupFormLinks CtSetupFormLinks();
  std::unique_ptr<IWebUpdater> WebUpdater;
  TWebUpdaterFactory WebUpdaterFactory;
  // What the web updater asks of the main window: its window, the "Updates Available" item, the
  // message list, closing, and the update options kept in the application-state file.
  IWebUpdaterHost& WebUpdaterHost() { return FWebUpdaterHost; }
  // The updater's settings: the server named in the application-state file (the vendor's site
  // when it names none) and this computer's data folder, version and installed programs.
  TUpdaterClass::TConfig WebUpdaterConfig() const;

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
  // Saving and loading settings files; the recent list is the settings window's.
  TSettingsFiles SettingsFiles{Session, SettingsFile, FHost};
  std::string FFlashPath;          // the flash programmer's findings at creation
  bool FFlashInstalled = false;
  std::string FUpdaterPath;        // the CT firmware updater's folder, found at creation
  bool FUpdaterInstalled = false;
  TMinVer MinVer;                  // the firmware versions the updater ships with
  std::string DeviceSerial;   // the CT being updated
  TUpdateOptions UpdateOptions;  // shown by the web updater window

  // --- Window flags ---
  bool FSetupFormIni = true;
  bool FClosing = false;
  bool FNoCheckChange = false;
  bool FDoGestureDemo = false;
  bool FGestureDemoSettings = false;
  bool FIn2DDrawOnly = false;
  bool FUpdating = false;  // a CT firmware update was launched and the CT has not come back
  bool FWasReATI = false;  // an ATI indication waits for its off-delay

  // --- Counters and view defaults ---
  int TaskBarProgress = 0;
  bool TaskbarSupport = false;
  int FMaxTxs = 15;
  int FMaxRxs = 10;
  int MaxTxsView = 15;
  int MaxRxsView = 10;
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
  // relative cursor, zoom/scroll and the draw-history index are the session's live data's.

  // Touch colours of points 1 to 5 and their contrast colours.
  std::array<TRGB, kTouchPoints> DrawColor{};
  std::array<TRGB, kTouchPoints> DrawColorContras{};

  // --- Control arrays: names of controls in Controls ---
  std::array<std::string, kTouchPoints> XEdit, YEdit, TSEdit, AreaEdit, XYPanels;
  std::array<std::string, kALPChannels> ALPCSEdits, ALPCSLabels;

  // The minimum display refresh interval of the chosen processing speed; 0 refreshes every frame.
  int ProcessingIntervalMs() const;
  void SelectProcessingSpeed(TProcessingSpeed Speed);

  // --- The Start and Pause buttons ---
  // Start or Stop, as the button's caption says; no start while a firmware update runs.
  void StartButtonClick();
  void UpdateXYPanels();

  // --- Frame processing and display pacing, listeners of the session's frames ---
  TFrameProcessing FrameProcessing{TFrameProcessingLinks{
      Session.LiveData, Controls, SettingsForm.Controls, FPrompt, DrawColor, XEdit, YEdit, TSEdit, AreaEdit, XYPanels,
      ALPCSEdits, Session.MaxMultiTouchesRef(), Session.Firmware.Proj_Vandor, SettingsForm.Stream.GesturesActive,
      Session.Transfer.FSWReset, Session.StateRef(), Session.Transfer.AckReset, FWasReATI}};
  uint32_t SysTicksStart = 0;    // tick count of the last display refresh
  std::function<void()> Redraw;  // the 2D or 3D view redraws (display pacing, ClearDrawing)

  // --- Engineering page: manual memory-map access; the slave address; Send Commands ---
  TEngineeringAccess Engineering{Session, SettingsForm, FHost, SendCommands};

  // --- The settings window's "Export Hex" ---
  // Checks the address, asks for the template (custom input) and the output file, and starts the
  // settings read the export follows.
  void ExportHexButtonClick();

  // Seams to the views and to parts built elsewhere.
  std::function<void(bool Left)> RotateView;  // the view turns once, as its left- or right-rotate button does
  std::function<bool()> SettingsFileLoader;   // loads SettingsFile into the window and the chip

  // --- ISessionHost ---
  void SessionStateChanged(TSessionState State) override;
  void EnterRunningState() override;
  void EnterStoppedState() override;
  void StreamPaused() override;
  void StreamRestarted() override;
  void TouchPointsChanged(int MaxMultiTouches) override;
  void ResetViewForStart() override;
  void ClearDrawing() override;
  void FollowSwitchXY(bool Switched) override;
  void CloseSessionWindows() override;
  void EnableStart(bool Enabled) override;
  void EndGestureDemo() override;
  void ShowVersion(const TDeviceIdentity& Device, bool Show) override;
  bool ManualStart() const override;
  bool SettingsFileChosen() const override;
  bool LoadSettingsFile() override;

  // The stream carries at least Options (kStr... bits) from now on: the missing ones are ticked
  // on the settings window and a running stream restarts with them; nothing happens when none is
  // missing.
  void EnableStreamOptions(uint16_t Options);

private:
  TLogFormLinks LogFormLinks();
  void EnableLogStreamOptions(uint16_t Options);
  void InitIdentity(const std::string& ExecutablePath);
  void InitMenuStates();
  void InitMessageList();
  void InitControlStates();
  void InitFrameListeners();
  void InitSettingsFormActions();
  void ApplyScreenDensity();
  void SetTouchColours();
  void FillControlArrays();
  void LoadMemoryMap();
  void ApplyAppStateFile();
  bool RestoreAppState(std::string& Error);
  void SaveAppState();
  void StopStreamingCTs();
  void CreateWebUpdater();
  void SetStartButton(const char* Caption, int Image);
  void SetRunningControls(bool Running);
  void PaceDisplay();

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

  class TWebUpdaterHost : public IWebUpdaterHost {
  public:
    explicit TWebUpdaterHost(TMainForm& Form) : FForm(Form) {}
    void ShowDialog() override;
    bool DialogShowing() const override;
    void SetUpdatesAvailableVisible(bool Visible) override;
    void AddMessage(const std::string& Text, bool IsError) override;
    void CloseMainWindow() override;
    TUpdateOptions Options() const override;
    void SetOptions(const TUpdateOptions& Options) override;

  private:
    TMainForm& FForm;
  };

  TWebUpdaterHost FWebUpdaterHost{*this};
  TSubscription FSettingsControlsSubscription;
  std::string FCaption;
  bool FMemoryMapLoaded = false;
  std::vector<std::string> FKnownCTs;  // name and serial of each CT listed at the last pass
  std::vector<std::string> FRefusedCTs;  // why each CT held but not used is not used, as last reported
  TFrameSubscription FPacing;          // display pacing, before the processing of the same frame
  TFrameSubscription FProcessing;

public:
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
  void FollowSettingsControls(const std::string& Name);
  void ShowALPRxSelect(uint16_t RxSelect);
  void XYPanelDblClick(int Number);  // XY1Panel ... XY5Panel, 1 to 5
  // Sets the settings window's stream options to what the display needs and rebuilds the
  // definition; a changed definition stops and restarts the stream at once (not while a settings
  // file is loaded).
  void UpdateStreamingFromDisplay();

  void PauseButtonClick();
  void GLSceneViewer1Click();  // the erase button and a click on the viewer clear the drawing
  // A click on the viewer (Width x Height pixels) where the last mouse press was: in the 3D
  // display a click on a channel's bar selects or deselects the channel in the settings window's
  // grid; any other click clears the drawing.
  void ViewerClick(int Width, int Height);
  // The settings window's view extent changed: the camera aims at the channels in use.
  void ViewExtentChanged();
  void FlipLeftButtonClick(TRotateButton Button);
  void SetupView();
  void KeepDemoCamera();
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

  // --- The gesture demo ---
public:
  // The scene the controller's gestures move (its tap, wall and inertia state included).
  TGestureDemo GestureDemo{TGestureDemoLinks{FDoGestureDemo, View.FViewDir, FFlip, FMaxTxs, FMaxRxs, MaxTxsView,
                                             [this] { return Session.Access.EventMode(); }}};
  // "Launch Gesture Demo" asks whether the demo gesture set goes to the chip, then starts the
  // demo; "Close Gesture Demo" stops it.
  void GestureDemoButtonClick();
  // The demo starts, with the demo gesture set written to the chip first when LoadDemoSettings.
  void StartGestureDemo(bool LoadDemoSettings);
  // The demo stops; the user's gesture set goes back to the settings window and, when the chip
  // can be reached, to the chip.
  void StopGestureDemo();
  // The scene's refresh while the demo runs: the view redraws and the scene advances by the time
  // since the last refresh.
  void UpdateTimerTimer();

private:
  void InitGestureDemo();
  void ToggleGestureDemo();
  void EnableDemoLockedControls(bool Enabled);
  void RestoreUserGestures();
};
