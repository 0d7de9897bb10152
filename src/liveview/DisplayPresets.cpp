/*
 * Holds the constant tables behind the display choices (presets, processing speeds, side panels)
 * and looks rows up by enum value or by name. The view-area geometry is worked out by pure
 * functions. Record turns the designed panel places into gaps and an aspect ratio.
 * FormResizeLayout then uses those gaps to move the right-hand panels and stretch the container
 * for a new area size, and ContainerPanelLayout fits the viewer into the container at the recorded
 * aspect.
 */
#include "liveview/DisplayPresets.h"

#include "common/MainControls.h"

#include <algorithm>
#include <cmath>

namespace {

using enum TPreset;
using enum TPresetDrawing;
using enum TTextDisplay;

// Rows must stay in TPreset order, because PresetSettings indexes this array by the enum's value;
// each row's fields follow TPresetSettings' member order.
constexpr std::array<TPresetSettings, kPresetCount> kPresets{{
    {Min2D, MainCtl::Pre2DDefButton, "Minimum", "", "2d-minimum",
     false, false, None, Disabled, false, false, false, false, "Preset : 2D - Default"},
    {Basic2D, MainCtl::Pre2DBasicButton, "Basic", "Counts && Drawing", "2d-basic",
     false, false, Counts, ByInd2DCheck, false, false, false, false, "Preset : 2D - Basic"},
    {Advanced2D, MainCtl::Pre2DAdvButton, "Advanced", "Counts, References, Drawing, Diamonds && Active Area", "2d-advanced",
     false, false, CountsAndReferences, ByInd2DCheck, true, true, false, false, "Preset : 2D - Advanced"},
    {XYDrawing2D, MainCtl::Pre2DXYButton, "XY Drawing", "Drawing, Diamonds && Active Area", "2d-xy",
     true, false, None, ByInd2DCheck, true, true, true, false, "Preset : 2D - XY Drawing"},
    {Min3D, MainCtl::Pre3DDefButton, "Minimum", "", "3d-minimum",
     false, true, None, Disabled, false, false, false, false, "Preset : 3D - Default"},
    {Basic3D, MainCtl::Pre3DBasicButton, "Basic", "Counts Display", "3d-basic",
     false, true, Counts, Disabled, false, false, false, false, "Preset : 3D - Basic"},
    {Advanced3D, MainCtl::Pre3DAdvButton, "Advanced", "Counts, Drawing && Active Area", "3d-advanced",
     false, true, Counts, Indicators, false, true, false, false, "Preset : 3D - Advanced"},
}};

// Rows must stay in TProcessingSpeed order for ProcessingOption's index lookup. IntervalMs runs
// from 55 for Slow down to 0 for Realtime.
constexpr std::array<TProcessingOption, 5> kProcessingOptions{{
    {TProcessingSpeed::Slow, "Slow1", 55},
    {TProcessingSpeed::SlowToMedium, "Slowtomedium1", 40},
    {TProcessingSpeed::Medium, "Medium1", 30},
    {TProcessingSpeed::MediumToFast, "Mediumtofast1", 20},
    {TProcessingSpeed::Realtime, "Realtime1", 0},
}};

constexpr std::array<TSidePanelInfo, 3> kSidePanels{{
    {TSidePanel::Control, MainCtl::ControlSpeedButton, "Control", MainCtl::ClientControlPanel},
    {TSidePanel::XY, MainCtl::XYSpeedButton, "XY", MainCtl::XYPanel},
    {TSidePanel::ALP, MainCtl::ALPSpeedButton, "ALP CH", MainCtl::ALPPanel},
}};

}  // namespace

const std::array<TPresetSettings, kPresetCount>& Presets() { return kPresets; }

const TPresetSettings& PresetSettings(TPreset Preset) { return kPresets[static_cast<size_t>(Preset)]; }

std::optional<TPreset> PresetByName(std::string_view Name) {
  // Names are compared exactly, so matching is case-sensitive. Names are unique in the table, and
  // an unknown name gives nullopt.
  for (const TPresetSettings& Settings : kPresets)
    if (Settings.Name == Name) return Settings.Preset;
  return std::nullopt;
}

TDrawMode PresetDrawMode(TPresetDrawing Drawing, bool Ind2DChecked) {
  switch (Drawing) {
    case Disabled: return TDrawMode::Disabled;
    case ByInd2DCheck: return Ind2DChecked ? TDrawMode::Indicators : TDrawMode::LineDraw;
    case Indicators: return TDrawMode::Indicators;
  }
  // Reached only by a value outside the enumerators, which falls back to no drawing.
  return TDrawMode::Disabled;
}

std::string_view CustomPresetCaption(bool Display3D) {
  return Display3D ? "Preset : 3D - Custom" : "Preset : 2D - Custom";
}

