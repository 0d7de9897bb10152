/*
 * Turns the status fields of one decoded frame into captions, enable states and colours of named
 * controls, then looks up the two gesture event bytes in a table set chosen by firmware variant.
 * ProcessDecodedFrame picks the table set. ProcessStatus writes every status control in a fixed
 * order, and ShowGestures resolves each event byte against the relative movement of the same
 * frame. Three QTimers, restarted by frames and stopped by their own handlers, turn short-lived
 * indications back off. Captions are built in stack buffers and written through the Set helpers,
 * which all go through Controls.Update.
 */
#include "liveview/FrameProcessing.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

#include "common/MainControls.h"
#include "common/Virelo.h"
#include "chip/StreamLayout.h"

namespace {

// ---- Colours ----

constexpr TRGB kButtonFace{240, 240, 240};
constexpr TRGB kWindowColor{255, 255, 255};
constexpr TRGB kRed{255, 0, 0};
constexpr TRGB kBlue{0, 0, 255};
constexpr TRGB kNavy{0, 0, 128};
constexpr TRGB kSkyBlue{166, 202, 240};

// ---- Control names, built once so that a frame allocates none ----

const std::string kModePanel = MainCtl::ModePanel;
const std::string kCycleLengthLabel = MainCtl::CycleLengthLabel;
const std::string kRRMissedLabel = MainCtl::RRMissedLabel;
const std::string kMaxTouchLocationLabel = MainCtl::MaxTouchLocationLabel;
const std::string kNoOfFingersLabel = MainCtl::NoOfFingersLabel;
const std::string kAckResetButton = MainCtl::AckResetButton;
const std::string kRedoATIBtn = MainCtl::RedoATIBtn;
const std::string kReseedBtn = MainCtl::ReseedBtn;
const std::string kReATILabel = MainCtl::ReATILabel;
const std::string kATIErrorLabel = MainCtl::ATIErrorLabel;
const std::string kReATILabelLP = MainCtl::ReATILabelLP;
const std::string kATIErrorLabelLP = MainCtl::ATIErrorLabelLP;
const std::string kGlobalSnapLabel = MainCtl::GlobalSnapLabel;
const std::string kPalmRejectLabel = MainCtl::PalmRejectLabel;
const std::string kTooManyFingersLabel = MainCtl::TooManyFingersLabel;
const std::string kMovementDetectLabel = MainCtl::MovementDetectLabel;
const std::string kSwitchInputLabel = MainCtl::SwitchInputLabel;
const std::string kRelX1Edit = MainCtl::RelX1Edit;
const std::string kRelY1Edit = MainCtl::RelY1Edit;
const std::string kALPCs0Edit = MainCtl::ALPCs0Edit;
const std::string kALPLTAs0Edit = MainCtl::ALPLTAs0Edit;
const std::string kGestureLabel = MainCtl::GestureLabel;
const std::string kGestureLabelTop = MainCtl::GestureLabelTop;
const std::string kGestureLabelBot = MainCtl::GestureLabelBot;

// Caption of the gesture label when no gesture is shown, both at creation and when the gesture
// timer expires.
constexpr std::string_view kNoGesture = "None";

// ---- Status bits ----

constexpr uint8_t kModeMask = 0x07;
constexpr int kTrackpadATIErrorBit = 3;
constexpr int kTrackpadReATIBit = 4;
constexpr int kALPATIErrorBit = 5;
constexpr int kALPReATIBit = 6;
constexpr int kResetBit = 7;

// Bit indexes into InfoByte1, read by ShowFlags, ShowReportRate and ShowSnap.
constexpr int kMovementBit = 0;
constexpr int kPalmRejectBit = 1;
constexpr int kTooManyFingersBit = 2;
constexpr int kReportRateMissedBit = 3;
constexpr int kSnapToggledBit = 4;
constexpr int kSwitchInputBit = 5;

// Bit of ALPProxBits that colours the ALP count edit sky blue.
constexpr int kALPProxBit = 0;
// The MaxTouchLocation value meaning no location, shown as "Col- / Row-".
constexpr uint8_t kNoMaxTouchLocation = 0xFF;

// Takes the index as int so the named bit constants can be passed without casts at each call.
bool Bit(uint8_t Value, int Index) { return BitIsSet(Value, static_cast<uint8_t>(Index)); }

// Caption and colours that ShowMode writes to the mode panel for one power mode.
struct TModeLook {
  std::string_view Caption;
  TRGB Background;
  TRGB Font;
};

// Power modes 0 to 4 of InfoByte0; 5 to 7 leave the panel as it is.
constexpr std::array<TModeLook, 5> kModes{{
    {"Active Mode", kRed, kButtonFace},
    {"Idle-Touch Mode", {255, 64, 64}, kButtonFace},
    {"Idle Mode", kButtonFace, kBlue},
    {"LP1 Mode", {0, 191, 0}, {168, 255, 255}},
    {"LP2 Mode", {0, 128, 0}, {128, 255, 255}},
}};

// A caption put together in a fixed buffer.
class TCaptionText {
public:
  // Copies as much of Text as still fits and silently drops the rest, so a caption never exceeds
  // 96 characters; e.g. with 90 characters used, only 6 of a 10-character text are kept.
  TCaptionText& operator<<(std::string_view Text) {
    const size_t Count = std::min(Text.size(), sizeof FText - FLength);
    std::copy_n(Text.data(), Count, FText + FLength);
    FLength += Count;
    return *this;
  }
  template <typename T>
    requires std::is_arithmetic_v<T>
  TCaptionText& operator<<(T Number) {
    // Formats straight into the free space with std::to_chars, without locale or allocation, and
    // takes the returned end as the new length; e.g. "Total Co-ordinates = " (21 characters)
    // followed by 3 gives length 22.
    FLength = static_cast<size_t>(std::to_chars(FText + FLength, FText + sizeof FText, Number).ptr - FText);
    return *this;
  }
  // The view points into FText, so it must be used before this TCaptionText goes out of scope.
  std::string_view View() const { return {FText, FLength}; }

private:
  char FText[96];
  size_t FLength = 0;
};

// ---- Gesture tables ----

using enum TGesture;
using enum TGestureRule;
using enum TGestureValue;

// Standard firmware, event byte 0: each single-bit value maps to one fixed gesture; any other
// value, including a combination of bits, finds no entry and shows nothing.
constexpr TGestureEntry kStandardEvents0[] = {
    {1, Fixed, SingleTap, Unchanged},   {2, Fixed, PressAndHold, Unchanged}, {4, Fixed, SwipeXMinus, Unchanged},
    {8, Fixed, SwipeXPlus, Unchanged},  {16, Fixed, SwipeYPlus, Unchanged},  {32, Fixed, SwipeYMinus, Unchanged},
};
// Standard byte 1: value 2 becomes vertical or horizontal scroll depending on the movement, and
// value 4 becomes zoom in or out by the sign of RelXPos.
constexpr TGestureEntry kStandardEvents1[] = {
    {1, Fixed, TwoFingerTap, Unchanged},
    {2, Scroll, VerticalScroll, Unchanged},
    {4, Zoom, ZoomIn, Unchanged},
};
// Vandor byte 0 also lists combined values as entries of their own, e.g. 6 = 2 + 4 reads as Hold
// Scroll X-, because lookup compares for equality; the last column picks what goes under the
// gesture text.
constexpr TGestureEntry kVandorEvents0[] = {
    {1, Fixed, SingleTap, TouchPoint0},     {2, Fixed, PressAndHold, Empty},        {4, Fixed, SwipeXMinus, Empty},
    {8, Fixed, SwipeXPlus, Empty},          {16, Fixed, SwipeYPlus, Empty},         {32, Fixed, SwipeYMinus, Empty},
    {6, Fixed, HoldScrollXMinus, RelX},     {10, Fixed, HoldScrollXPlus, RelX},     {18, Fixed, HoldScrollYPlus, RelY},
    {34, Fixed, HoldScrollYMinus, RelY},
};
// Vandor byte 1: value 2 is zoom rather than scroll, and each scroll needs movement along its own
// axis.
constexpr TGestureEntry kVandorEvents1[] = {
    {1, Fixed, TwoFingerTap, Unchanged},
    {2, Zoom, ZoomIn, Unchanged},
    {4, VerticalIfMoved, VerticalScroll, Unchanged},
    {8, HorizontalIfMoved, HorizontalScroll, Unchanged},
};

}  // namespace

