// The display presets and the custom drawing options of the main window against the simulated CT:
// the controls each preset sets, the stream definition that follows the display (sent to the CT
// and taken as the settings window's baseline), and what each custom handler does to the view.

#include <gtest/gtest.h>

#include <algorithm>

#include "session/SessionFixture.h"

namespace sessiontest {
namespace {

using enum TTextDisplay;

// The channel blocks of a stream setup word.
constexpr uint16_t kChannelBits = kStrCounts | kStrReferences | kStrDeltas | kStrProx | kStrTouch | kStrSnap;

// Fixture for every test below: it opens a session against the simulated CT, resets the settings
// to the chip's defaults, enters the running state and restarts the long stream. Redraw and wire
// counts then start from zero, so each test sees only the commands and redraws it causes itself.
class ViewControls : public SessionFixture {
protected:
  // The reset and restart come after SwopXY is cleared, so the view starts looking from the west.
  // ResetRedraws and ClearWire run last so that the set-up's own traffic is not counted by any
  // test.
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_TRUE(OpenSession());
    Form->SettingsForm.Controls.SetChecked("SwopXYCheck", false);  // the view looks from the west
    Form->SettingsForm.ResetDefault();  // ... as the chip's own setting
    Form->Session.EnterRunningState();
    ASSERT_TRUE(Form->Session.Access.RestartStreaming());
    ResetRedraws();
    ClearWire();
  }

  // Reads the control state from the main window's control map by name, so a misspelt name shows
  // up as a failed expectation.
  TControlState& Control(const std::string& Name) { return Form->Controls[Name]; }
  bool Checked(const std::string& Name) { return Control(Name).Checked; }

  // Maps the one checked drawing radio button to a TDrawMode by its index in kDrawModeButtons, so
  // that array must list the buttons in enum order. With none checked, Found stays -1 and Count is
  // 0, so the expectation fails. With two checked, the later one is returned but Count shows the
  // fault.
  TDrawMode CheckedDrawMode() {
    int Found = -1, Count = 0;
    for (size_t Mode = 0; Mode < kDrawModeButtons.size(); ++Mode)
      if (Checked(std::string(kDrawModeButtons[Mode]))) {
        Found = static_cast<int>(Mode);
        ++Count;
      }
    EXPECT_EQ(Count, 1) << "exactly one drawing radio button";
    return static_cast<TDrawMode>(Found);
  }

  // Counts how many reports with this command byte the wire has carried since the last ClearWire,
  // for example 1 for a single stream restart.
  int Sent(uint8_t Command) const {
    const std::vector<int> Commands = WireCommands();
    return static_cast<int>(std::count(Commands.begin(), Commands.end(), Command));
  }

  // The definition of the last stream start on the wire.
  std::vector<uint8_t> LastDefinitionSent() const {
    // Walks the wire log in order and keeps the payload of the last StartLongStreaming; it stays
    // empty when no start was sent.
    std::vector<uint8_t> Definition;
    int SetupSize = 0;
    for (const TWireReport& Report : Wire()) {
      // The setup size is bytes 2 and 3 of the length command, read big-endian: 0x01, 0x20 gives
      // 288. A start that follows uses the size from the most recent length report, so the length
      // must precede the start on the wire.
      if (Report.Command() == ctcmd::SetLongStreamingLength) {
        const std::vector<uint8_t> Lengths = Report.PayloadBytes(4);
        SetupSize = Lengths[2] << 8 | Lengths[3];
      }
      if (Report.Command() == ctcmd::StartLongStreaming) Definition = Report.PayloadBytes(SetupSize);
    }
    return Definition;
  }

  // Copies the span into a vector so it compares directly with LastDefinitionSent.
  std::vector<uint8_t> CurrentDefinition() const {
    const std::span<const uint8_t> D = Form->SettingsForm.Stream.Definition();
    return {D.begin(), D.end()};
  }

  int SetupWord() const { return Form->SettingsForm.Model.FCurSetup; }