int PresetButtonImage(TPreset Preset, bool Ind2DChecked) {
  int First = 0;
  switch (Preset) {
    case Basic2D: First = 0; break;
    case Advanced2D: First = 2; break;
    case XYDrawing2D: First = 4; break;
    default: return -1;
  }
  // For example, Advanced2D with Ind2DCheck ticked gives 2 + 1 = 3.
  return First + (Ind2DChecked ? 1 : 0);
}

TDisplayStreamChoice DisplayStreamChoice(TTextDisplay Text, bool Display3D, bool In2DDrawOnly) {
  TDisplayStreamChoice Choice;
  // The 3D display forces the counts except when deltas are shown. In 3D, None gives counts only
  // and Deltas gives deltas only, while in 2D References gives references only.
  Choice.Counts = Text == Counts || Text == CountsAndReferences || (Display3D && Text != Deltas);
  Choice.References = Text == References || Text == CountsAndReferences;
  Choice.Deltas = Text == Deltas;
  // Prox, touch and snap are switched together: all on unless the display only draws in 2D.
  Choice.Prox = Choice.Touch = Choice.Snap = !In2DDrawOnly;
  return Choice;
}

const std::array<TProcessingOption, 5>& ProcessingOptions() { return kProcessingOptions; }

const TProcessingOption& ProcessingOption(TProcessingSpeed Speed) { return kProcessingOptions[static_cast<size_t>(Speed)]; }

const std::array<TSidePanelInfo, 3>& SidePanels() { return kSidePanels; }

TViewAreaDesign TViewAreaDesign::Record(int Width, int Height, const TViewAreaLayout& Designed) {
  TViewAreaDesign Design;
  const TRect& Container = Designed.ContainerPanel;
  const TRect& Right = Designed.RightPanels;
  // The three gaps are measured once from the designed places, so later resizes keep the same
  // margins whatever size the window takes.
  Design.Spacing1 = Right.Left - Container.Right();
  Design.Spacing2 = Width - Right.Right();
  Design.Spacing3 = Height - Container.Bottom();
  Design.OriginalWidth = Designed.Panel2.Width;
  Design.OriginalHeight = Designed.Panel2.Height;
  // A zero-sized designed viewer leaves both ratios at their default of 1, avoiding a division by
  // zero.
  if (Design.OriginalWidth > 0 && Design.OriginalHeight > 0) {
    Design.OriginalScale = static_cast<double>(Design.OriginalHeight) / Design.OriginalWidth;
    Design.OriginalScaleFlip = static_cast<double>(Design.OriginalWidth) / Design.OriginalHeight;
  }
  return Design;
}

TViewAreaLayout FormResizeLayout(const TViewAreaDesign& Design, const TViewAreaLayout& Current, int Width, int Height) {
  TViewAreaLayout Layout = Current;
  Layout.Width = Width;
  Layout.Height = Height;
  // The right-hand panels keep their width and right gap and move with the right edge. With
  // Spacing2 10, a panel 200 wide and Width 1000, Left is 790.
  Layout.RightPanels.Left = Width - Design.Spacing2 - Current.RightPanels.Width;
  // The zero floor keeps heights and widths from going negative when the area is smaller than the
  // fixed gaps.
  Layout.RightPanels.Height = std::max(0, Height - Current.RightPanels.Top - Design.Spacing3);
  Layout.ButtonPanel.Left = Layout.RightPanels.Left;
  // The container takes whatever is left between its fixed left edge and the right-hand panels:
  // with Spacing1 6 and the container at 0, the width is 790 - 6 = 784.
  Layout.ContainerPanel.Width = std::max(0, Layout.RightPanels.Left - Design.Spacing1 - Current.ContainerPanel.Left);
  Layout.ContainerPanel.Height = std::max(0, Height - Current.ContainerPanel.Top - Design.Spacing3);
  return Layout;
}

TRect ContainerPanelLayout(const TViewAreaDesign& Design, const TRect& Container, bool FlippedAspect) {
  // Width / height of the viewer.
  const double Aspect = FlippedAspect ? Design.OriginalScaleFlip : Design.OriginalScale;
  const int Room = Container.Width - kViewerMargin;
  // The viewer first takes the full height and the matching width, and shrinks to the available
  // width only when that is too wide.
  double Height = Container.Height - kViewerMargin;
  double Width = Height * Aspect;
  if (Width > Room) {
    Width = Room;
    // For a 500 x 400 container and aspect 1.5: height 360 gives width 540, more than the 460
    // available, so the width becomes 460 and the height 306.7, rounded to 307.
    Height = Width / Aspect;
  }
  TRect Viewer;
  Viewer.Width = std::max(0, static_cast<int>(std::lround(Width)));
  Viewer.Height = std::max(0, static_cast<int>(std::lround(Height)));
  // Integer division rounds odd leftovers down. In the example above Left is 20 and Top is 93 / 2
  // + 10 = 56.
  Viewer.Left = (Container.Width - Viewer.Width) / 2;
  Viewer.Top = (Container.Height - Viewer.Height) / 2 + kViewerBelowCentre;
  return Viewer;
}
