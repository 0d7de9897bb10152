/*
 * Drives TFrameProcessing frame by frame and checks what it writes to the control tables, the
 * prompt and its three timers. The fixture owns every object the processor is linked to, builds P
 * last from them, and each test then changes Live or the flags and calls Frame, which writes the
 * two info bytes and runs ProcessDecodedFrame once. Timer slots are called directly instead of
 * waiting for the QTimers, so timing is deterministic. Button clicks go through the replaceable
 * SysControlCommand callback, and TDemoLog records, in order, what the processor tells the gesture
 * demo.
 */
#include "common/TestApplication.h"
#include "liveview/FrameProcessing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Expected colours. kButtonFace is both the panel colour of an untouched point and a mode-panel
// colour, so one constant checks both.
constexpr TRGB kButtonFace{240, 240, 240};
constexpr TRGB kSilver{192, 192, 192};
constexpr TRGB kWhite{255, 255, 255};
constexpr TRGB kSkyBlue{166, 202, 240};
constexpr TRGB kRed{255, 0, 0};
constexpr TRGB kNavy{0, 0, 128};

// Expected draw colours. The fixture copies them into DrawColor, so a test can change that copy
// and still compare against these originals.
const std::array<TRGB, kLivePoints> kDrawColor{
    TRGB{0, 193, 0}, TRGB{2, 116, 230}, TRGB{255, 0, 128}, TRGB{192, 192, 192}, TRGB{128, 0, 255}};

template <size_t N>
std::array<std::string, N> Numbered(const char* Pattern, int First) {
  std::array<std::string, N> Names;
  for (size_t i = 0; i < N; ++i) {
    char Text[32];
    std::snprintf(Text, sizeof Text, Pattern, First + static_cast<int>(i));
    Names[i] = Text;
  }
  return Names;
}

// Stands in for the message dialog. It keeps every message in Shown and always answers mrOk, so
// tests can count warnings and read their text, type and buttons.
class TRecordingPrompt : public IPrompt {
public:
  struct TShown {
    std::string Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
  };
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override {
    Shown.push_back({Text, Type, Buttons});
    return TModalResult::mrOk;
  }
  std::vector<TShown> Shown;
};

// Records what the gesture demo is told, in order.
class TDemoLog : public IGestureDemoReactions {
public:
  void BeforeGestures(const TLiveData&, bool Vandor) override {
    Calls.push_back(Vandor ? "before vandor" : "before standard");
  }
  void GestureShown(TGesture Gesture, const TLiveData&) override { Calls.push_back(std::string(GestureText(Gesture))); }
  void GestureTimerExpired() override { Calls.push_back("expired"); }
  std::vector<std::string> Calls;
};

class FrameProcessing : public testing::Test {
protected:
  static void SetUpTestSuite() {
    // QTimer needs an application object; other suites of this program may have made one.
    EnsureCoreApplication();
  }

  // Looks up a control and records a test failure naming it when it is absent. It then returns a
  // shared default-constructed state, so the test goes on instead of dereferencing null.
  const TControlState& Control(const std::string& Name) const {
    const TControlState* c = Controls.Find(Name);
    EXPECT_NE(c, nullptr) << Name;
    static const TControlState Missing;
    return c ? *c : Missing;
  }
  const std::string& Caption(const std::string& Name) const { return Control(Name).Caption; }
  bool Enabled(const std::string& Name) const { return Control(Name).Enabled; }

  // Processes one frame with the given status bytes.
  void Frame(uint8_t InfoByte0, uint8_t InfoByte1 = 0) {
    // Both bytes are stored before processing because ProcessDecodedFrame reads them from Live.
    // InfoByte1 defaults to 0, which clears every flag bit.
    Live.InfoByte0 = InfoByte0;
    Live.InfoByte1 = InfoByte1;
    P.ProcessDecodedFrame();
  }

