#pragma once
// The "Data Logging" window's logic, free of widgets: the 150 channel selectors with their row,
// column and ALL checks, the data options, the log mode and sample rate, the check that the chosen
// data are streamed (with the offer to stream them), and starting and stopping the logger. The Qt
// window shows Controls and forwards user actions; the file dialog and bringing the window to
// the front are its seams.
//
// Control names: CheckBox1 ... CheckBox150 (CheckBox n is channel n - 1 = 10 x Tx + Rx),
// Tx0Check ... Tx14Check, Rx0Check ... Rx9Check, AllCheck, CountsCheck, LTACheck, DeltaCheck,
// ProxCheck, TouchCheck, SnapCheck, SelectAcChButton, XCheck, YCheck, AreaCheck, StrengthCheck,
// GestureCheck, RelXCheck, RelYCheck, ALPCountEdit, ALPLtaEdit, ALPProxStatus, LogCombo (Value:
// the item), SampleRateSpin (Value) and LogDataButton.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "chip/FrameStream.h"
#include "chip/SettingsGroups.h"
#include "chip/StreamLayout.h"
#include "common/ControlStates.h"
#include "common/IniFile.h"
#include "common/Prompt.h"
#include "common/WindowServices.h"
#include "common/VrlListBox.h"
#include "logging/DataLogger.h"

inline constexpr const char* kStartLogCaption = "Start Log";
inline constexpr const char* kStopLogCaption = "Stop Log";
inline constexpr const char* kLogStartedText = "Data log started";
inline constexpr const char* kLogStoppedText = "Data log stopped";
inline constexpr const char* kLogStartFailedText = "Unabled to start data log!";
inline constexpr const char* kLogSaveFailedText = "Unable to save log file!\nFile might be in use by another program.";
inline constexpr const char* kStreamOptionsMissingText =
    "Some of the logging options are not currently enabled.\nDo you want to enable these streaming options?";
inline constexpr const char* kLogSection = "LogForm";  // the window's choices in the application-state file
inline constexpr int kDefaultSampleRate = 5;

// The per-channel selector of a channel: "CheckBox" + (10 x Tx + Rx + 1).
std::string ChannelCheckName(int Channel);
// The channels in use on the chip's channel grid: inside the Tx and Rx counts and not disabled.
std::array<bool, kLiveChannels> ActiveChannels(const TChannelGridCells& Grid);
// The stream options (kStr... bits) that carry every value the columns log.
uint16_t LogStreamOptions(const TLogColumns& Columns);

// What the window needs from the main window.
struct TLogFormLinks {
  TFrameStream& Frames;                 // the session's decoded frames
  TVrlListBox& MessageBox;              // the main window's message list
  IPrompt& Prompt;
  IWindowServices& Services;            // the save dialog
  const TStreamLayout& Stream;          // what the stream holds (its active flags)
  const TChannelGridCells& Grid;        // the settings window's channel grid
  std::function<bool()> ALPEnabled;     // the ALP channel is enabled on the settings window
  // Ticks the given stream options (kStr... bits) on the settings window and applies them to the
  // running stream.
  std::function<void(uint16_t Options)> EnableStreamOptions;
};

class TLogForm {
public:
  explicit TLogForm(TLogFormLinks Links, TWallClock Clock = LocalWallTime);
  TLogForm(const TLogForm&) = delete;
  TLogForm& operator=(const TLogForm&) = delete;

  TControlStates Controls;
  TDataLogger Logger;

  std::function<void()> BringToFront;

  // ---- Event handlers ----
  void TxCheckClick(int Tx);  // Tx0Check ... Tx14Check
  void RxCheckClick(int Rx);  // Rx0Check ... Rx9Check
  void AllCheckClick();
  void CountsCheckClick();
  void LTACheckClick();
  void DeltaCheckClick();
  void SelectAcChButtonClick();
  void LogDataButtonClick();

  // ---- The logger ----
  bool StartLogFile();
  void StopLogFile();
  bool DoLog() const { return Logger.DoLog(); }
  const std::string& FLogFileName() const { return FFileName; }

  // What the controls choose, and the stream options (kStr... bits) they need but the stream lacks.
  TLogColumns Columns() const;
  uint16_t MissingStreamOptions() const;

  // ---- The application-state file ----
  void ReadChoices(const TIniFile& Ini);
  void WriteChoices(TIniFile& Ini) const;

private:
  void CheckTxRow(int Tx);
  void UncheckTxRow(int Tx);
  void CheckRxColumn(int Rx);
  void UncheckRxColumn(int Rx);
  void EnableLogOptions();
  void DisableLogOptions();
  void SetLogOptionsEnabled(bool Enabled);
  void LogWriteFailed(const std::string& Error);
  bool Checked(const std::string& Name) const;

  TLogFormLinks FLinks;
  std::string FFileName;
};