  // The baseline is taken when the previous setup word equals the current one, no stream change is
  // pending and the settings window has no unapplied change.
  void ExpectStreamBaselineTaken() {
    EXPECT_EQ(Form->SettingsForm.Model.FPrevSetup, Form->SettingsForm.Model.FCurSetup);
    EXPECT_FALSE(Form->SettingsForm.Model.FStreamSetupChanged);
    EXPECT_FALSE(Form->SettingsForm.FChanged);
  }

};

// ---- Presets, table-driven ----

struct TPresetCase {
  // Must differ from Preset: selecting the preset already in force runs no handler, as a later
  // test shows.
  TPreset From;  // a preset that differs, so that the handlers run
  TPreset Preset;
  bool Ind2D;
  bool Display3D;
  TTextDisplay Text;
  TDrawMode Drawing;
  bool Diamond, ActiveArea, HideChannels;
  bool In2DDrawOnly;
  uint16_t ChannelBits;
  const char* Caption;
};

class Presets : public ViewControls, public testing::WithParamInterface<TPresetCase> {};

TEST_P(Presets, SetTheirControlsTheViewAndTheStream) {
  const TPresetCase& C = GetParam();
  // Set before the presets run, because it decides whether 2D Basic draws with Indicators or
  // LineDraw; the two Basic2D rows differ only in this.
  Form->Controls.SetChecked("Ind2DCheck", C.Ind2D);
  Form->DisplayOptions.SelectPreset(C.From);
  ClearWire();
  Form->DisplayOptions.SelectPreset(C.Preset);

  // The radio's value is 0 for 3D and 1 for 2D.
  EXPECT_EQ(Control("Dis2D3DRadio").Value, C.Display3D ? 0 : 1);
  EXPECT_EQ(Control("TextDispRadio").Value, static_cast<int>(C.Text));
  EXPECT_EQ(CheckedDrawMode(), C.Drawing);
  EXPECT_EQ(Checked("DiamondCheck"), C.Diamond);
  EXPECT_EQ(Checked("ActiveAreaCheck"), C.ActiveArea);
  EXPECT_EQ(Checked("HideChCheck"), C.HideChannels);
  EXPECT_FALSE(Checked("FullCanvCheck"));
  EXPECT_EQ(Form->DisplayOptions.In2DDrawOnly(), C.In2DDrawOnly);
  EXPECT_EQ(Control("PresetPanel").Caption, C.Caption);

  // The view reads the same choices.
  const TViewOptions& O = Form->ViewControl.ViewOptions;
  EXPECT_EQ(O.Display3D, C.Display3D);
  EXPECT_EQ(O.FDoHeight, C.Display3D);
  EXPECT_EQ(O.TextDisplay, C.Text);
  EXPECT_EQ(O.FDoText, C.Text != None);
  EXPECT_EQ(O.FDoLTA, C.Text == CountsAndReferences);
  EXPECT_EQ(O.DrawMode, C.Drawing);
  EXPECT_EQ(O.DiamondGrid, C.Diamond);
  EXPECT_EQ(O.ActiveArea, C.ActiveArea);
  EXPECT_EQ(O.HideChannels, C.HideChannels);
  // The camera's height offset is kHiddenChannelsHeight exactly when the preset hides the
  // channels.
  EXPECT_EQ(Form->ViewControl.View.Camera.Offset.Y == kHiddenChannelsHeight, C.HideChannels);

  // The stream carries what the display needs, the CT got it, and it is the settings window's baseline.
  EXPECT_EQ(SetupWord() & kChannelBits, C.ChannelBits);
  EXPECT_TRUE(SetupWord() & kStrXY) << "the display leaves the XY data alone";
  // At least one stop shows that the stream was restarted with the new definition rather than left
  // running.
  EXPECT_GE(Sent(ctcmd::StopStreaming), 1);
  EXPECT_EQ(LastDefinitionSent(), CurrentDefinition());
  // WithCT runs the check against the simulated chip itself, so it confirms the CT is back on a
  // long stream.
  WithCT([](TSimCT& Ct) { EXPECT_TRUE(Ct.IsLongStream()); });
  ExpectStreamBaselineTaken();
}

// The per-channel state blocks that every channel-showing preset streams.
constexpr uint16_t kStates = kStrProx | kStrTouch | kStrSnap;

// XYDrawing2D is the From preset in every row except its own, where Advanced3D takes its place.
// Its zero channel bits follow from hiding the channels, as in the HideChannels test below.
INSTANTIATE_TEST_SUITE_P(
    Table, Presets,
    testing::Values(
        TPresetCase{TPreset::XYDrawing2D, TPreset::Min2D, false, false, None, TDrawMode::Disabled, false, false, false,
                    false, kStates, "Preset : 2D - Default"},
        TPresetCase{TPreset::XYDrawing2D, TPreset::Basic2D, false, false, Counts, TDrawMode::LineDraw, false, false,
                    false, false, kStrCounts | kStates, "Preset : 2D - Basic"},
        TPresetCase{TPreset::XYDrawing2D, TPreset::Basic2D, true, false, Counts, TDrawMode::Indicators, false, false,
                    false, false, kStrCounts | kStates, "Preset : 2D - Basic"},
        TPresetCase{TPreset::XYDrawing2D, TPreset::Advanced2D, false, false, CountsAndReferences, TDrawMode::LineDraw,
                    true, true, false, false, kStrCounts | kStrReferences | kStates, "Preset : 2D - Advanced"},
        TPresetCase{TPreset::Advanced3D, TPreset::XYDrawing2D, true, false, None, TDrawMode::Indicators, true, true,
                    true, true, 0, "Preset : 2D - XY Drawing"},
        TPresetCase{TPreset::XYDrawing2D, TPreset::Min3D, true, true, None, TDrawMode::Disabled, false, false, false,
                    false, kStrCounts | kStates, "Preset : 3D - Default"},
        TPresetCase{TPreset::XYDrawing2D, TPreset::Basic3D, false, true, Counts, TDrawMode::Disabled, false, false, false,
                    false, kStrCounts | kStates, "Preset : 3D - Basic"},
        TPresetCase{TPreset::XYDrawing2D, TPreset::Advanced3D, false, true, Counts, TDrawMode::Indicators, false, true,
                    false, false, kStrCounts | kStates, "Preset : 3D - Advanced"}));

// An equal preset sends nothing and redraws nothing, yet the caption still changes from Custom
// back to the preset's own name.
TEST_F(ViewControls, PresetEqualToTheCurrentSetupRunsNoHandlerButSetsTheCaption) {
  Form->DisplayOptions.SelectPreset(TPreset::Advanced2D);
  ClearWire();
  ResetRedraws();
  Form->Controls.SetCaption("PresetPanel", "Preset : 2D - Custom");
  Form->DisplayOptions.SelectPreset(TPreset::Advanced2D);
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Redraws(), 0);
  EXPECT_EQ(Control("PresetPanel").Caption, "Preset : 2D - Advanced");
}