  // Everything P is linked to is declared before P. Members are built in declaration order, so P's
  // constructor sees them already constructed.
  TLiveData Live;
  TControlStates Controls;
  TControlStates SettingsControls;
  TRecordingPrompt Prompt;
  std::array<TRGB, kLivePoints> DrawColor = kDrawColor;
  std::array<std::string, kLivePoints> XEdit = Numbered<kLivePoints>("x%dEdit", 1);
  std::array<std::string, kLivePoints> YEdit = Numbered<kLivePoints>("y%dEdit", 1);
  std::array<std::string, kLivePoints> TSEdit = Numbered<kLivePoints>("ts%dEdit", 1);
  std::array<std::string, kLivePoints> AreaEdit = Numbered<kLivePoints>("Area%dEdit", 1);
  std::array<std::string, kLivePoints> XYPanels = Numbered<kLivePoints>("XY%dPanel", 1);
  std::array<std::string, kALPChannels> ALPCSEdits = Numbered<kALPChannels>("ALPCount%dEdit", 0);
  // Tests change these fields after P is built and expect the next frame to see the change. They
  // also read back values P writes, such as AckReset and FWasReATI.
  int MaxMultiTouches = 5;
  bool Proj_Vandor = false;
  bool GesturesActive = true;
  bool FSWReset = false;
  TSessionState State = TSessionState::Running;
  bool AckReset = false;
  bool FWasReATI = false;
  // Designated initializers must follow the declaration order of the links struct, so a new link
  // goes in its declared place.
  TFrameProcessing P{{.Live = Live,
                      .Controls = Controls,
                      .SettingsControls = SettingsControls,
                      .Prompt = Prompt,
                      .DrawColor = DrawColor,
                      .XEdit = XEdit,
                      .YEdit = YEdit,
                      .TSEdit = TSEdit,
                      .AreaEdit = AreaEdit,
                      .XYPanels = XYPanels,
                      .ALPCSEdits = ALPCSEdits,
                      .MaxMultiTouches = MaxMultiTouches,
                      .Proj_Vandor = Proj_Vandor,
                      .GesturesActive = GesturesActive,
                      .FSWReset = FSWReset,
                      .SessionState = State,
                      .AckReset = AckReset,
                      .FWasReATI = FWasReATI}};
};

// ---- Creation ----

TEST_F(FrameProcessing, TimersAreCreatedStoppedWithTheirIntervals) {
  // QTimer intervals are in milliseconds. None of the timers starts until a frame or a click needs
  // it.
  EXPECT_FALSE(P.EventTimer.isActive());
  EXPECT_FALSE(P.ReATIOccurredTimer.isActive());
  EXPECT_FALSE(P.GestureTimer.isActive());
  EXPECT_EQ(P.EventTimer.interval(), 300);
  EXPECT_EQ(P.ReATIOccurredTimer.interval(), 500);
  EXPECT_EQ(P.GestureTimer.interval(), 1000);
}

TEST_F(FrameProcessing, StatusControlsAreCreatedWithTheirCaptionsAndOff) {
  // Every status control must exist with its caption and start disabled. GestureLabel is only
  // checked for its idle text.
  const std::pair<const char*, const char*> Created[] = {
      {"AckResetButton", "Ack Reset"},      {"RedoATIBtn", "Redo ATI"},           {"ReseedBtn", "Reseed"},
      {"ReATILabel", "Re-ATI"},             {"ATIErrorLabel", "ATI Error"},       {"ReATILabelLP", "Re-ATI"},
      {"ATIErrorLabelLP", "ATI Error"},     {"GlobalSnapLabel", "Snap (Click)"},  {"PalmRejectLabel", "Palm Reject"},
      {"TooManyFingersLabel", "Too many fingers"}, {"MovementDetectLabel", "Movement detected"},
      {"SwitchInputLabel", "Switch Input"},
  };
  for (const auto& [Name, Text] : Created) {
    EXPECT_EQ(Caption(Name), Text) << Name;
    EXPECT_FALSE(Enabled(Name)) << Name;
  }
  EXPECT_EQ(Caption("GestureLabel"), "None");
}

// ---- Mode, report rate, counts ----

struct TModeCase {
  uint8_t InfoByte0;
  const char* Caption;
  TRGB Background;
  TRGB Font;
};

TEST_F(FrameProcessing, PowerModeSetsPanelCaptionAndColours) {
  // The power mode comes from the low three bits of InfoByte0. 0xFB is 1111 1011, whose low bits
  // 011 give mode 3, the same as 0x03.
  const TModeCase Cases[] = {
      {0x00, "Active Mode", kRed, kButtonFace},
      {0x01, "Idle-Touch Mode", {255, 64, 64}, kButtonFace},
      {0x02, "Idle Mode", kButtonFace, {0, 0, 255}},
      {0x03, "LP1 Mode", {0, 191, 0}, {168, 255, 255}},
      {0x04, "LP2 Mode", {0, 128, 0}, {128, 255, 255}},
      {0xFB, "LP1 Mode", {0, 191, 0}, {168, 255, 255}},  // only bits 0-2 count
  };
  for (const TModeCase& c : Cases) {
    Frame(c.InfoByte0);
    EXPECT_EQ(Caption("ModePanel"), c.Caption) << int(c.InfoByte0);
    EXPECT_EQ(Control("ModePanel").Color, c.Background) << int(c.InfoByte0);
    EXPECT_EQ(Control("ModePanel").FontColor, c.Font) << int(c.InfoByte0);
  }
}

// Mode 3 is set first so there is a known panel state, which modes 5 to 7 must then leave
// untouched.
TEST_F(FrameProcessing, PowerModesFiveToSevenLeaveThePanelAsItWas) {
  for (uint8_t Mode : {0x05, 0x06, 0x07}) {
    Frame(0x03);
    Frame(Mode);
    EXPECT_EQ(Caption("ModePanel"), "LP1 Mode") << int(Mode);
    EXPECT_EQ(Control("ModePanel").Color, (TRGB{0, 191, 0})) << int(Mode);
  }
}

