#pragma once
// The main window's logic, free of widgets: the composition root that builds the session, the
// windows' logic and the parts of the main window, and wires them. It runs creation, the start-up
// step with the application-state file, closing, and the main menu. The Qt window shows its
// control states and forwards user actions; what only a window can do goes through IMainWindowHost.

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ControlStates.h"
#include "common/Forms.h"
#include "common/Prompt.h"
#include "files/HexExport.h"
#include "files/SettingsFile.h"
#include "link/HidLayer.h"
#include "link/SendCommandsLog.h"
#include "liveview/FrameProcessing.h"
#include "logging/LogUnit.h"
#include "mainform/AppEnvironment.h"
#include "mainform/AppStateFile.h"
#include "mainform/ControlArrays.h"
#include "mainform/CtPlugHandling.h"
#include "mainform/DisplayOptions.h"
#include "mainform/DisplayPacing.h"
#include "mainform/EngineeringAccess.h"
#include "mainform/GestureDemoControl.h"
#include "mainform/MainWindowHost.h"
#include "mainform/SessionHost.h"
#include "mainform/StreamOptions.h"
#include "mainform/ViewControl.h"
#include "mainform/WebUpdaterHost.h"
#include "session/AppState.h"
#include "session/Session.h"
#include "settings/ALPCompDlg.h"
#include "settings/SettingsUnit.h"

class TMainForm;

// One item of the main menu; Click is empty for an item that only opens a submenu.
struct TMenuItemInfo {
  const char* Parent;  // name of the menu it belongs to, empty for the menu bar
  const char* Name;
  const char* Caption;
  std::function<void(TMainForm&)> Click;
  bool RadioItem;  // one of a group of which exactly one is checked
};
const std::vector<TMenuItemInfo>& MainMenu1();
// Runs the menu item Name as a click on it does; false when there is no such item to click.
bool ClickMenuItem(TMainForm& Form, std::string_view Name);

inline constexpr const char* kUserGuidePath = "/images/stories/pdf/VRD512%20-%20KTP8xx-R200%20Setup%20and%20User%20Guide.pdf";

// The running program's executable, for AppPath and AppVersion.
std::string CurrentExecutablePath();

class TMainForm {
  // First: the members below are built with them.
  IPrompt& FPrompt;
  IMainWindowHost& FHost;
  bool FWasReATI = false;  // an ATI indication waits for its off-delay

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

  void Settings1Click();  // also the Settings button
  void OpenVendorSite();  // the About box's picture and site label

  const std::string& Caption() const { return FCaption; }
  // False when the memory map could not be read at creation: no session may start then.
  bool MemoryMapLoaded() const { return FMemoryMapLoaded; }
  IPrompt& Prompt() { return FPrompt; }
  IMainWindowHost& Host() { return FHost; }

  // --- Where the program lives, and the state shared by the parts below ---
  TAppEnvironment Environment;
  TMatrixExtent Extent;       // the chip's matrix and the part the view shows
  std::string SettingsFile;   // the settings file chosen for the next start
  int MessageItemHeight = 13;  // the message list's row height (screen density)
  double CameraSceneScale = 1.0;

  QTimer Timer2;                 // the start-up step, 100 ms after activation, once
  TControlStates Controls;       // the main window's controls and menu items, by name
  TControlStates AboutControls;  // the About box: InfoLabel, SiteLabel, CheckUpdateButton
  TControlStates VersionDlg;     // NameLabel, ProdNumEdit, ProjNumEdit, MajorVerEdit, MinorVerEdit
  TControlArrays Arrays{Controls};

  // --- The session and what it asks of the windows ---
  TMainSessionHost SessionHost{Session,       SettingsForm, Controls,    VersionDlg,         FHost, Arrays,
                               SettingsFile,  SettingsFiles, ViewControl, GestureDemoControl, Pacing};
  TSession Session;
  // The settings window's logic: the settings model, the stream options and definition, the
  // status labels and the controls the session drives.
  TSettingsForm SettingsForm{TSettingsFormLinks{Session.Addresses, Session.MaxMultiTouchesRef(),
                                                [this] { return Session.PowerOn(); }, Extent.MaxTxsView,
                                                Extent.MaxRxsView, &Extent.FMaxTxs, &Extent.FMaxRxs}};
  // The "ALP Compensation" dialog's logic.
  TALPCompDlg ALPCompDlg{Session, SettingsForm};
  // "Export Hex" and the combined image of a firmware update that keeps the chip's settings.
  THexExport HexExport{Session, FHost};
  // Saving and loading settings files; the recent list is the settings window's.
  TSettingsFiles SettingsFiles{Session, SettingsFile, FHost};

  // --- The parts of the main window ---
  TTouchColours TouchColours{FHost};
  TViewControl ViewControl{Session, SettingsForm, Controls, Extent, TouchColours};
  TStreamOptionsControl StreamOptions{Session, SettingsForm, Controls, Arrays};
  TDisplayOptions DisplayOptions{Controls, ViewControl, StreamOptions};
  TDisplayPacing Pacing{Session, Controls, ViewControl};
  TGestureDemoControl GestureDemoControl{Session, SettingsForm, Controls, FPrompt, ViewControl, DisplayOptions, Pacing};
  TCtPlugHandling CtPlugHandling{Session, Controls, FPrompt, FHost, Environment, SessionHost};
  TSendCommandsLog SendCommands;  // the Send Commands window's list
  TEngineeringAccess Engineering{Session, SettingsForm, FHost, SendCommands, CtPlugHandling};
  // The frame processing, a listener of the session's frames after the display pacing.
  TFrameProcessing FrameProcessing{TFrameProcessingLinks{
      Session.LiveData, Controls, SettingsForm.Controls, FPrompt, TouchColours.Colours(), Arrays.XEdit, Arrays.YEdit,
      Arrays.TSEdit, Arrays.AreaEdit, Arrays.XYPanels, Arrays.ALPCSEdits, Session.MaxMultiTouchesRef(),
      Session.Firmware.Proj_Vandor, SettingsForm.Stream.GesturesActive, Session.Transfer.FSWReset, Session.StateRef(),
      Session.Transfer.AckReset, FWasReATI}};
  // The log window's logic: what to log, and the logger listening to the session's frames.
  TLogForm LogForm{LogFormLinks()};

  // --- The web updater: made at the start-up step, asked at closing ---
  TWebUpdaterLink WebUpdates{Session, Controls, FPrompt, FHost};
  // The placement and options kept between runs.
  TAppStateFile AppStateFile{Environment, FHost, LogForm, SettingsForm, WebUpdates, Session.MessageBox};

  // --- The settings window's "Export Hex" ---
  // Checks the address, asks for the template (custom input) and the output file, and starts the
  // settings read the export follows.
  void ExportHexButtonClick();

  // Links to the main window that the parts built before it are given afterwards and that are
  // still unset, by name; empty once the main form is built.
  std::vector<std::string> UnsetDependencies() const;

private:
  TLogFormLinks LogFormLinks();
  void InitMenuStates();
  void InitMessageList();
  void InitControlStates();
  void WireSettingsWindow();
  void ApplyScreenDensity();
  void LoadMemoryMap();

  TFrameSubscription FProcessing;
  std::string FCaption;
  bool FMemoryMapLoaded = false;
};