TEST_F(ViewControls, EachPresetButtonSelectsItsPreset) {
  // The pairs are listed in the order of the preset buttons, not in enum order, so each selection
  // differs from the one before it.
  const std::pair<TPreset, const char*> Buttons[] = {
      {TPreset::Advanced3D, "Preset : 3D - Advanced"}, {TPreset::Min2D, "Preset : 2D - Default"},
      {TPreset::Basic3D, "Preset : 3D - Basic"},       {TPreset::Basic2D, "Preset : 2D - Basic"},
      {TPreset::Min3D, "Preset : 3D - Default"},       {TPreset::XYDrawing2D, "Preset : 2D - XY Drawing"},
      {TPreset::Advanced2D, "Preset : 2D - Advanced"}};
  for (const auto& [Preset, Caption] : Buttons) {
    Form->DisplayOptions.SelectPreset(Preset);
    EXPECT_EQ(Control("PresetPanel").Caption, Caption);
  }
}

// ---- The stream follows the display ----

TEST_F(ViewControls, ThreeDWithDeltasStreamsDeltasButNotCounts) {
  Form->DisplayOptions.SelectPreset(TPreset::Min3D);
  // 3D needs counts for the bar heights even when no texts are shown.
  EXPECT_TRUE(Form->SettingsForm.Stream.CSActive) << "3D with no texts streams the counts for the bars";
  ClearWire();
  // Switching to Deltas swaps the counts block for the deltas block. The single stop and start
  // show that one restart carries the change, after which the caption turns Custom.
  Form->Controls.SetValue("TextDispRadio", static_cast<int>(Deltas));
  EXPECT_FALSE(Form->SettingsForm.Stream.CSActive);
  EXPECT_TRUE(Form->SettingsForm.Stream.DeltaActive);
  EXPECT_EQ(Sent(ctcmd::StopStreaming), 1);
  EXPECT_EQ(Sent(ctcmd::StartLongStreaming), 1);
  EXPECT_EQ(LastDefinitionSent(), CurrentDefinition());
  ExpectStreamBaselineTaken();
  EXPECT_EQ(Control("PresetPanel").Caption, "Preset : 3D - Custom");
}