TEST_F(FrameProcessing, MaxTouchLocationShowsColumnAndRowNibbles) {
  // The high nibble is the column and the low nibble the row, so 0x3A gives column 3, row 10. Only
  // 0xFF shows dashes, since 0xF0 still shows column 15.
  const std::pair<uint8_t, const char*> Cases[] = {
      {0xFF, "Max Touch @ Col- / Row-"},
      {0x00, "Max Touch @ Col0 / Row0"},
      {0x3A, "Max Touch @ Col3 / Row10"},
      {0xF0, "Max Touch @ Col15 / Row0"},
      {0x9E, "Max Touch @ Col9 / Row14"},
  };
  for (const auto& [Location, Text] : Cases) {
    Live.MaxTouchLocation = Location;
    Frame(0);
    EXPECT_EQ(Caption("MaxTouchLocationLabel"), Text);
  }
}

TEST_F(FrameProcessing, TouchCountAndReportRateTexts) {
  Live.NoOfTouches = 3;
  Live.PrevCycleTime = 255;
  // InfoByte1 bit 0x08 marks a missed report rate. 0xF7 sets every bit except 0x08, showing that
  // no other flag affects this label.
  Frame(0, 0x08);
  EXPECT_EQ(Caption("NoOfFingersLabel"), "Total Co-ordinates = 3");
  EXPECT_EQ(Caption("CycleLengthLabel"), "Current Report Rate: 255ms");
  EXPECT_EQ(Caption("RRMissedLabel"), "Report rate not achieved");
  EXPECT_EQ(Control("RRMissedLabel").FontColor, kRed);

  Live.NoOfTouches = 0;
  Live.PrevCycleTime = 8;
  Frame(0, 0xF7);  // every other flag set, report rate met
  EXPECT_EQ(Caption("NoOfFingersLabel"), "Total Co-ordinates = 0");
  EXPECT_EQ(Caption("CycleLengthLabel"), "Current Report Rate: 8ms");
  EXPECT_EQ(Caption("RRMissedLabel"), "Report rate achieved");
  EXPECT_EQ(Control("RRMissedLabel").FontColor, kNavy);
}

TEST_F(FrameProcessing, UnchangedCaptionsAreStillSetEveryFrame) {
  std::vector<std::string> Changed;
  // The subscription lives until the end of the test and records each control name written. A
  // second identical frame must give the same list, so captions are written every frame even when
  // their text is unchanged.
  const TSubscription Listening = Controls.Subscribe([&](const std::string& Name) { Changed.push_back(Name); });
  Frame(0);
  const std::vector<std::string> First = Changed;
  Changed.clear();
  Frame(0);
  EXPECT_EQ(Changed, First);
  EXPECT_NE(std::find(Changed.begin(), Changed.end(), "NoOfFingersLabel"), Changed.end());
  EXPECT_NE(std::find(Changed.begin(), Changed.end(), "ALPCount9Edit"), Changed.end());
}

// ---- Reset ----

constexpr uint8_t kResetShown = 0x80;

