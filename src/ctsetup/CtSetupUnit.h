#pragma once
// The "Configuration Tool Setup" window's logic, free of widgets: the list of connected CTs with
// the ticked row (the CT that commands go to) and the highlighted row (whose details are shown),
// each CT's firmware judged against the firmware updater's minimum versions and this program's own
// firmware, the CT ID, the main window's CT status area, and the three ways of updating a CT's
// firmware through the external updater "Virelo Refirm". The updated CT leaves USB and comes back;
// the main window's device-change handler sees it return and ends the update.
//
// The window shows Controls (names in CtSetupCtl) and Rows, and forwards the user's actions; the
// file dialog and whether the window is shown are its seams. The updater is started detached with
// an argument list, never through a shell.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/ControlStates.h"
#include "common/Prompt.h"
#include "common/WindowServices.h"
#include "ctsetup/CtFirmware.h"
#include "ctsetup/CtSetup.h"
#include "link/VireloDevList.h"

class TSession;

// The window's controls.
namespace CtSetupCtl {
inline constexpr char DevList[] = "DevList";
inline constexpr char NameLabel[] = "NameLabel";
inline constexpr char FWVersionEdit[] = "FWVersionEdit";
inline constexpr char BuildEdit[] = "BuildEdit";
inline constexpr char ReleaseEdit[] = "ReleaseEdit";
inline constexpr char SerialEdit[] = "SerialEdit";
inline constexpr char CTIDSpin[] = "CTIDSpin";  // Value: the CT ID, 0 to 15
inline constexpr char FirmStatusLabel[] = "FirmStatusLabel";
inline constexpr char FirmstatusPanel[] = "FirmstatusPanel";
inline constexpr char UpdateButton[] = "UpdateButton";
inline constexpr char PrefFirmLabel[] = "PrefFirmLabel";
inline constexpr char StabFirmLabel[] = "StabFirmLabel";
inline constexpr char RevertButton[] = "RevertButton";
inline constexpr char UpdateCustomButton[] = "UpdateCustomButton";
inline constexpr char CloseButton[] = "CloseButton";
inline constexpr char Panel2[] = "Panel2";  // the firmware part, hidden while no CT is listed
}  // namespace CtSetupCtl

inline constexpr const char* kCtUpdateBusyText = "A Firmware update is busy, please wait untill the process has completed.";
inline constexpr const char* kCtUpdateBusyCloseText =
    "A Firmware update is busy, please wait until the process has completed.\n\n"
    "If something when wrong during the update click 'Cancel' to close this window.";
inline constexpr const char* kCtStableUpdateText =
    "This will update the Configuration tool to the latest firmware available.\nAre you sure you want to continue?";
inline constexpr const char* kCtNoUpdateFilesText =
    "Unable to find update file. Please run the installation setup for this application to rectify this problem.";
inline constexpr const char* kCtUpdateFileMissingText =
    "The update file could not be located, please try reinstalling this program or contact Virelo for support.";
inline constexpr const char* kCtCustomUpdateText =
    "Are you sure you want to continue and update the Configuration tool with the following firmware file? :\n\n";
inline constexpr const char* kCtUpdatingText = "Updating Firmware...";
inline constexpr const char* kCtUpdaterLaunchError = "Error launching Virelo Refirm";
inline constexpr const char* kCtLeaveLoaderText =
    "The Configuration Tool is waiting in its firmware loader, but the firmware updater did not start.\n\n"
    "Unplug the Configuration Tool and plug it in again to return it to normal operation.";
inline constexpr const char* kCtFoldersSearchedText = "Folders searched for \"*.dfu\" files:";
inline constexpr const char* kCtIdFailedText = "The CT ID could not be set: ";

// Whether the CT with serial number Serial is among the connected CTs.
bool CtListed(const TCTData& CTs, const std::string& Serial);

