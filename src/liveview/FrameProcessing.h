#pragma once
// Frame processing: after every decoded frame the main window turns the status part of TLiveData
// into its status controls: power mode, report rate, strongest touch, number of touches, reset
// and ATI indications, flag labels, the touch-point panels, relative movement, the ALP panel and
// the recognised gesture. Three timers hold short-lived indications: the snap label, the ATI
// labels and the gesture text.
//
// Two variants read the gesture bytes differently: ProcessFrame for the standard firmware and
// ProcessFrameVandor for the Vandor customer firmware. Everything else is the same.
//
// The controls are entries of the main window's TControlStates; processing sets every caption
// each frame, changed or not. It allocates nothing itself once the captions have grown to size;
// restarting one of its Qt timers registers the timer with the event loop afresh.

#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/ControlStates.h"
#include "common/Prompt.h"
#include "common/Required.h"
#include "chip/LiveData.h"
#include "session/SessionHost.h"

// ---- Gestures ----

enum class TGesture : uint8_t {
  SingleTap,
  PressAndHold,
  SwipeXMinus,
  SwipeXPlus,
  SwipeYPlus,
  SwipeYMinus,
  TwoFingerTap,
  VerticalScroll,
  HorizontalScroll,
  ZoomIn,
  ZoomOut,
  HoldScrollXMinus,  // Vandor firmware only
  HoldScrollXPlus,
  HoldScrollYPlus,
  HoldScrollYMinus,
};

// The text shown for a gesture ("Single Tap", "Zoom In", ...).
std::string_view GestureText(TGesture Gesture);

// How an event value becomes a gesture; some depend on the relative movement of the frame.
enum class TGestureRule : uint8_t {
  Fixed,             // always Gesture
  Scroll,            // vertical when RelYPos != 0, else horizontal when RelXPos != 0, else none
  Zoom,              // zoom in when RelXPos > 0, zoom out when RelXPos < 0, else none
  VerticalIfMoved,   // vertical scroll when RelYPos != 0, else none
  HorizontalIfMoved, // horizontal scroll when RelXPos != 0, else none
};

// What the Vandor variant writes under the gesture text (GestureLabelBot).
enum class TGestureValue : uint8_t {
  Unchanged,
  Empty,
  TouchPoint0,  // "(X,Y)" of touch point 0
  RelX,         // RelXPos
  RelY,         // RelYPos
};

struct TGestureEntry {
  uint8_t Value;  // the event byte, compared for equality
  TGestureRule Rule;
  TGesture Gesture;  // for TGestureRule::Fixed
  TGestureValue Shown;
};

// The two event-byte tables of one firmware variant.
struct TGestureTables {
  std::span<const TGestureEntry> Events0;  // GestureEvents0: single-finger gestures
  std::span<const TGestureEntry> Events1;  // GestureEvents1: multi-finger gestures
};

const TGestureTables& StandardGestureTables();
const TGestureTables& VandorGestureTables();

// The table entry for an event value, null when the value is not in the table.
const TGestureEntry* FindGestureEntry(std::span<const TGestureEntry> Table, uint8_t Value);
// The gesture of an entry in a frame with the given relative movement; none when its rule asks
// for movement the frame does not have.
std::optional<TGesture> ResolveGesture(const TGestureEntry& Entry, int16_t RelXPos, int16_t RelYPos);

// ---- System-control commands of the main window's buttons ----

// One command bit of the SysControl group.
struct TSysControlCommand {
  int Entry;
  int Bit;
  friend bool operator==(const TSysControlCommand&, const TSysControlCommand&) = default;
};

inline constexpr TSysControlCommand kReseedCommand{0, 3};
inline constexpr TSysControlCommand kRedoATICommand{0, 5};
inline constexpr TSysControlCommand kAckResetCommand{0, 7};

// The settings window's handler of a command: it sets the bit in its current SysControl copy and
// runs the system-control write without taking the mode; true when the write succeeded.

// ---- The gesture demo's part ----

// What the gesture demo does with the frames and gestures processing reads. The demo decides
// itself whether it is running.
class IGestureDemoReactions {
public:
  virtual ~IGestureDemoReactions() = default;
  // Once per frame, before the gestures are read: a press-and-hold whose bit has gone is released
  // (and, with the Vandor firmware, the damping follows the first finger landing or the last one
  // lifting).
  virtual void BeforeGestures(const TLiveData& Live, bool Vandor) = 0;
  // A recognised gesture; called for each event byte that shows one.
  virtual void GestureShown(TGesture Gesture, const TLiveData& Live) = 0;
  // The gesture timer expired.
  virtual void GestureTimerExpired() = 0;
};

