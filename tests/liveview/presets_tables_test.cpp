// The display presets' tables, the stream options the display needs, the processing speeds and
// the geometry of the view area.

#include "liveview/DisplayPresets.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using enum TTextDisplay;

// ---- Stream options of the display ----

struct TChoiceCase {
  TTextDisplay Text;
  bool Display3D;
  bool In2DDrawOnly;
  TDisplayStreamChoice Expected;  // counts, references, deltas, prox, touch, snap
};

// Each row gives DisplayStreamChoice's six flags in the order named on Expected; for example,
// References in 3D turns the counts on as well as the references, while Deltas in 3D leaves them
// off, and XY drawing clears the last three flags whatever the text display is.
TEST(DisplayStreamChoice, FollowsTheTextDisplayTheDisplayAndTheXYDrawing) {
  const TChoiceCase Cases[] = {
      {None, false, false, {false, false, false, true, true, true}},
      {ColRow, false, false, {false, false, false, true, true, true}},
      {Counts, false, false, {true, false, false, true, true, true}},
      {References, false, false, {false, true, false, true, true, true}},
      {CountsAndReferences, false, false, {true, true, false, true, true, true}},
      {Deltas, false, false, {false, false, true, true, true, true}},
      // The bars of the 3D display stand on the counts, unless deltas are shown.
      {None, true, false, {true, false, false, true, true, true}},
      {ColRow, true, false, {true, false, false, true, true, true}},
      {References, true, false, {true, true, false, true, true, true}},
      {Deltas, true, false, {false, false, true, true, true, true}},
      // "XY Drawing" needs no channel states.
      {None, false, true, {false, false, false, false, false, false}},
      {Counts, true, true, {true, false, false, false, false, false}},
  };
  for (const TChoiceCase& C : Cases) {
    // The trace labels a failing row with the text display's enum number plus 2D or 3D and XY
    // drawing, so one of the twelve rows can be told from the rest.
    SCOPED_TRACE(testing::Message() << static_cast<int>(C.Text) << (C.Display3D ? " 3D" : " 2D")
                                    << (C.In2DDrawOnly ? " XY drawing" : ""));
    EXPECT_EQ(DisplayStreamChoice(C.Text, C.Display3D, C.In2DDrawOnly), C.Expected);
  }
}

// ---- Presets ----

TEST(Presets, SevenButtonsWithTheirNamesAndCaptions) {
  // Expected is indexed by the preset's enum value, because the loop also checks that entry i of
  // Presets() carries enum value i, so table order and TPreset order must agree.
  const std::pair<std::string_view, std::string_view> Expected[] = {
      {"Pre2DDefButton", "Preset : 2D - Default"}, {"Pre2DBasicButton", "Preset : 2D - Basic"},
      {"Pre2DAdvButton", "Preset : 2D - Advanced"}, {"Pre2DXYButton", "Preset : 2D - XY Drawing"},
      {"Pre3DDefButton", "Preset : 3D - Default"}, {"Pre3DBasicButton", "Preset : 3D - Basic"},
      {"Pre3DAdvButton", "Preset : 3D - Advanced"}};
  std::set<std::string_view> Names;
  for (size_t i = 0; i < Presets().size(); ++i) {
    const TPresetSettings& P = Presets()[i];
    EXPECT_EQ(static_cast<size_t>(P.Preset), i);
    EXPECT_EQ(P.Button, Expected[i].first);
    EXPECT_EQ(P.PresetCaption, Expected[i].second);
    // Comparing addresses shows that PresetSettings hands back the very entry of the Presets()
    // table, not a separate object.
    EXPECT_EQ(&PresetSettings(P.Preset), &P);
    // Each name must lead back through PresetByName to the same preset; the set built from the
    // names must then equal the seven distinct names below.
    EXPECT_EQ(PresetByName(P.Name), P.Preset) << P.Name;
    Names.insert(P.Name);
  }
  EXPECT_EQ(Names, (std::set<std::string_view>{"2d-minimum", "2d-basic", "2d-advanced", "2d-xy", "3d-minimum",
                                               "3d-basic", "3d-advanced"}));
  // "2D-Basic" differs from "2d-basic" only in case, so the lookup is case-sensitive; the empty
  // name finds no preset either.
  EXPECT_FALSE(PresetByName("2D-Basic"));
  EXPECT_FALSE(PresetByName(""));
}

// Hints are compared verbatim, doubled ampersands included; only the two minimum presets have an
// empty hint.
TEST(Presets, HintsOfTheButtons) {
  EXPECT_EQ(PresetSettings(TPreset::Basic2D).Hint, "Counts && Drawing");
  EXPECT_EQ(PresetSettings(TPreset::Advanced2D).Hint, "Counts, References, Drawing, Diamonds && Active Area");
  EXPECT_EQ(PresetSettings(TPreset::XYDrawing2D).Hint, "Drawing, Diamonds && Active Area");
  EXPECT_EQ(PresetSettings(TPreset::Basic3D).Hint, "Counts Display");
  EXPECT_EQ(PresetSettings(TPreset::Advanced3D).Hint, "Counts, Drawing && Active Area");
  EXPECT_TRUE(PresetSettings(TPreset::Min2D).Hint.empty());
  EXPECT_TRUE(PresetSettings(TPreset::Min3D).Hint.empty());
}