// What the window needs from the main window.
struct TCtSetupFormLinks {
  TSession& Session;             // the CT link, the message list, the stream state and its CT ID filter
  TControlStates& MainControls;  // CtLabel, CtPanel, StartButton and PauseButton
  IPrompt& Prompt;
  IWindowServices& Services;     // the open dialog of a firmware file
  bool& Updating;                // a CT firmware update has been launched and the CT is not back yet
  std::string& DeviceSerial;     // the serial number of the CT being updated
  const std::string& AppPath;    // the program's folder, with its own "*.dfu" files
  const std::string& UpdaterPath;  // the updater's folder; empty when it is not registered
  const bool& UpdaterInstalled;
  const TMinVer& MinVer;         // the updater's "minver.ini"
  std::function<void()> StartButtonClick;  // the main window's Start button: stops a running session
};

// One CT of the list as last asked.
struct TCtSetupRow {
  std::string Name;    // display name
  std::string Serial;
  uint16_t ProductID = 0;
  TCtModel Model = TCtModel::Other;
  bool Ticked = false;
  bool Answered = false;  // the CT answered the version query
  uint32_t Version = 0;
  uint8_t Build = 0;
  uint8_t Release = 0;
  int CtId = 0;
  TFirmwareJudgement Firmware;
};

class TCtSetupForm : public ICtSetupForm {
public:
  explicit TCtSetupForm(TCtSetupFormLinks Links);
  TCtSetupForm(const TCtSetupForm&) = delete;
  TCtSetupForm& operator=(const TCtSetupForm&) = delete;

  TControlStates Controls;
  const std::vector<TCtSetupRow>& Rows() const { return FRows; }
  int CheckedItem() const { return FCheckedItem; }    // the row whose CT commands go to
  int SelectedItem() const { return FSelectedItem; }  // the highlighted row
  uint16_t Prod() const { return FProd; }             // the product ID of the CT shown
  bool LocalPref() const { return FLocalPref; }       // an update uses this program's own file
  bool Engineering() const { return FEngineering; }

  // Seams to the window.
  std::function<void()> OnRowsChange;                        // Rows, the tick or the highlight changed
  std::function<bool()> IsShown;                             // the window is on the screen
  // Starts the updater; false when it cannot be started (QProcess::startDetached by default).
  std::function<bool(const std::string& Program, const std::vector<std::string>& Arguments)> StartProgram;

  // --- ICtSetupForm ---
  // Fills the list from the connected CTs, asks each for its firmware, ticks and highlights the CT
  // that commands go to and shows its details.
  void UpdateList() override;
  void ClearList() override;
  bool Outdated() const override { return FOutdated; }
  bool UpdatePref() const override { return FUpdatePref; }
  bool Visible() const override { return IsShown && IsShown(); }
  void ToggleUpdateCustomButton() override;
  void SetEngineering(bool Engineering) override { FEngineering = Engineering; }

  // Asks the CT of row Index for its firmware and shows it, and for the ticked row the main
  // window's CT status area and Start and Pause buttons follow.
  void UpdateDetails(int Index);

  // --- Event handlers ---
  void DevListClick(int Row);                     // a row is highlighted
  void DevListClickCheck(int Row, bool Checked);  // a row's tick was clicked
  void FormActivate();
  // False keeps the window open (an update is under way and the user did not choose Cancel).
  bool FormCloseQuery();
  void FormClose();
  void CTIDSpinChange(int Value);
  void UpdateButtonClick();
  void RevertButtonClick();  // the stable release of the updater
  void UpdateFromLocalFile();
  void UpdateCustomButtonClick();

private:
  void AskFirmware(int Index);
  void ShowCtLabel(const TCtSetupRow& Row, TRGB Colour, const std::string& Hint, TRGB Panel, bool StrikeOut);
  void LockStart(bool Locked);
  bool BeginUpdate();
  void StopStreaming();
  bool EnterDfu();
  void LaunchUpdater(const std::vector<std::string>& Arguments, bool InLoader);
  void RowsChanged();
  bool ValidRow(int Row) const { return Row >= 0 && Row < static_cast<int>(FRows.size()); }

  TCtSetupFormLinks L;
  std::vector<TCtSetupRow> FRows;
  int FCheckedItem = -1;
  int FSelectedItem = -1;
  bool FOutdated = false;
  bool FLocalPref = false;
  bool FUpdatePref = false;
  bool FEngineering = false;
  uint16_t FProd = 0;
};