TEST_F(FrameProcessing, ResetAfterAnAcknowledgeWarnsOnceWhileTheBitStays) {
  AckReset = true;
  // The warning fires when the reset bit turns on while AckReset is set. It then clears AckReset,
  // so the nine later frames with the bit still set stay silent. The button is enabled in both the
  // main and the settings controls.
  for (int i = 0; i < 10; ++i) Frame(kResetShown);
  ASSERT_EQ(Prompt.Shown.size(), 1u);
  EXPECT_EQ(Prompt.Shown[0].Text,
            "An unexpected reset has occurred.\n\nTo synchronize the GUI with the connected device again, please "
            "update the GUI with the device settings by clicking on the 'Update all settings from chip' button in "
            "the settings window.");
  EXPECT_EQ(Prompt.Shown[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Prompt.Shown[0].Buttons, TMsgDlgButtons::mbOK);
  EXPECT_FALSE(AckReset);
  EXPECT_TRUE(Enabled("AckResetButton"));
  EXPECT_TRUE(SettingsControls["AckResetButton"].Enabled);
}

TEST_F(FrameProcessing, AcknowledgingWhileTheBitStillShowsDoesNotWarn) {
  // The bit is already on when AckReset is set, so there is no rising edge and no warning.
  // AckReset stays set until the clear frame.
  Frame(kResetShown);
  AckReset = true;  // "Ack Reset" was written; the controller clears the bit a few frames later
  Frame(kResetShown);
  Frame(kResetShown);
  EXPECT_TRUE(Prompt.Shown.empty());
  EXPECT_TRUE(AckReset);
  Frame(0);
  EXPECT_FALSE(Enabled("AckResetButton"));
}

TEST_F(FrameProcessing, ResetWithoutAnAcknowledgeOnlyEnablesTheButtons) {
  for (int i = 0; i < 3; ++i) Frame(kResetShown);
  EXPECT_TRUE(Prompt.Shown.empty());
  EXPECT_TRUE(Enabled("AckResetButton"));
  EXPECT_TRUE(SettingsControls["AckResetButton"].Enabled);
}

TEST_F(FrameProcessing, ResetDuringOwnSoftwareResetDoesNotWarn) {
  AckReset = true;
  // FSWReset marks a reset the software itself asked for. It suppresses the warning and keeps
  // AckReset, but the button is still enabled.
  FSWReset = true;
  Frame(kResetShown);
  EXPECT_TRUE(Prompt.Shown.empty());
  EXPECT_TRUE(AckReset);
  EXPECT_TRUE(Enabled("AckResetButton"));
}

TEST_F(FrameProcessing, ClearedResetDisablesBothButtonsAndTheNextResetWarnsAgain) {
  AckReset = true;
  Frame(kResetShown);
  // Set by hand so the clear frame can be seen switching the settings button off as well.
  SettingsControls["AckResetButton"].Enabled = true;
  Frame(0);
  EXPECT_FALSE(Enabled("AckResetButton"));
  EXPECT_FALSE(SettingsControls["AckResetButton"].Enabled);

  AckReset = true;  // acknowledged again through the system-control write
  // After the bit was clear, setting it again with AckReset set is a new rising edge, so a second
  // warning follows.
  Frame(kResetShown);
  EXPECT_EQ(Prompt.Shown.size(), 2u);
}

// ---- Snap ----

TEST_F(FrameProcessing, SnapToggleLightsTheLabelUntilTheEventTimerExpires) {
  // InfoByte1 bit 0x10 is the snap flag. It enables the label and starts EventTimer, and only
  // EventTimerTimer turns both off.
  Frame(0, 0x10);
  EXPECT_TRUE(Enabled("GlobalSnapLabel"));
  EXPECT_TRUE(P.EventTimer.isActive());

  Frame(0, 0x00);  // frames without the bit leave the label and the timer running
  EXPECT_TRUE(Enabled("GlobalSnapLabel"));
  EXPECT_TRUE(P.EventTimer.isActive());

  P.EventTimerTimer();
  EXPECT_FALSE(Enabled("GlobalSnapLabel"));
  EXPECT_FALSE(P.EventTimer.isActive());
}

TEST_F(FrameProcessing, SnapBitWhileTheTimerRunsOnlyRestartsIt) {
  Frame(0, 0x10);
  // The label is switched off by hand. A second snap bit while the timer runs must not enable it
  // again, and only keeps the timer active.
  Controls["GlobalSnapLabel"].Enabled = false;
  Frame(0, 0x10);
  EXPECT_FALSE(Enabled("GlobalSnapLabel"));
  EXPECT_TRUE(P.EventTimer.isActive());
}

// ---- ATI indications ----

TEST_F(FrameProcessing, EachATIBitLightsItsOwnLabel) {
  const std::pair<uint8_t, const char*> Cases[] = {
      {0x08, "ATIErrorLabel"}, {0x20, "ATIErrorLabelLP"}, {0x10, "ReATILabel"}, {0x40, "ReATILabelLP"}};
  for (const auto& [Bit, Label] : Cases) {
    // Clears the labels left lit by the previous case before each single-bit frame.
    P.ReATIOccurredTimerTimer();
    Frame(Bit);
    for (const auto& [OtherBit, Other] : Cases) EXPECT_EQ(Enabled(Other), Other == Label) << Label << " / " << Other;
  }
}

TEST_F(FrameProcessing, ReATIStartsTheOffDelayAtTheFirstClearBitAfterIt) {
  // 0x50 is 0x10 | 0x40. The off-delay starts only when a clear re-ATI bit follows a set one, so
  // FWasReATI stays set and the timer stays stopped.
  Frame(0x50);  // both re-ATI bits: no clear bit follows them
  EXPECT_TRUE(Enabled("ReATILabel"));
  EXPECT_TRUE(Enabled("ReATILabelLP"));
  EXPECT_TRUE(FWasReATI);
  EXPECT_FALSE(P.ReATIOccurredTimer.isActive());

  // The clear bits of this frame start the 500 ms off-delay and reset FWasReATI, but the labels
  // stay lit until the timer slot runs.
  Frame(0x00);
  EXPECT_FALSE(FWasReATI);
  EXPECT_TRUE(P.ReATIOccurredTimer.isActive());
  EXPECT_TRUE(Enabled("ReATILabel"));

  P.ReATIOccurredTimerTimer();
  EXPECT_FALSE(P.ReATIOccurredTimer.isActive());
  for (const char* Label : {"ReATILabel", "ReATILabelLP", "ATIErrorLabel", "ATIErrorLabelLP"})
    EXPECT_FALSE(Enabled(Label)) << Label;
}

TEST_F(FrameProcessing, TrackpadReATIAloneIsFollowedByTheClearALPBitInTheSameFrame) {
  // 0x40 is checked after 0x10 in the same frame and is clear here, so the delay starts at once.
  Frame(0x10);
  EXPECT_TRUE(Enabled("ReATILabel"));
  EXPECT_FALSE(FWasReATI);
  EXPECT_TRUE(P.ReATIOccurredTimer.isActive());
}

TEST_F(FrameProcessing, ATIErrorWithoutReATIStaysLitUntilAReATIHasComeAndGone) {
  // An ATI error alone never starts the off-delay, so the error label stays lit through any number
  // of clear frames.
  Frame(0x08);
  for (int i = 0; i < 5; ++i) Frame(0x00);
  EXPECT_TRUE(Enabled("ATIErrorLabel"));
  EXPECT_FALSE(P.ReATIOccurredTimer.isActive());

  Frame(0x40);  // ALP re-ATI, the last of the four bits: no clear bit after it yet
  EXPECT_FALSE(P.ReATIOccurredTimer.isActive());
  Frame(0x00);
  EXPECT_TRUE(P.ReATIOccurredTimer.isActive());
  // The timer slot clears every ATI label, including the error lit before the re-ATI.
  P.ReATIOccurredTimerTimer();
  EXPECT_FALSE(Enabled("ATIErrorLabel"));
  EXPECT_FALSE(Enabled("ReATILabelLP"));
}

// ---- Flag labels ----

TEST_F(FrameProcessing, FlagLabelsFollowTheirBits) {
  // These are InfoByte1 bits. 0x27 sets all four at once: 0x01 | 0x02 | 0x04 | 0x20.
  const std::pair<uint8_t, const char*> Flags[] = {
      {0x01, "MovementDetectLabel"}, {0x02, "PalmRejectLabel"}, {0x04, "TooManyFingersLabel"}, {0x20, "SwitchInputLabel"}};
  for (const auto& [Bit, Label] : Flags) {
    Frame(0, Bit);
    for (const auto& [OtherBit, Other] : Flags) EXPECT_EQ(Enabled(Other), Other == Label) << Label << " / " << Other;
  }
  Frame(0, 0x27);
  for (const auto& [Bit, Label] : Flags) EXPECT_TRUE(Enabled(Label)) << Label;
  Frame(0, 0x00);
  for (const auto& [Bit, Label] : Flags) EXPECT_FALSE(Enabled(Label)) << Label;
}

// ---- Touch points, relative movement ----

class TouchPanels : public FrameProcessing, public testing::WithParamInterface<int> {};

TEST_P(TouchPanels, OnlyTheReportedPanelsAreSet) {
  // Only points with an index below MaxMultiTouches are written. The others keep the silver colour
  // and the "idle" text placed here. Positions are left at their defaults, which show as 65535,
  // the no-touch value, so reported panels get kButtonFace.
  MaxMultiTouches = GetParam();
  for (int k = 0; k < kLivePoints; ++k) {
    Controls[XYPanels[k]].Color = kSilver;
    for (const std::string* Edit : {&XEdit[k], &YEdit[k], &TSEdit[k], &AreaEdit[k]}) Controls[*Edit].Caption = "idle";
    Live.TouchStrength[k] = 10 + k;
    Live.Area[k] = 20 + k;
  }
  Frame(0);
  for (int k = 0; k < kLivePoints; ++k) {
    const bool Reported = k < MaxMultiTouches;
    EXPECT_EQ(Control(XYPanels[k]).Color, Reported ? kButtonFace : kSilver) << k;
    EXPECT_EQ(Caption(XEdit[k]), Reported ? "65535" : "idle") << k;
    EXPECT_EQ(Caption(YEdit[k]), Reported ? "65535" : "idle") << k;
    EXPECT_EQ(Caption(TSEdit[k]), Reported ? std::to_string(10 + k) : "idle") << k;
    EXPECT_EQ(Caption(AreaEdit[k]), Reported ? std::to_string(20 + k) : "idle") << k;
  }
}

// Range is half-open, so this runs every count from 0 to kLivePoints inclusive.
INSTANTIATE_TEST_SUITE_P(MaxMultiTouches, TouchPanels, testing::Range(0, kLivePoints + 1));

TEST_F(FrameProcessing, TouchedPointTakesItsDrawColourAndShortestFloatTexts) {
  // Point index 1 is the control set numbered 2. Point 0 is left untouched and keeps kButtonFace.
  Live.XPos[1] = 123.0f;
  Live.YPos[1] = 456.5f;
  Live.TouchStrength[1] = 900;
  Live.Area[1] = 12;
  // X of 0 with Y of 65535 still counts as touched and takes its draw colour.
  Live.XPos[4] = 0.0f;  // 0 is a position; only 65535 means no touch
  Live.YPos[4] = 65535.0f;
  Frame(0);
  EXPECT_EQ(Control("XY1Panel").Color, kButtonFace);
  EXPECT_EQ(Control("XY2Panel").Color, kDrawColor[1]);
  // Float positions are shown in their shortest form: 123.0f gives "123" and 456.5f gives "456.5".
  EXPECT_EQ(Caption("x2Edit"), "123");
  EXPECT_EQ(Caption("y2Edit"), "456.5");
  EXPECT_EQ(Caption("ts2Edit"), "900");
  EXPECT_EQ(Caption("Area2Edit"), "12");
  EXPECT_EQ(Control("XY5Panel").Color, kDrawColor[4]);
  EXPECT_EQ(Caption("x5Edit"), "0");

  // DrawColor is read through its link on each frame, so changing the fixture's copy takes effect
  // without rebuilding P.
  DrawColor[1] = TRGB{1, 2, 3};  // a colour chosen by the user is used from the next frame
  Frame(0);
  EXPECT_EQ(Control("XY2Panel").Color, (TRGB{1, 2, 3}));
}

TEST_F(FrameProcessing, RelativeMovementIsSignedDecimal) {
  const std::pair<int16_t, const char*> Cases[] = {{0, "0"}, {-5, "-5"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& [Value, Text] : Cases) {
    Live.RelXPos = Value;
    // The negation is done in int after promotion, so -(-32768) / 2 gives 16384, which fits
    // int16_t.
    Live.RelYPos = static_cast<int16_t>(-Value / 2);
    Frame(0);
    EXPECT_EQ(Caption("RelX1Edit"), Text);
    EXPECT_EQ(Caption("RelY1Edit"), std::to_string(-Value / 2));
  }
}

// ---- ALP panel ----

TEST_F(FrameProcessing, ALPPanelShowsCountsAndProxColour) {
  Live.ALPCount = 4321;
  Live.ALPLTAs[0] = 4000;
  for (int n = 0; n < kALPChannels; ++n) Live.ALPIndividualCounts[n] = 100 * n + 7;
  // Only bit 0 of ALPProxBits sets the prox colour: 0x01 gives sky blue, and 0xFE, with bit 0
  // clear, gives white.
  Live.ALPProxBits = 0x01;
  Frame(0);
  EXPECT_EQ(Caption("ALPCs0Edit"), "4321");
  EXPECT_EQ(Control("ALPCs0Edit").Color, kSkyBlue);
  EXPECT_EQ(Caption("ALPLTAs0Edit"), "4000");
  for (int n = 0; n < kALPChannels; ++n) EXPECT_EQ(Caption("ALPCount" + std::to_string(n) + "Edit"), std::to_string(100 * n + 7));

  Live.ALPProxBits = 0xFE;  // only bit 0 is the prox state
  Frame(0);
  EXPECT_EQ(Control("ALPCs0Edit").Color, kWhite);
}

// ---- Gestures ----

constexpr const char* kUnchanged = "previous";

struct TGestureCase {
  const char* Name;
  bool Vandor;
  uint8_t Events0, Events1;
  int16_t RelX, RelY;
  const char* Text;   // null: no gesture shown
  const char* Value;  // GestureLabelBot afterwards
};

// Makes gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const TGestureCase& c, std::ostream* os) { *os << c.Name; }

class Gestures : public FrameProcessing, public testing::WithParamInterface<TGestureCase> {};

TEST_P(Gestures, EventBytesShowTheirTexts) {
  const TGestureCase& c = GetParam();
  // XPos[0] and YPos[0] are the values a Vandor single tap shows in GestureLabelBot.
  Proj_Vandor = c.Vandor;
  Live.GestureEvents0 = c.Events0;
  Live.GestureEvents1 = c.Events1;
  Live.RelXPos = c.RelX;
  Live.RelYPos = c.RelY;
  Live.XPos[0] = 100.0f;
  Live.YPos[0] = 200.5f;
  Controls["GestureLabelTop"].Caption = kUnchanged;
  Controls["GestureLabelBot"].Caption = kUnchanged;
  Frame(0);
  EXPECT_EQ(Caption("GestureLabel"), c.Text ? c.Text : "None");
  EXPECT_EQ(Caption("GestureLabelTop"), c.Text ? c.Text : kUnchanged);
  EXPECT_EQ(Caption("GestureLabelBot"), c.Value);
  // The gesture timer runs exactly when a gesture text was shown.
  EXPECT_EQ(P.GestureTimer.isActive(), c.Text != nullptr);
}

// In GestureEvents0 each gesture is a single bit, and two bits together show nothing. 6 (press and
// hold with swipe X-) is a hold scroll, which only Vandor shows. In GestureEvents1, scroll and
// zoom depend on RelX and RelY and show nothing without the movement they need. When both bytes
// show a gesture, the second byte's text wins; if it shows nothing, the first byte's text stands.
INSTANTIATE_TEST_SUITE_P(
    Standard, Gestures,
    testing::Values(TGestureCase{"SingleTap", false, 1, 0, 0, 0, "Single Tap", kUnchanged},
                    TGestureCase{"PressAndHold", false, 2, 0, 0, 0, "Press and Hold", kUnchanged},
                    TGestureCase{"SwipeXMinus", false, 4, 0, 0, 0, "Swipe X-", kUnchanged},
                    TGestureCase{"SwipeXPlus", false, 8, 0, 0, 0, "Swipe X+", kUnchanged},
                    TGestureCase{"SwipeYPlus", false, 16, 0, 0, 0, "Swipe Y+", kUnchanged},
                    TGestureCase{"SwipeYMinus", false, 32, 0, 0, 0, "Swipe Y-", kUnchanged},
                    TGestureCase{"TwoBitsAreNoGesture", false, 3, 0, 0, 0, nullptr, kUnchanged},
                    TGestureCase{"HoldScrollValueIsNotStandard", false, 6, 0, -3, 0, nullptr, kUnchanged},
                    TGestureCase{"UnknownBit", false, 64, 0, 0, 0, nullptr, kUnchanged},
                    TGestureCase{"TwoFingerTap", false, 0, 1, 0, 0, "2 Finger Tap", kUnchanged},
                    TGestureCase{"ScrollVertical", false, 0, 2, 4, -1, "Vertical Scroll", kUnchanged},
                    TGestureCase{"ScrollHorizontal", false, 0, 2, -2, 0, "Horizontal Scroll", kUnchanged},
                    TGestureCase{"ScrollWithoutMovement", false, 0, 2, 0, 0, nullptr, kUnchanged},
                    TGestureCase{"ZoomIn", false, 0, 4, 5, 0, "Zoom In", kUnchanged},
                    TGestureCase{"ZoomOut", false, 0, 4, -5, 9, "Zoom Out", kUnchanged},
                    TGestureCase{"ZoomWithoutXMovement", false, 0, 4, 0, 9, nullptr, kUnchanged},
                    TGestureCase{"HorizontalScrollValueIsNotStandard", false, 0, 8, 5, 0, nullptr, kUnchanged},
                    TGestureCase{"SecondByteWins", false, 1, 1, 0, 0, "2 Finger Tap", kUnchanged},
                    TGestureCase{"FirstStandsWhenSecondShowsNothing", false, 8, 4, 0, 0, "Swipe X+", kUnchanged}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// For Vandor, a single tap writes point 0 into GestureLabelBot and other first-byte gestures blank
// it. Bit 2 combined with a swipe bit is a hold scroll whose value is RelX for X and RelY for Y.
// The second byte's bits move: 2 is zoom, 4 is vertical scroll and 8 is horizontal scroll. In the
// last case the second byte wins the text, but the tap's value stays in GestureLabelBot.
INSTANTIATE_TEST_SUITE_P(
    Vandor, Gestures,
    testing::Values(TGestureCase{"SingleTapShowsPoint0", true, 1, 0, 0, 0, "Single Tap", "(100,200.5)"},
                    TGestureCase{"PressAndHold", true, 2, 0, 0, 0, "Press and Hold", ""},
                    TGestureCase{"SwipeXMinus", true, 4, 0, 3, 0, "Swipe X-", ""},
                    TGestureCase{"SwipeXPlus", true, 8, 0, 0, 0, "Swipe X+", ""},
                    TGestureCase{"SwipeYPlus", true, 16, 0, 0, 0, "Swipe Y+", ""},
                    TGestureCase{"SwipeYMinus", true, 32, 0, 0, 0, "Swipe Y-", ""},
                    TGestureCase{"HoldScrollXMinus", true, 6, 0, -7, 2, "Hold Scroll X-", "-7"},
                    TGestureCase{"HoldScrollXPlus", true, 10, 0, 7, 2, "Hold Scroll X+", "7"},
                    TGestureCase{"HoldScrollYPlus", true, 18, 0, 2, 9, "Hold Scroll Y+", "9"},
                    TGestureCase{"HoldScrollYMinus", true, 34, 0, 2, -9, "Hold Scroll Y-", "-9"},
                    TGestureCase{"TwoBitsAreNoGesture", true, 3, 0, 0, 0, nullptr, kUnchanged},
                    TGestureCase{"TwoFingerTap", true, 0, 1, 0, 0, "2 Finger Tap", kUnchanged},
                    TGestureCase{"ZoomIn", true, 0, 2, 4, 0, "Zoom In", kUnchanged},
                    TGestureCase{"ZoomOut", true, 0, 2, -4, 0, "Zoom Out", kUnchanged},
                    TGestureCase{"ZoomWithoutXMovement", true, 0, 2, 0, 3, nullptr, kUnchanged},
                    TGestureCase{"VerticalScroll", true, 0, 4, 0, 1, "Vertical Scroll", kUnchanged},
                    TGestureCase{"VerticalScrollWithoutYMovement", true, 0, 4, 6, 0, nullptr, kUnchanged},
                    TGestureCase{"HorizontalScroll", true, 0, 8, -1, 0, "Horizontal Scroll", kUnchanged},
                    TGestureCase{"HorizontalScrollWithoutXMovement", true, 0, 8, 0, 6, nullptr, kUnchanged},
                    TGestureCase{"SecondByteWinsFirstValueStays", true, 1, 1, 0, 0, "2 Finger Tap", "(100,200.5)"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(FrameProcessing, GesturesAreNotReadWhenNotStreamed) {
  // With gestures not streamed, the event bytes are ignored entirely.
  GesturesActive = false;
  Live.GestureEvents0 = 1;
  Live.GestureEvents1 = 1;
  Frame(0);
  EXPECT_EQ(Caption("GestureLabel"), "None");
  EXPECT_FALSE(P.GestureTimer.isActive());
}

TEST_F(FrameProcessing, GestureTimerPutsTheTextsBackAndTellsTheDemo) {
  TDemoLog Demo;
  P.GestureDemo = &Demo;
  Proj_Vandor = true;
  // 6 with Vandor is Hold Scroll X-, which starts the gesture timer and fills all three labels.
  Live.GestureEvents0 = 6;
  Live.RelXPos = -3;
  Frame(0);
  ASSERT_TRUE(P.GestureTimer.isActive());

  // The slot stops the timer, puts the idle texts back and tells the demo last.
  P.GestureTimerTimer();
  EXPECT_FALSE(P.GestureTimer.isActive());
  EXPECT_EQ(Caption("GestureLabel"), "None");
  EXPECT_EQ(Caption("GestureLabelTop"), "");
  EXPECT_EQ(Caption("GestureLabelBot"), "");
  EXPECT_EQ(Demo.Calls.back(), "expired");
}

TEST_F(FrameProcessing, DemoSeesEachFrameBeforeItsGestures) {
  TDemoLog Demo;
  P.GestureDemo = &Demo;
  Live.GestureEvents0 = 1;
  Live.GestureEvents1 = 1;
  // The demo gets BeforeGestures for every frame, then each decoded gesture in byte order, even
  // though only the second byte's text reaches the label. A frame with no events gives only the
  // before call.
  Frame(0);
  Proj_Vandor = true;
  Live.GestureEvents0 = 0;
  Live.GestureEvents1 = 0;
  Frame(0);
  EXPECT_EQ(Demo.Calls, (std::vector<std::string>{"before standard", "Single Tap", "2 Finger Tap", "before vandor"}));
}

// ---- Buttons ----

struct TButtonCase {
  // A pointer to the click member under test. Each click returns the result of its command
  // callback.
  bool (TFrameProcessing::*Click)();
  TSysControlCommand Command;
};

TEST_F(FrameProcessing, ButtonsRunTheirSystemControlCommand) {
  // Each button sends its own command: {0, 7}, {0, 5} and {0, 3}.
  const TButtonCase Cases[] = {{&TFrameProcessing::AckResetButtonClick, {0, 7}},
                               {&TFrameProcessing::RedoATIBtnClick, {0, 5}},
                               {&TFrameProcessing::ReseedBtnClick, {0, 3}}};
  for (const TButtonCase& c : Cases) {
    std::vector<TSysControlCommand> Run;
    bool Succeeds = true;
    P.SysControlCommand = [&](const TSysControlCommand& Command) {
      Run.push_back(Command);
      return Succeeds;
    };
    EXPECT_TRUE((P.*c.Click)());
    Succeeds = false;
    EXPECT_FALSE((P.*c.Click)());
    EXPECT_EQ(Run, (std::vector<TSysControlCommand>{c.Command, c.Command}));
  }
}

TEST_F(FrameProcessing, ButtonsDoNothingDuringAnAutomaticFirmwareUpdate) {
  int Runs = 0;
  // Counts every command call. Zero calls proves that no click reached the callback during the
  // update.
  P.SysControlCommand = [&](const TSysControlCommand&) { return ++Runs > 0; };
  State = TSessionState::Updating;
  EXPECT_FALSE(P.AckResetButtonClick());
  EXPECT_FALSE(P.RedoATIBtnClick());
  EXPECT_FALSE(P.ReseedBtnClick());
  EXPECT_EQ(Runs, 0);
}

// A button whose command handler was never linked fails loudly, naming the link, instead of
// quietly running nothing.
TEST_F(FrameProcessing, ButtonsWithoutALinkedCommandHandlerFailNamingIt) {
  // SysControlCommand is never set in this fixture, so the click has no handler linked.
  try {
    P.RedoATIBtnClick();
    FAIL() << "the button ran without a command handler";
  } catch (const std::logic_error& Error) {
    EXPECT_NE(std::string(Error.what()).find("SysControlCommand"), std::string::npos) << Error.what();
  }
}

}  // namespace
