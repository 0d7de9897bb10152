#pragma once
// The display choices of the main window's right-hand side, free of widgets: the seven one-click
// presets, the stream options the display needs, the processing speeds that pace the display,
// the three switchable panels, and the geometry of the view area (the container of the viewer,
// the viewer kept at its aspect ratio, the right-hand panels at the right edge).
//
// The main window's handlers (TMainForm) apply these tables to their controls; nothing here
// touches a control or the CT.

#include <array>
#include <optional>
#include <string_view>

#include "common/MainControls.h"
#include "liveview/ViewOptions.h"

// ---- Presets ----

enum class TPreset { Min2D, Basic2D, Advanced2D, XYDrawing2D, Min3D, Basic3D, Advanced3D };

// What a preset does with the drawing radio buttons.
enum class TPresetDrawing {
  Disabled,      // "Drawing Disabled"
  ByInd2DCheck,  // "Indicators" when Ind2DCheck is ticked, else "Line Draw"
  Indicators,    // "Indicators"
};

struct TPresetSettings {
  TPreset Preset;
  std::string_view Button;   // the preset button
  std::string_view Caption;  // the button's caption
  std::string_view Hint;     // empty for the two "Minimum" buttons
  std::string_view Name;     // the preset's name on the command line ("2d-basic")
  bool In2DDrawOnly;         // FIn2DDrawOnly
  bool Display3D;            // Dis2D3DRadio
  TTextDisplay Text;         // TextDispRadio
  TPresetDrawing Drawing;
  bool DiamondGrid;          // DiamondCheck
  bool ActiveArea;           // ActiveAreaCheck
  bool HideChannels;         // HideChCheck
  bool FullCanvas;           // FullCanvCheck
  std::string_view PresetCaption;  // what PresetPanel shows afterwards
};

inline constexpr int kPresetCount = 7;
const std::array<TPresetSettings, kPresetCount>& Presets();
const TPresetSettings& PresetSettings(TPreset Preset);
std::optional<TPreset> PresetByName(std::string_view Name);

// The drawing mode a preset selects.
TDrawMode PresetDrawMode(TPresetDrawing Drawing, bool Ind2DChecked);

// The caption of PresetPanel at start, and after a custom change of the 2D or 3D display.
inline constexpr std::string_view kStartPresetCaption = "Preset : 2D - Default";
std::string_view CustomPresetCaption(bool Display3D);

// ---- Drawing controls ----

// The radio buttons of the "Drawing" group, in TDrawMode order.
inline constexpr std::array<std::string_view, 4> kDrawModeButtons = {MainCtl::DrawDisRadio, MainCtl::LineDrawCheck,
                                                                     MainCtl::IndicatorsRadio, MainCtl::RelativeRadio};
// Items of TextDispRadio in TTextDisplay order, and of Dis2D3DRadio.
inline constexpr std::array<std::string_view, 6> kTextDisplayItems = {"None", "Counts", "References",
                                                                      "Counts && References", "(Col, Row)", "Deltas"};
inline constexpr int kDisplay3DItem = 0;
inline constexpr int kDisplay2DItem = 1;

// The image of the three 2D preset buttons follows Ind2DCheck: k + 1 when ticked, else k, with
// k = 0 for "Basic", 2 for "Advanced", 4 for "XY Drawing" (their disabled images are 10 further
// on from the other mode's). -1 for the other presets, which show no image.
int PresetButtonImage(TPreset Preset, bool Ind2DChecked);

// ---- Stream options of the display ----

// The channel blocks the display needs streamed.
struct TDisplayStreamChoice {
  bool Counts = false;
  bool References = false;
  bool Deltas = false;
  bool Prox = false;
  bool Touch = false;
  bool Snap = false;
  friend bool operator==(const TDisplayStreamChoice&, const TDisplayStreamChoice&) = default;
};

// By the text display; the 3D bars need the counts unless the deltas are shown; the "XY Drawing"
// preset (In2DDrawOnly) needs no channel states.
TDisplayStreamChoice DisplayStreamChoice(TTextDisplay Text, bool Display3D, bool In2DDrawOnly);

// ---- Processing speed ----

enum class TProcessingSpeed { Slow, SlowToMedium, Medium, MediumToFast, Realtime };

struct TProcessingOption {
  TProcessingSpeed Speed;
  std::string_view MenuItem;
  int IntervalMs;  // the least time between two display refreshes; 0 for every frame
};
const std::array<TProcessingOption, 5>& ProcessingOptions();
const TProcessingOption& ProcessingOption(TProcessingSpeed Speed);
// The refresh interval of "Realtime (Default)" for the gesture demo's scene timer.
inline constexpr int kRealtimeTimerInterval = 10;

// ---- The right-hand panels ----

enum class TSidePanel { Control, XY, ALP };

struct TSidePanelInfo {
  TSidePanel Panel;
  std::string_view SpeedButton;
  std::string_view Caption;  // of the speed button
  std::string_view Shown;    // the panel it shows
};
const std::array<TSidePanelInfo, 3>& SidePanels();
// The four panels that share the place below ButtonPanel.
inline constexpr std::array<std::string_view, 4> kRightPanels = {MainCtl::ClientControlPanel, MainCtl::ControlPanel, MainCtl::XYPanel,
                                                                 MainCtl::ALPPanel};

// ---- Geometry of the view area ----

struct TRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The view area to the right of the left panel: ContainerPanel holds the viewer Panel2;
// ButtonPanel with the speed buttons stands above the right-hand panels, which share one place
// (ClientControlPanel's) at the right edge.
struct TViewAreaLayout {
  int Width = 0, Height = 0;  // of the whole area
  TRect ContainerPanel;
  TRect Panel2;
  TRect ButtonPanel;
  TRect RightPanels;  // ClientControlPanel, and aligned with it ControlPanel, XYPanel, ALPPanel
  friend bool operator==(const TViewAreaLayout&, const TViewAreaLayout&) = default;
};

// What is recorded when the window is created: the gaps around the panels and the viewer's
// size, whose height / width (OriginalScale) is the width / height the unflipped viewer keeps
// (its 10 channels across, 15 down), and whose width / height (OriginalScaleFlip) the flipped one.
struct TViewAreaDesign {
  int Spacing1 = 0;  // between ContainerPanel and ClientControlPanel
  int Spacing2 = 0;  // right margin of ClientControlPanel
  int Spacing3 = 0;  // bottom margin of ContainerPanel and the right-hand panels
  int OriginalWidth = 0;
  int OriginalHeight = 0;
  double OriginalScale = 1;
  double OriginalScaleFlip = 1;

  // From the designed places of the area (Width x Height) and its panels.
  static TViewAreaDesign Record(int Width, int Height, const TViewAreaLayout& Designed);
};

inline constexpr int kViewerMargin = 40;     // ContainerPanel keeps this much around the viewer
inline constexpr int kViewerBelowCentre = 10;

// The panels for an area of Width x Height: the right-hand panels at the right edge with their
// gaps, the container stretched between its left edge and them, both down to the bottom gap.
// Current gives the places that do not change (left and top edges, widths of the right side);
// the viewer is left as it is (ContainerPanelLayout places it).
TViewAreaLayout FormResizeLayout(const TViewAreaDesign& Design, const TViewAreaLayout& Current, int Width, int Height);
// The viewer inside the container, at the aspect ratio of the design, flipped (or during the
// gesture demo) with the other one; centred horizontally, 10 pixels below vertical centre.
TRect ContainerPanelLayout(const TViewAreaDesign& Design, const TRect& Container, bool FlippedAspect);