// ---- Gestures ----

std::string_view GestureText(TGesture Gesture) {
  switch (Gesture) {
    case SingleTap: return "Single Tap";
    case PressAndHold: return "Press and Hold";
    case SwipeXMinus: return "Swipe X-";
    case SwipeXPlus: return "Swipe X+";
    case SwipeYPlus: return "Swipe Y+";
    case SwipeYMinus: return "Swipe Y-";
    case TwoFingerTap: return "2 Finger Tap";
    case VerticalScroll: return "Vertical Scroll";
    case HorizontalScroll: return "Horizontal Scroll";
    case ZoomIn: return "Zoom In";
    case ZoomOut: return "Zoom Out";
    case HoldScrollXMinus: return "Hold Scroll X-";
    case HoldScrollXPlus: return "Hold Scroll X+";
    case HoldScrollYPlus: return "Hold Scroll Y+";
    case HoldScrollYMinus: return "Hold Scroll Y-";
  }
  // Reached only for a value outside the enumerators; the empty view then blanks whatever caption
  // it is written to.
  return {};
}

const TGestureTables& StandardGestureTables() {
  // Built on the first call and shared afterwards; the spans refer to the namespace-scope arrays,
  // which live for the whole program.
  static const TGestureTables Tables{kStandardEvents0, kStandardEvents1};
  return Tables;
}