// Only ByInd2DCheck depends on the indicators box (ticked gives Indicators, unticked LineDraw);
// Disabled and Indicators give the same mode either way.
TEST(Presets, DrawingModeFollowsTheIndicatorsBoxOnlyWhereThePresetSaysSo) {
  EXPECT_EQ(PresetDrawMode(TPresetDrawing::ByInd2DCheck, true), TDrawMode::Indicators);
  EXPECT_EQ(PresetDrawMode(TPresetDrawing::ByInd2DCheck, false), TDrawMode::LineDraw);
  for (bool Ticked : {false, true}) {
    EXPECT_EQ(PresetDrawMode(TPresetDrawing::Disabled, Ticked), TDrawMode::Disabled);
    EXPECT_EQ(PresetDrawMode(TPresetDrawing::Indicators, Ticked), TDrawMode::Indicators);
  }
}

// The three 2D presets take images in pairs, unticked at an even index and ticked at the next one
// (Basic2D 0 and 1, Advanced2D 2 and 3, XYDrawing2D 4 and 5); every other preset gives -1, checked
// here with the box ticked.
TEST(Presets, ImagesOfThe2DButtonsFollowTheIndicatorsBox) {
  EXPECT_EQ(PresetButtonImage(TPreset::Basic2D, false), 0);
  EXPECT_EQ(PresetButtonImage(TPreset::Basic2D, true), 1);
  EXPECT_EQ(PresetButtonImage(TPreset::Advanced2D, false), 2);
  EXPECT_EQ(PresetButtonImage(TPreset::Advanced2D, true), 3);
  EXPECT_EQ(PresetButtonImage(TPreset::XYDrawing2D, false), 4);
  EXPECT_EQ(PresetButtonImage(TPreset::XYDrawing2D, true), 5);
  for (TPreset Other : {TPreset::Min2D, TPreset::Min3D, TPreset::Basic3D, TPreset::Advanced3D})
    EXPECT_EQ(PresetButtonImage(Other, true), -1);
}

TEST(Presets, CustomCaptionNamesTheDisplay) {
  EXPECT_EQ(CustomPresetCaption(false), "Preset : 2D - Custom");
  EXPECT_EQ(CustomPresetCaption(true), "Preset : 3D - Custom");
}

// ---- Processing speed ----

TEST(ProcessingOptions, MenuItemsAndIntervalsInMenuOrder) {
  // Intervals in milliseconds fall in menu order from 55 down to 0 for Realtime1.
  const std::pair<std::string_view, int> Expected[] = {
      {"Slow1", 55}, {"Slowtomedium1", 40}, {"Medium1", 30}, {"Mediumtofast1", 20}, {"Realtime1", 0}};
  // The size is asserted first so that the loop below never indexes past the end of Expected.
  ASSERT_EQ(ProcessingOptions().size(), std::size(Expected));
  for (size_t i = 0; i < std::size(Expected); ++i) {
    const TProcessingOption& Option = ProcessingOptions()[i];
    EXPECT_EQ(Option.MenuItem, Expected[i].first);
    EXPECT_EQ(Option.IntervalMs, Expected[i].second);
    // ProcessingOption looks an entry up by its speed and must return that same table entry, not
    // an equal copy.
    EXPECT_EQ(&ProcessingOption(Option.Speed), &Option);
  }
}

// ---- Geometry ----

// The designed area: 900 x 640, the right-hand side 290 wide at the right edge, the viewer
// 600 x 400 (landscape, so the unflipped viewer keeps width / height = 2 / 3).
TViewAreaLayout Designed() {
  // The container ends at x = 604 and the right side starts at 610, leaving a 6-pixel gap; the
  // right side ends at 900 and the lower panels end at 640, flush with the designed form.
  TViewAreaLayout L;
  L.ContainerPanel = {0, 0, 604, 640};
  L.Panel2 = {0, 0, 600, 400};
  L.ButtonPanel = {610, 0, 290, 30};
  L.RightPanels = {610, 33, 290, 607};
  return L;
}

TEST(ViewAreaDesign, GapsAndOriginalScalesAreTakenFromTheDesignedPlaces) {
  const TViewAreaDesign D = TViewAreaDesign::Record(900, 640, Designed());
  // Spacing1 is the 6-pixel gap 610 - 604; the right side and panels touch the form's right and
  // bottom edges, matching the two zero spacings.
  EXPECT_EQ(D.Spacing1, 6);
  EXPECT_EQ(D.Spacing2, 0);
  EXPECT_EQ(D.Spacing3, 0);
  EXPECT_EQ(D.OriginalWidth, 600);
  EXPECT_EQ(D.OriginalHeight, 400);
  // The scale is the viewer's height over its width (400 / 600); the flipped scale is the inverse.
  EXPECT_DOUBLE_EQ(D.OriginalScale, 400.0 / 600);
  EXPECT_DOUBLE_EQ(D.OriginalScaleFlip, 600.0 / 400);
}