TEST_F(ViewControls, DisplayChangeThatKeepsTheBlocksLeavesTheStreamAlone) {
  Form->DisplayOptions.SelectPreset(TPreset::Min2D);
  Form->DisplayOptions.SelectPreset(TPreset::Basic2D);
  ClearWire();
  // "(Col, Row)" needs the same blocks as "None".
  Form->Controls.SetValue("TextDispRadio", static_cast<int>(None));
  // Going from Basic's Counts to None drops the counts block, so exactly one restart goes out;
  // that restart must be cleared before the ColRow step is checked.
  ASSERT_EQ(Sent(ctcmd::StartLongStreaming), 1);
  ClearWire();
  Form->Controls.SetValue("TextDispRadio", static_cast<int>(ColRow));
  EXPECT_TRUE(Wire().empty());
  EXPECT_TRUE(Form->ViewControl.TextsShown());
}

TEST_F(ViewControls, PendingStreamChangeOfTheSettingsWindowGoesOutWithTheDisplayChangeAsTheNewBaseline) {
  // Checking the gesture box only marks a stream change as pending in the settings window; it
  // sends nothing by itself.
  Form->SettingsForm.Controls.SetChecked("StrGestureCheck", true);
  ASSERT_TRUE(Form->SettingsForm.Model.FStreamSetupChanged);
  // The display change builds its definition from the pending setup as well, so gestures go out
  // with it and become part of the new baseline.
  Form->DisplayOptions.SelectPreset(TPreset::Basic2D);
  EXPECT_TRUE(Form->SettingsForm.Stream.GesturesActive);
  EXPECT_TRUE(Form->SettingsForm.Model.FPrevSetup & kStrGesture);
  ExpectStreamBaselineTaken();
}

TEST_F(ViewControls, WhileASettingsFileLoadsTheDefinitionIsRebuiltWithoutTouchingTheStream) {
  // While a settings file loads, the preset rebuilds the definition (LTA for Advanced2D's
  // references) but sends no command to the CT.
  Form->Session.Transfer.DoLoadSettings = true;
  Form->DisplayOptions.SelectPreset(TPreset::Advanced2D);
  EXPECT_TRUE(Form->SettingsForm.Stream.LTAActive);
  EXPECT_TRUE(Wire().empty());
}

// ---- Custom options ----

TEST_F(ViewControls, TextDisplayShowsOrHidesTheChannelTextsAndTurnsThemForTheView) {
  Form->Controls.SetValue("TextDispRadio", static_cast<int>(CountsAndReferences));
  EXPECT_TRUE(Form->ViewControl.TextsShown());
  EXPECT_TRUE(Form->ViewControl.CountsAndReferencesShown());
  // A roll of 90 turns the texts for the default west view; the flip test expects 180 from the
  // south.
  EXPECT_EQ(Form->ViewControl.View.GridText[0].Roll, 90) << "read from the west";
  Form->Controls.SetValue("TextDispRadio", static_cast<int>(None));
  EXPECT_FALSE(Form->ViewControl.TextsShown());
  EXPECT_FALSE(Form->ViewControl.CountsAndReferencesShown());
  EXPECT_TRUE(std::none_of(Form->ViewControl.View.GridText.begin(), Form->ViewControl.View.GridText.end(),
                           [](const TChannelText& T) { return T.Visible; }));
  EXPECT_EQ(Control("PresetPanel").Caption, "Preset : 2D - Custom");
}