// ---- Frame processing ----

inline constexpr int kEventTimerInterval = 300;
inline constexpr int kReATIOccurredTimerInterval = 500;
inline constexpr int kGestureTimerInterval = 1000;

inline constexpr std::string_view kUnexpectedResetWarning =
    "An unexpected reset has occurred.\n\n"
    "To synchronize the GUI with the connected device again, please update the GUI with the device "
    "settings by clicking on the 'Update all settings from chip' button in the settings window.";

// The main-window state processing reads and writes. The main window owns all of it and hands
// out references, so that processing, the settings transfer and the firmware check share the
// same values.
struct TFrameProcessingLinks {
  TLiveData& Live;
  TControlStates& Controls;          // the main window's controls
  TControlStates& SettingsControls;  // the settings window's: its "AckResetButton" follows ours
  IPrompt& Prompt;                   // the unexpected-reset warning
  const std::array<TRGB, kLivePoints>& DrawColor;
  // Control names of the touch-point panels (points 1 to 5) and of the individual ALP counts.
  const std::array<std::string, kLivePoints>& XEdit;
  const std::array<std::string, kLivePoints>& YEdit;
  const std::array<std::string, kLivePoints>& TSEdit;
  const std::array<std::string, kLivePoints>& AreaEdit;
  const std::array<std::string, kLivePoints>& XYPanels;
  const std::array<std::string, kALPChannels>& ALPCSEdits;
  const int& MaxMultiTouches;  // touch points the controller reports (held to 0 to 5 here)
  const bool& Proj_Vandor;     // the Vandor customer firmware is connected
  const bool& GesturesActive;  // gestures are streamed
  const bool& FSWReset;        // a software reset of this program is in progress
  const TSessionState& SessionState;  // Updating: an automatic firmware update is running
  bool& AckReset;              // a reset was acknowledged: arms the unexpected-reset warning
  bool& FWasReATI;             // an ATI indication waits for its off-delay
};

class TFrameProcessing {
public:
  // Creates the status controls it drives (captions, indications off) and the timers.
  explicit TFrameProcessing(const TFrameProcessingLinks& Links);
  TFrameProcessing(const TFrameProcessing&) = delete;
  TFrameProcessing& operator=(const TFrameProcessing&) = delete;

  // Per decoded frame: ProcessFrameVandor when Proj_Vandor is set, else ProcessFrame.
  void ProcessDecodedFrame();
  void ProcessFrame();
  void ProcessFrameVandor();

  // Timer handlers.
  void EventTimerTimer();          // the snap label goes out
  void ReATIOccurredTimerTimer();  // the four ATI labels go out
  void GestureTimerTimer();        // the gesture text returns to "None"

  // The main window's "Ack Reset", "Redo ATI" and "Reseed" buttons: unless an automatic firmware
  // update is running, the settings window's handler runs the command. True when it ran and the
  // write succeeded.
  bool AckResetButtonClick();
  bool RedoATIBtnClick();
  bool ReseedBtnClick();

  // Created disabled; their timeouts run the handlers above.
  QTimer EventTimer;
  QTimer ReATIOccurredTimer;
  QTimer GestureTimer;

  // The settings window's command handler.
  TRequired<bool(const TSysControlCommand& Command)> SysControlCommand{"Frame processing SysControlCommand"};
  IGestureDemoReactions* GestureDemo = nullptr;

private:
  void CreateStatusControls();
  void ProcessStatus();
  void ShowGestures(const TGestureTables& Tables);
  void ShowMode();
  void ShowMaxTouchLocation();
  void ShowReportRate();
  void ShowReset();
  void ShowSnap();
  void ShowATI();
  void ShowATIBit(int Index, const std::string& Label, bool ReATI);
  void ShowFlags();
  void ShowTouchPoints();
  void ShowRelativeMovement();
  void ShowALP();
  bool ShowGesture(const TGestureEntry* Entry);
  void ShowGestureValue(TGestureValue Shown);
  bool RunCommand(const TSysControlCommand& Command);

  void SetCaption(const std::string& Name, std::string_view Text);
  void SetEnabled(const std::string& Name, bool Enabled);
  void SetColor(const std::string& Name, const TRGB& Color);

  TFrameProcessingLinks FLinks;
};