const TGestureTables& VandorGestureTables() {
  static const TGestureTables Tables{kVandorEvents0, kVandorEvents1};
  return Tables;
}

const TGestureEntry* FindGestureEntry(std::span<const TGestureEntry> Table, uint8_t Value) {
  // Linear search for the first equal value; no table holds a value twice, and none has more than
  // ten entries.
  const auto It = std::find_if(Table.begin(), Table.end(), [Value](const TGestureEntry& E) { return E.Value == Value; });
  return It == Table.end() ? nullptr : &*It;
}

// Example: a Scroll entry with RelYPos 0 and RelXPos -3 gives HorizontalScroll. A Zoom entry with
// RelXPos 0 gives none, so nothing is shown and the gesture timer is not restarted.
std::optional<TGesture> ResolveGesture(const TGestureEntry& Entry, int16_t RelXPos, int16_t RelYPos) {
  switch (Entry.Rule) {
    case Fixed:
      return Entry.Gesture;
    case Scroll:
      if (RelYPos != 0) return VerticalScroll;
      if (RelXPos != 0) return HorizontalScroll;
      return std::nullopt;
    case Zoom:
      if (RelXPos > 0) return ZoomIn;
      if (RelXPos < 0) return ZoomOut;
      return std::nullopt;
    case VerticalIfMoved:
      return RelYPos != 0 ? std::optional(VerticalScroll) : std::nullopt;
    case HorizontalIfMoved:
      return RelXPos != 0 ? std::optional(HorizontalScroll) : std::nullopt;
  }
  // Reached only for a rule value outside the enumerators.
  return std::nullopt;
}

// ---- Frame processing ----