struct TResizeCase {
  int Width, Height;
  TRect Container, ButtonPanel, RightPanels;
};

TEST(ViewAreaLayout, RightSideKeepsItsGapsAndTheContainerTakesTheRest) {
  TViewAreaLayout Start = Designed();
  TViewAreaDesign D = TViewAreaDesign::Record(900, 640, Start);
  // Record gives zero margins for this design, so nonzero values are set by hand to make their
  // effect show in the expected numbers.
  D.Spacing2 = 8;  // a right margin, so that it shows
  D.Spacing3 = 5;
  // Traced for 1000 x 700: the right side's left edge is 1000 - 8 - 290 = 702, the container is
  // 702 - 6 = 696 wide and 700 - 5 = 695 high, and the right panels are 700 - 5 - 33 = 662 high;
  // at 200 x 20 the container width -104 and the panels' height -18 are held at 0.
  const TResizeCase Cases[] = {
      {1000, 700, {0, 0, 696, 695}, {702, 0, 290, 30}, {702, 33, 290, 662}},
      {900, 640, {0, 0, 596, 635}, {602, 0, 290, 30}, {602, 33, 290, 602}},
      {1600, 1000, {0, 0, 1296, 995}, {1302, 0, 290, 30}, {1302, 33, 290, 962}},
      // Too small: nothing gets a negative size.
      {200, 20, {0, 0, 0, 15}, {-98, 0, 290, 30}, {-98, 33, 290, 0}},
  };
  for (const TResizeCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Width << " x " << C.Height);
    const TViewAreaLayout L = FormResizeLayout(D, Start, C.Width, C.Height);
    EXPECT_EQ(L.Width, C.Width);
    EXPECT_EQ(L.Height, C.Height);
    EXPECT_EQ(L.ContainerPanel, C.Container);
    EXPECT_EQ(L.ButtonPanel, C.ButtonPanel);
    EXPECT_EQ(L.RightPanels, C.RightPanels);
    EXPECT_EQ(L.Panel2, Start.Panel2) << "the viewer is placed by the container's own resize";
  }
}

struct TViewerCase {
  TRect Container;
  bool Flipped;
  TRect Viewer;
};

// The viewer fits inside the container less 40 in each direction, at the design's aspect. Flipped
// 800 x 600 is width-bound: 760 wide, 760 * 2/3 = 506.67 rounded to 507 high, top (600 - 507) / 2
// + 10 = 56.
TEST(ViewAreaLayout, ViewerKeepsItsAspectWithFortyPixelsToSpareTenBelowCentre) {
  const TViewAreaDesign D = TViewAreaDesign::Record(900, 640, Designed());
  const TViewerCase Cases[] = {
      // Height-bound: 600 - 40 high, 2/3 of it wide, centred, 10 below the middle.
      {{0, 0, 800, 600}, false, {213, 30, 373, 560}},
      // Width-bound: 300 - 40 wide, 3/2 of it high.
      {{0, 0, 300, 600}, false, {20, 115, 260, 390}},
      // Flipped: width / height = 3/2.
      {{0, 0, 800, 600}, true, {20, 56, 760, 507}},
      {{0, 0, 1000, 600}, true, {80, 30, 840, 560}},
  };
  for (const TViewerCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Container.Width << " x " << C.Container.Height << (C.Flipped ? " flipped" : ""));
    EXPECT_EQ(ContainerPanelLayout(D, C.Container, C.Flipped), C.Viewer);
  }
}

// At 30 x 30 the space left after the 40-pixel spare is negative, and the viewer comes out with
// zero width and height rather than a negative size.
TEST(ViewAreaLayout, TinyContainerGivesAnEmptyViewer) {
  const TViewAreaDesign D = TViewAreaDesign::Record(900, 640, Designed());
  const TRect Viewer = ContainerPanelLayout(D, {0, 0, 30, 30}, false);
  EXPECT_EQ(Viewer.Width, 0);
  EXPECT_EQ(Viewer.Height, 0);
}

// ---- Panels ----

TEST(SidePanels, ThreeSpeedButtonsEachShowingOnePanel) {
  // The count is asserted first so that indexes 0 to 2 below are in range.
  ASSERT_EQ(SidePanels().size(), 3u);
  EXPECT_EQ(SidePanels()[0].SpeedButton, "ControlSpeedButton");
  EXPECT_EQ(SidePanels()[0].Caption, "Control");
  EXPECT_EQ(SidePanels()[0].Shown, "ClientControlPanel");
  EXPECT_EQ(SidePanels()[1].SpeedButton, "XYSpeedButton");
  EXPECT_EQ(SidePanels()[1].Caption, "XY");
  EXPECT_EQ(SidePanels()[1].Shown, "XYPanel");
  EXPECT_EQ(SidePanels()[2].SpeedButton, "ALPSpeedButton");
  EXPECT_EQ(SidePanels()[2].Caption, "ALP CH");
  EXPECT_EQ(SidePanels()[2].Shown, "ALPPanel");
}

}  // namespace
