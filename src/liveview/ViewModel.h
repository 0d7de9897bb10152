#pragma once
// The channel-matrix view without its window: one tile (a box) and one flat text per channel,
// their colours, heights, texts and places, the camera and the mouse navigation. The OpenGL
// widget draws exactly what this holds (and the overlay of TOverlay over it).
//
// Scene coordinates: y is up; tile (r, c) is a 2 x 2 box centred at x = 2r - 1 and
// z = 17 - 2c (not flipped) or z = 2c - 1 (flipped), its bottom at y = -1. Seen from the
// 2D cameras, the unflipped matrix shows its 10 columns across and 15 rows down; the flipped
// one its 15 rows across.
//
// The main window owns the model and its TViewOptions, and calls:
//   SetupView            when the view is set up (creation, display change, "Reset View", ...)
//   Redraw               on every display refresh, after the live data changed
//   FlipLeftButtonClick  for the rotate buttons
//   ClearDrawing         for the erase button, "Reset View", the drawing modes, the start
// OnChanged tells the widget to repaint.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "liveview/Camera.h"
#include "liveview/TileMapping.h"
#include "chip/LiveData.h"
#include "liveview/ViewOptions.h"

struct TColourF {
  float R = 0, G = 0, B = 0;
  friend bool operator==(const TColourF&, const TColourF&) = default;
};

// The states that colour a tile, each already combined with its display option.
struct TTileState {
  bool Selected = false;  // ShowSelectedChannels and selected in the settings grid
  bool Touch = false;     // touch colouring on and the channel in touch
  bool Prox = false;      // prox colouring on and the channel in prox
  bool Snap = false;      // the channel in snap
};

// The tile colour: checker base, replaced by selected, by touch, and (unless the tile shows
// touch) by prox and then by snap. A tile is odd when its row and column differ in parity.
TColourF ChannelColour(const TTileState& State, bool Odd);

// A tile of the noise display: green when the figure is good, yellow when fair, red when poor,
// grey when the channel has none.
enum class TNoiseGrade { None, Good, Fair, Poor };
TNoiseGrade NoiseGrade(const TNoiseView& Noise, int Channel);
TColourF NoiseColour(TNoiseGrade Grade);

inline constexpr float kCubeSize = 2.0f;
inline constexpr float kTextScale = 0.02f;       // world units per font pixel
inline constexpr int kTextFontPixels = 33;
inline constexpr int kChannelTextLength = 24;

struct TChannelCube {
  float X = 0, Y = 0, Z = 0;  // centre
  float Width = kCubeSize, Height = 0, Depth = kCubeSize;  // along x, y, z
  TColourF Emission;
  bool Visible = true;
  friend bool operator==(const TChannelCube&, const TChannelCube&) = default;
};

// A text lying flat on the tiles, read from above. Roll turns it about the vertical axis: at 0
// it reads along +x with its top towards -z. (X, Y, Z) is the middle of its top edge.
struct TChannelText {
  float X = 0, Y = 0, Z = 0;
  float Roll = 0;  // degrees
  bool Visible = false;
  std::array<char, kChannelTextLength> Text{};  // NUL-terminated; two lines are split by "\n\r"

  std::string_view View() const { return Text.data(); }
  // Same place, turn, visibility and characters (whatever follows the terminating NUL).
  friend bool operator==(const TChannelText& A, const TChannelText& B) {
    return A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.Roll == B.Roll && A.Visible == B.Visible && A.View() == B.View();
  }
};

class TViewModel {
public:
  TViewModel();

  // Frees and builds the 150 tiles and texts for the flip state: checker colours, no height,
  // texts hidden and reading their row number.
  void BuildChannelGrid(bool Flip);
  // Builds the grid for FFlip, places the camera for FViewDir and the display, and turns the
  // texts for FViewDir.
  void SetupView(const TViewOptions& Options);
  // Texts, colours and heights of all channels from the live data.
  void Redraw(const TLiveData& Live, const TViewOptions& Options);
  // Turns and places the texts so that they read upright from the view direction.
  void OrientGridText(TViewDirection Direction, bool TwoLine);

  // A rotate button: toggles the flip, picks the new view direction, and sets the view up.
  // The main window keeps the viewer's aspect before and refreshes texts and the settings
  // grid's view after.
  void FlipLeftButtonClick(TRotateButton Button, const TViewOptions& Options);
  // "Hide Channels" ticked: the camera rises until the tiles are out of sight.
  void LiftCameraOutOfSight();

  // The channels in use (the settings window's view extent): the camera aims at their middle,
  // now and after every set-up and rotation, so that they fill the middle of the viewer.
  void SetUsedExtent(int Txs, int Rxs);
  int UsedTxs() const { return FUsedTxs; }
  int UsedRxs() const { return FUsedRxs; }

  // The visible tile under the viewer pixel (X, Y) of a viewer Width x Height pixels, nearest
  // to the eye; -1 when there is none.
  int CubeAt(double X, double Y, double Width, double Height) const;
  // The top of the tallest shown bar, at least the tile plane: in the 3D display the overlay
  // lies there, so that a touch shows on the tops of the bars that sense it (they are the
  // tallest) rather than at their feet, which the perspective moves away.
  double BarTops() const;

  // Mouse navigation (3D display of the active window only).
  void MouseDown(int X, int Y) { Navigator.MouseDown(X, Y); }
  void MouseMove(unsigned State, int X, int Y, bool Active, const TViewOptions& Options);
  void Resized() { Navigator.Resized(); }

  // Empties the draw history and repaints.
  void ClearDrawing(TLiveData& Live);
  // Changes with every ClearDrawing: what was drawn of the history before is gone.
  uint32_t DrawingGeneration() const { return FDrawingGeneration; }

  std::array<TChannelCube, kLiveChannels> GridCubes;
  std::array<TChannelText, kLiveChannels> GridText;
  bool FFlip = false;
  TViewDirection FViewDir = TViewDirection::vdWest;
  TViewCamera Camera;
  TViewNavigator Navigator;

  // The scene changed; the widget repaints.
  std::function<void()> OnChanged;

private:
  void UpdateChannelCube(bool Height, bool Prox, float Value, int Column, int Row, bool Touch, const TLiveData& Live,
                         const TViewOptions& Options);
  void SetChannelText(int Index, const TLiveData& Live, const TViewOptions& Options);
  void ShowNoise(int Index, TChannelCube& Cube, TChannelText& Text, const TNoiseView& Noise);
  void Changed() const {
    if (OnChanged) OnChanged();
  }

  uint32_t FDrawingGeneration = 0;
  int FUsedTxs = kLiveRows;
  int FUsedRxs = kLiveColumns;
};