TFrameProcessing::TFrameProcessing(const TFrameProcessingLinks& Links) : FLinks(Links) {
  // Intervals are set before any start(). The handlers stop their own timer, so each timer acts as
  // a restartable one-shot.
  EventTimer.setInterval(kEventTimerInterval);
  ReATIOccurredTimer.setInterval(kReATIOccurredTimerInterval);
  GestureTimer.setInterval(kGestureTimerInterval);
  QObject::connect(&EventTimer, &QTimer::timeout, [this] { EventTimerTimer(); });
  QObject::connect(&ReATIOccurredTimer, &QTimer::timeout, [this] { ReATIOccurredTimerTimer(); });
  QObject::connect(&GestureTimer, &QTimer::timeout, [this] { GestureTimerTimer(); });
  CreateStatusControls();
}

// Captions as created; the indications are off until a frame lights them, and the command
// buttons wait for the stream.
void TFrameProcessing::CreateStatusControls() {
  const std::pair<const std::string*, std::string_view> Captions[] = {
      {&kAckResetButton, "Ack Reset"},         {&kRedoATIBtn, "Redo ATI"},
      {&kReseedBtn, "Reseed"},                 {&kReATILabel, "Re-ATI"},
      {&kATIErrorLabel, "ATI Error"},          {&kReATILabelLP, "Re-ATI"},
      {&kATIErrorLabelLP, "ATI Error"},        {&kGlobalSnapLabel, "Snap (Click)"},
      {&kPalmRejectLabel, "Palm Reject"},      {&kTooManyFingersLabel, "Too many fingers"},
      {&kMovementDetectLabel, "Movement detected"}, {&kSwitchInputLabel, "Switch Input"},
  };
  // Each name is looked up in Controls and given its caption. Enabled is forced false for all
  // twelve, the three command buttons included.
  for (const auto& [Name, Caption] : Captions) {
    TControlState& Control = FLinks.Controls[*Name];
    Control.Caption = Caption;
    Control.Enabled = false;
  }
  // The gesture label gets only its caption; its Enabled state stays as Controls holds it.
  FLinks.Controls[kGestureLabel].Caption = kNoGesture;
}

void TFrameProcessing::ProcessDecodedFrame() {
  // Proj_Vandor is read through a reference on every frame, so a change of firmware takes effect
  // from the next frame.
  if (FLinks.Proj_Vandor)
    ProcessFrameVandor();
  else
    ProcessFrame();
}

void TFrameProcessing::ProcessFrame() {
  ProcessStatus();
  ShowGestures(StandardGestureTables());
}

void TFrameProcessing::ProcessFrameVandor() {
  ProcessStatus();
  ShowGestures(VandorGestureTables());
}

void TFrameProcessing::ProcessStatus() {
  ShowMode();
  ShowMaxTouchLocation();
  TCaptionText Fingers;
  // Example: NoOfTouches 3 gives "Total Co-ordinates = 3".
  SetCaption(kNoOfFingersLabel, (Fingers << "Total Co-ordinates = " << FLinks.Live.NoOfTouches).View());
  ShowReportRate();
  ShowReset();
  ShowSnap();
  ShowATI();
  ShowFlags();
  ShowTouchPoints();
  ShowRelativeMovement();
  ShowALP();
  // Runs before ShowGestures, so the demo sees a released press-and-hold before it is told about
  // this frame's gestures.
  if (GestureDemo) GestureDemo->BeforeGestures(FLinks.Live, FLinks.Proj_Vandor);
}

void TFrameProcessing::ShowMode() {
  // Example: InfoByte0 0x83 gives mode 3, "LP1 Mode" on green; the reset bit set in the same byte
  // is handled by ShowReset.
  const uint8_t Mode = FLinks.Live.InfoByte0 & kModeMask;
  if (Mode >= kModes.size()) return;
  const TModeLook& Look = kModes[Mode];
  // Caption and both colours are written in a single Update call.
  FLinks.Controls.Update(kModePanel, [&](TControlState& c) {
    c.Caption.assign(Look.Caption);
    c.Color = Look.Background;
    c.FontColor = Look.Font;
  });
}