TEST_F(ViewControls, ThreeDDisablesTheDrawingAndSwitchXYTurnsTheViewNorth) {
  // Update sets Indicators directly and DrawDisRadio is then cleared, so drawing is enabled before
  // 3D is chosen; the switch to 3D must put it back to Disabled.
  Form->Controls.Update("IndicatorsRadio", [](TControlState& c) { c.Checked = true; });
  Form->Controls.SetChecked("DrawDisRadio", false);
  Form->SettingsForm.Controls.SetChecked("SwopXYCheck", true);
  Form->Controls.SetValue("Dis2D3DRadio", 0);
  EXPECT_TRUE(Form->ViewControl.HeightsShown());
  EXPECT_EQ(CheckedDrawMode(), TDrawMode::Disabled);
  // With SwopXY set, 3D looks from the north; clearing it and going back to 2D returns the view to
  // the west.
  EXPECT_EQ(Form->ViewControl.FViewDir, TViewDirection::vdNorth);
  EXPECT_EQ(Form->ViewControl.View.Camera.Offset, TViewCamera::Placement(TViewDirection::vdNorth, true, false));

  Form->SettingsForm.Controls.SetChecked("SwopXYCheck", false);
  Form->Controls.SetValue("Dis2D3DRadio", 1);
  EXPECT_FALSE(Form->ViewControl.HeightsShown());
  EXPECT_EQ(Form->ViewControl.FViewDir, TViewDirection::vdWest);
  EXPECT_EQ(Form->ViewControl.View.Camera.Offset, TViewCamera::Placement(TViewDirection::vdWest, false, false));
  EXPECT_EQ(Control("PresetPanel").Caption, "Preset : 2D - Custom");
}

TEST_F(ViewControls, HideChannelsLiftsTheCameraAndStopsStreamingTheChannelStates) {
  // Hiding the channels lifts the camera and drops the prox, touch and snap blocks from the
  // stream. Showing them again restores both, and the restored stream becomes the baseline.
  Form->Controls.SetChecked("HideChCheck", true);
  EXPECT_EQ(Form->ViewControl.View.Camera.Offset.Y, kHiddenChannelsHeight);
  EXPECT_TRUE(Form->DisplayOptions.In2DDrawOnly());
  EXPECT_FALSE(Form->SettingsForm.Stream.ProxActive);
  EXPECT_FALSE(Form->SettingsForm.Stream.TouchActive);
  EXPECT_FALSE(Form->SettingsForm.Stream.SnapActive);
  Form->Controls.SetChecked("HideChCheck", false);
  EXPECT_EQ(Form->ViewControl.View.Camera.Offset, TViewCamera::Placement(TViewDirection::vdWest, false, false));
  EXPECT_FALSE(Form->DisplayOptions.In2DDrawOnly());
  EXPECT_TRUE(Form->SettingsForm.Stream.ProxActive);
  ExpectStreamBaselineTaken();
}

TEST_F(ViewControls, LineDrawClearsTheDrawingAndTheOtherModesRedraw) {
  // Any nonzero index will do; LineDraw must reset it to 0 and start a new drawing generation.
  Form->Session.LiveData.FDrawBufIndex = 40;
  const uint32_t Generation = Form->ViewControl.View.DrawingGeneration();
  ResetRedraws();
  Form->DisplayOptions.SelectDrawMode(TDrawMode::LineDraw);
  EXPECT_EQ(Form->Session.LiveData.FDrawBufIndex, 0);
  EXPECT_NE(Form->ViewControl.View.DrawingGeneration(), Generation);
  EXPECT_GE(Redraws(), 1);
  ResetRedraws();
  Form->DisplayOptions.SelectDrawMode(TDrawMode::Disabled);
  Form->Controls.SetChecked("ActiveAreaCheck", true);
  // Two redraws in total: one for the Disabled drawing mode and one for the active-area box.
  EXPECT_EQ(Redraws(), 2);
  ResetRedraws();
  Form->Controls.SetChecked("DiamondCheck", true);
  EXPECT_EQ(Redraws(), 0) << "the grid is the overlay's, drawn on its next render";
  EXPECT_EQ(Control("PresetPanel").Caption, "Preset : 2D - Custom");
}