void TFrameProcessing::ShowMaxTouchLocation() {
  const uint8_t Location = FLinks.Live.MaxTouchLocation;
  TCaptionText Text;
  if (Location == kNoMaxTouchLocation)
    Text << "Max Touch @ Col- / Row-";
  else
    Text << "Max Touch @ Col" << (Location >> 4) << " / Row" << (Location & 0x0F);
  SetCaption(kMaxTouchLocationLabel, Text.View());
}

void TFrameProcessing::ShowReportRate() {
  // Example: InfoByte1 0x08 has the report-rate-missed bit set, giving the red "not achieved"
  // caption; 0x00 gives the navy "achieved" one.
  const bool Missed = Bit(FLinks.Live.InfoByte1, kReportRateMissedBit);
  FLinks.Controls.Update(kRRMissedLabel, [&](TControlState& c) {
    c.Caption.assign(Missed ? "Report rate not achieved" : "Report rate achieved");
    c.FontColor = Missed ? kRed : kNavy;
  });
  TCaptionText Rate;
  // PrevCycleTime is printed as its plain number with "ms" appended.
  SetCaption(kCycleLengthLabel, (Rate << "Current Report Rate: " << FLinks.Live.PrevCycleTime << "ms").View());
}

// The button lights when the controller shows a reset; the first frame that lights it warns of an
// unexpected reset when one had been acknowledged before and this program did not ask for it.
void TFrameProcessing::ShowReset() {
  const bool ResetShown = Bit(FLinks.Live.InfoByte0, kResetBit);
  // The button's own Enabled state records whether the previous frame showed the reset, so the
  // warning branch runs only on the change from clear to set.
  const bool ButtonEnabled = FLinks.Controls[kAckResetButton].Enabled;
  if (ResetShown && !ButtonEnabled) {
    SetEnabled(kAckResetButton, true);
    // The warning needs a previous acknowledgement and no software reset from this program.
    // Clearing AckReset makes it appear once per acknowledgement.
    if (FLinks.AckReset && !FLinks.FSWReset) {
      FLinks.Prompt.MessageDlg(std::string(kUnexpectedResetWarning), TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
      FLinks.AckReset = false;
    }
  } else if (!ResetShown && ButtonEnabled) {
    SetEnabled(kAckResetButton, false);
  }
  // The settings window's copy of the button is written on every frame, matching this one
  // whichever branch ran.
  FLinks.SettingsControls.SetEnabled(kAckResetButton, FLinks.Controls[kAckResetButton].Enabled);
}

// The label stays lit until 300 ms after the last frame with the snap bit.
void TFrameProcessing::ShowSnap() {
  if (!Bit(FLinks.Live.InfoByte1, kSnapToggledBit)) return;
  // Enables the label only when the timer is idle, that is on the first snap frame of a burst;
  // later snap frames only push the switch-off time further out.
  if (!EventTimer.isActive()) SetEnabled(kGlobalSnapLabel, true);
  // Stopping and then starting restarts the full interval from this frame.
  EventTimer.stop();
  EventTimer.start();
}

void TFrameProcessing::ShowATI() {
  // The error bits are read first with ReATI false. Within one frame, a re-ATI bit set by the
  // third call can arm the off-delay in the fourth call when the ALP re-ATI bit is clear.
  ShowATIBit(kTrackpadATIErrorBit, kATIErrorLabel, false);
  ShowATIBit(kALPATIErrorBit, kATIErrorLabelLP, false);
  ShowATIBit(kTrackpadReATIBit, kReATILabel, true);
  ShowATIBit(kALPReATIBit, kReATILabelLP, true);
}

// A lit indication goes out 500 ms after the first frame, following a re-ATI, in which one of the
// four ATI bits is clear.
void TFrameProcessing::ShowATIBit(int Index, const std::string& Label, bool ReATI) {
  // FWasReATI is shared by all four calls and with the main window. A set error bit lights its
  // label but neither arms nor cancels the off-delay.
  if (Bit(FLinks.Live.InfoByte0, Index)) {
    SetEnabled(Label, true);
    if (ReATI) FLinks.FWasReATI = true;
  } else if (FLinks.FWasReATI) {
    ReATIOccurredTimer.stop();
    ReATIOccurredTimer.start();
    FLinks.FWasReATI = false;
  }
}

void TFrameProcessing::ShowFlags() {
  const uint8_t Info = FLinks.Live.InfoByte1;
  // Each flag label follows its bit on every frame, lit or dark, with no delay.
  SetEnabled(kPalmRejectLabel, Bit(Info, kPalmRejectBit));
  SetEnabled(kTooManyFingersLabel, Bit(Info, kTooManyFingersBit));
  SetEnabled(kMovementDetectLabel, Bit(Info, kMovementBit));
  SetEnabled(kSwitchInputLabel, Bit(Info, kSwitchInputBit));
}

// Panels beyond the reported touch points are left alone.
void TFrameProcessing::ShowTouchPoints() {
  // The clamped count bounds k for the fixed-size arrays of names and touch data.
  const int Points = ClampTouchPoints(FLinks.MaxMultiTouches);
  for (int k = 0; k < Points; ++k) {
    // A point whose X equals kNoTouch gets the button-face colour, while its edits still show the
    // raw values.
    SetColor(FLinks.XYPanels[k], FLinks.Live.XPos[k] != kNoTouch ? FLinks.DrawColor[k] : kButtonFace);
    TCaptionText X, Y, Strength, Area;
    SetCaption(FLinks.XEdit[k], (X << FLinks.Live.XPos[k]).View());
    SetCaption(FLinks.YEdit[k], (Y << FLinks.Live.YPos[k]).View());
    SetCaption(FLinks.TSEdit[k], (Strength << FLinks.Live.TouchStrength[k]).View());
    SetCaption(FLinks.AreaEdit[k], (Area << FLinks.Live.Area[k]).View());
  }
}

void TFrameProcessing::ShowRelativeMovement() {
  TCaptionText X, Y;
  // Signed values, so a move in the negative direction prints as, e.g., "-12".
  SetCaption(kRelX1Edit, (X << FLinks.Live.RelXPos).View());
  SetCaption(kRelY1Edit, (Y << FLinks.Live.RelYPos).View());
}

void TFrameProcessing::ShowALP() {
  TCaptionText Count, LTA;
  FLinks.Controls.Update(kALPCs0Edit, [&](TControlState& c) {
    // Colour and count caption are written in one Update; the proximity bit picks sky blue,
    // otherwise window white.
    c.Color = Bit(FLinks.Live.ALPProxBits, kALPProxBit) ? kSkyBlue : kWindowColor;
    c.Caption.assign((Count << FLinks.Live.ALPCount).View());
  });
  // Only ALPLTAs[0] has a control here.
  SetCaption(kALPLTAs0Edit, (LTA << FLinks.Live.ALPLTAs[0]).View());
  // One edit for each ALP channel, named by ALPCSEdits.
  for (int n = 0; n < kALPChannels; ++n) {
    TCaptionText Individual;
    SetCaption(FLinks.ALPCSEdits[n], (Individual << FLinks.Live.ALPIndividualCounts[n]).View());
  }
}

// The first event byte is read first, so a text of the second one wins; the text stays until
// 1000 ms after the last frame that showed one.
void TFrameProcessing::ShowGestures(const TGestureTables& Tables) {
  // With gesture streaming off, the labels and the gesture timer are left as they are.
  if (!FLinks.GesturesActive) return;
  const bool Shown0 = ShowGesture(FindGestureEntry(Tables.Events0, FLinks.Live.GestureEvents0));
  // Both bytes are always read, so the demo can receive two GestureShown calls in one frame.
  const bool Shown1 = ShowGesture(FindGestureEntry(Tables.Events1, FLinks.Live.GestureEvents1));
  // The timer restarts only when a gesture was resolved; an unknown value, or a movement rule
  // without movement, lets it run out.
  if (Shown0 || Shown1) {
    GestureTimer.stop();
    GestureTimer.start();
  }
}

bool TFrameProcessing::ShowGesture(const TGestureEntry* Entry) {
  if (!Entry) return false;
  const std::optional<TGesture> Gesture = ResolveGesture(*Entry, FLinks.Live.RelXPos, FLinks.Live.RelYPos);
  if (!Gesture) return false;
  // The main and top labels get the same text.
  SetCaption(kGestureLabel, GestureText(*Gesture));
  SetCaption(kGestureLabelTop, GestureText(*Gesture));
  // The entry's Shown field, not the resolved gesture, picks the bottom text.
  ShowGestureValue(Entry->Shown);
  if (GestureDemo) GestureDemo->GestureShown(*Gesture, FLinks.Live);
  return true;
}

void TFrameProcessing::ShowGestureValue(TGestureValue Shown) {
  TCaptionText Text;
  switch (Shown) {
    // Unchanged returns before writing, so the bottom label keeps what an earlier gesture put
    // there until the timer clears it.
    case Unchanged: return;
    case Empty: break;
    // Example: touch point 0 at X 512, Y 300 gives "(512,300)"; Empty writes an empty caption.
    case TouchPoint0: Text << "(" << FLinks.Live.XPos[0] << "," << FLinks.Live.YPos[0] << ")"; break;
    case RelX: Text << FLinks.Live.RelXPos; break;
    case RelY: Text << FLinks.Live.RelYPos; break;
  }
  SetCaption(kGestureLabelBot, Text.View());
}

// ---- Timers ----

void TFrameProcessing::EventTimerTimer() {
  // QTimer repeats by default, so the handler stops it to fire once per burst.
  EventTimer.stop();
  SetEnabled(kGlobalSnapLabel, false);
}

void TFrameProcessing::ReATIOccurredTimerTimer() {
  // All four ATI labels go out together, whichever bit lit them.
  for (const std::string* Label : {&kReATILabel, &kReATILabelLP, &kATIErrorLabel, &kATIErrorLabelLP})
    SetEnabled(*Label, false);
  ReATIOccurredTimer.stop();
}

void TFrameProcessing::GestureTimerTimer() {
  GestureTimer.stop();
  // The main label returns to the no-gesture text while the top and bottom labels go blank; the
  // demo is told last.
  SetCaption(kGestureLabel, kNoGesture);
  SetCaption(kGestureLabelTop, {});
  SetCaption(kGestureLabelBot, {});
  if (GestureDemo) GestureDemo->GestureTimerExpired();
}

// ---- Buttons ----

bool TFrameProcessing::AckResetButtonClick() { return RunCommand(kAckResetCommand); }
bool TFrameProcessing::RedoATIBtnClick() { return RunCommand(kRedoATICommand); }
bool TFrameProcessing::ReseedBtnClick() { return RunCommand(kReseedCommand); }

bool TFrameProcessing::RunCommand(const TSysControlCommand& Command) {
  // While an automatic firmware update runs, the command is refused without calling the handler.
  if (FLinks.SessionState == TSessionState::Updating) return false;
  return SysControlCommand(Command);
}

// ---- Control updates ----

void TFrameProcessing::SetCaption(const std::string& Name, std::string_view Text) {
  // The lambda captures the view, not a copy of the text, so the caller's buffer must stay alive
  // for the whole Update call.
  FLinks.Controls.Update(Name, [Text](TControlState& c) { c.Caption.assign(Text); });
}

void TFrameProcessing::SetEnabled(const std::string& Name, bool Enabled) {
  FLinks.Controls.Update(Name, [Enabled](TControlState& c) { c.Enabled = Enabled; });
}

void TFrameProcessing::SetColor(const std::string& Name, const TRGB& Color) {
  FLinks.Controls.Update(Name, [&Color](TControlState& c) { c.Color = Color; });
}