TEST_F(ViewControls, IndicatorsBoxSwitchesTheDrawingUnlessItIsDisabledAndChangesTheButtonImages) {
  // With drawing disabled the box leaves the mode alone but still changes the 2D preset button
  // images, to values 1, 3 and 5 here against 0 for Basic without it.
  Form->Controls.SetChecked("Ind2DCheck", true);
  EXPECT_EQ(CheckedDrawMode(), TDrawMode::Disabled) << "a disabled drawing stays disabled";
  EXPECT_EQ(Control("Pre2DBasicButton").Value, 1);
  EXPECT_EQ(Control("Pre2DAdvButton").Value, 3);
  EXPECT_EQ(Control("Pre2DXYButton").Value, 5);

  Form->DisplayOptions.SelectPreset(TPreset::Basic2D);
  ASSERT_EQ(CheckedDrawMode(), TDrawMode::Indicators);
  Form->Controls.SetChecked("Ind2DCheck", false);
  EXPECT_EQ(CheckedDrawMode(), TDrawMode::LineDraw);
  EXPECT_EQ(Control("Pre2DBasicButton").Value, 0);
  EXPECT_EQ(Form->ViewControl.ViewOptions.DrawMode, TDrawMode::LineDraw);
}

TEST_F(ViewControls, ResetViewClearsTheDrawingAndSetsTheViewUpAgain) {
  Form->DisplayOptions.SelectPreset(TPreset::Advanced3D);
  Form->ViewControl.View.Camera.MoveAroundTarget(20, 30);
  Form->Session.LiveData.FDrawBufIndex = 12;
  Form->DisplayOptions.ResetViewButtonClick();
  EXPECT_EQ(Form->Session.LiveData.FDrawBufIndex, 0);
  EXPECT_EQ(Form->ViewControl.View.Camera.Offset, TViewCamera::Placement(TViewDirection::vdWest, true, false));
  EXPECT_EQ(Control("PresetPanel").Caption, "Preset : 3D - Custom");
}

TEST_F(ViewControls, TouchPointPanelDoubleClickChoosesItsColour) {
  // The host answers the first colour dialog with a colour and the second with nothing, which
  // stands for a cancel.
  Host.Services.Colours = {TRGB{10, 20, 30}, std::nullopt};
  // Panels are numbered from 1: panel 2 offers its current colour, stored at index 1, and takes
  // the chosen one.
  Form->TouchColours.XYPanelDblClick(2);
  ASSERT_EQ(Host.Services.ColoursOffered.size(), 1u);
  EXPECT_EQ(Host.Services.ColoursOffered[0], (TRGB{2, 116, 230}));
  EXPECT_EQ(Form->TouchColours.Colours()[1], (TRGB{10, 20, 30}));
  Form->ViewControl.Redraw();
  EXPECT_EQ(Form->ViewControl.ViewOptions.DrawColor[1], (TRGB{10, 20, 30})) << "the drawing takes it from the next refresh";

  Form->TouchColours.XYPanelDblClick(3);
  // A cancelled dialog keeps panel 3's colour. Panel 6 has no entry, and the click must not fail.
  EXPECT_EQ(Form->TouchColours.Colours()[2], (TRGB{255, 0, 128})) << "cancelled";
  Form->TouchColours.XYPanelDblClick(6);  // no such panel
}

TEST_F(ViewControls, RotationTurnsTheMatrixWithoutInterruptingTheStream) {
  Form->DisplayOptions.SelectPreset(TPreset::Basic2D);
  ClearWire();
  // Rotation turns the matrix and the texts towards the south but sends nothing, so the running
  // stream carries on untouched.
  Form->ViewControl.FlipLeftButtonClick(TRotateButton::FlipRight);  // "-->"
  EXPECT_TRUE(Form->ViewControl.Flipped());
  EXPECT_TRUE(Form->ViewControl.View.FFlip);
  EXPECT_EQ(Form->ViewControl.FViewDir, TViewDirection::vdSouth);
  EXPECT_EQ(Form->ViewControl.View.GridText[0].Roll, 180) << "the texts read from the new side";
  EXPECT_TRUE(Wire().empty());
  Form->ViewControl.FlipLeftButtonClick(TRotateButton::FlipLeft);
  EXPECT_FALSE(Form->ViewControl.Flipped());
  EXPECT_EQ(Form->ViewControl.FViewDir, TViewDirection::vdWest);
}

}  // namespace
}  // namespace sessiontest
