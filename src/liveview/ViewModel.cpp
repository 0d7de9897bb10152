/*
 * Holds the scene model of the channel matrix: a cube and a text label per channel in row-major
 * arrays, the camera, the flip state and the view direction. BuildChannelGrid lays out the arrays.
 * SetupView rebuilds them, retargets and places the camera, then turns the labels. Redraw
 * refreshes colour, height, visibility and text from live data, and CubeAt and BarTops read the
 * result. Every method that alters the model calls Changed().
 */
#include "liveview/ViewModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr float kTextLift = 0.1f;     // texts float this far above the tile's top
constexpr float kTextOffset = 0.5f;   // from the tile's middle towards the top of the screen
constexpr float kTwoLineTextOffset = 0.9f;

// Channels whose row and column parity differ get the lighter checkerboard shade.
bool IsOdd(int Row, int Column) { return (Row % 2) != (Column % 2); }

// The cube's centre height for a given height: its bottom stays where a flat tile lies.
float CubeCentreY(float Height) { return (Height - kCubeSize) / 2; }

template <typename... Args>
void Format(std::array<char, kChannelTextLength>& Text, const char* Pattern, Args... Values) {
  // snprintf truncates to the fixed buffer and always terminates it, so long labels are cut, never
  // overrun.
  std::snprintf(Text.data(), Text.size(), Pattern, Values...);
}

}  // namespace

TColourF ChannelColour(const TTileState& State, bool Odd) {
  // Touch wins over Snap, Snap over Prox, and Prox over Selected. Snap alone has no odd/even
  // shade.
  if (State.Touch) return Odd ? TColourF{0.7f, 0, 0} : TColourF{0.6f, 0, 0};
  if (State.Snap) return {0, 0.8f, 0.2f};
  if (State.Prox) return Odd ? TColourF{0, 0.4f, 0.8f} : TColourF{0, 0.3f, 0.7f};
  if (State.Selected) return Odd ? TColourF{0.95f, 0.6f, 0.3f} : TColourF{0.95f, 0.5f, 0.1f};
  return Odd ? TColourF{0.25f, 0.25f, 0.25f} : TColourF{0.2f, 0.2f, 0.2f};
}

TNoiseGrade NoiseGrade(const TNoiseView& Noise, int Channel) {
  // An unknown channel has no grade and shows grey. SNR counts higher as better, so it compares
  // with >=; other modes count lower as better. Example, SNR with Good 10 and Poor 5: 7 is Fair
  // and 4 is Poor.
  if (!Noise.Known[static_cast<size_t>(Channel)]) return TNoiseGrade::None;
  const float V = Noise.Value[static_cast<size_t>(Channel)];
  if (Noise.Mode == TNoiseDisplay::SNR)
    return V >= Noise.Good ? TNoiseGrade::Good : V >= Noise.Poor ? TNoiseGrade::Fair : TNoiseGrade::Poor;
  return V <= Noise.Good ? TNoiseGrade::Good : V <= Noise.Poor ? TNoiseGrade::Fair : TNoiseGrade::Poor;
}

TColourF NoiseColour(TNoiseGrade Grade) {
  switch (Grade) {
    case TNoiseGrade::Good: return {0.1f, 0.65f, 0.1f};
    case TNoiseGrade::Fair: return {0.85f, 0.75f, 0.1f};
    case TNoiseGrade::Poor: return {0.8f, 0.1f, 0.1f};
    case TNoiseGrade::None: break;
  }
  return {0.35f, 0.35f, 0.35f};
}

TViewModel::TViewModel() { BuildChannelGrid(false); }

void TViewModel::BuildChannelGrid(bool Flip) {
  const float W = kCubeSize;
  for (int Row = 0; Row < kLiveRows; ++Row)
    for (int Column = 0; Column < kLiveColumns; ++Column) {
      // Rebuilding resets every cube and text to defaults, so heights, visibility and labels stay
      // as set here until the next Redraw. Not flipped, L is fixed at 9, so Z falls as Column
      // rises; flipped, L = 2 x Column, so Z rises with it.
      const int I = kLiveColumns * Row + Column;
      const float L = Flip ? 2.0f * Column : 9.0f;
      TChannelCube& Cube = GridCubes[I];
      Cube = TChannelCube{};
      Cube.X = Row * W - W / 2;
      Cube.Y = -W / 2;
      Cube.Z = W * (L - Column) - W / 2;
      Cube.Emission = ChannelColour({}, IsOdd(Row, Column));
      TChannelText& Text = GridText[I];
      Text = TChannelText{};
      Text.X = 2.0f * Row - 1;
      Text.Y = -0.9f;
      Text.Z = (2 * L - 2 * Column - 1) - 0.5f;
      Format(Text.Text, "%d", Row);
    }
  Changed();
}

void TViewModel::SetupView(const TViewOptions& Options) {
  // The grid is rebuilt first because it resets the text positions that OrientGridText then sets.
  BuildChannelGrid(FFlip);
  Camera.Target = ViewTarget(FUsedTxs, FUsedRxs, FFlip);
  Camera.Place(FViewDir, Options.Display3D, Options.HideChannels);
  OrientGridText(FViewDir, Options.FDoLTA);
}

void TViewModel::OrientGridText(TViewDirection Direction, bool TwoLine) {
  // D moves each label from its tile's middle towards the screen's top for the given direction,
  // and the roll turns the text to match. Two-line labels (FDoLTA) move further.
  const float D = TwoLine ? kTwoLineTextOffset : kTextOffset;
  for (int Row = 0; Row < kLiveRows; ++Row)
    for (int Column = 0; Column < kLiveColumns; ++Column) {
      const float X0 = FFlip ? 2.0f * Row - 1 : 2.0f * Row - 0.9f;
      const float Z0 = FFlip ? 2.0f * Column - 0.9f : 17.0f - 2 * Column;
      TChannelText& Text = GridText[kLiveColumns * Row + Column];
      switch (Direction) {
        case TViewDirection::vdNorth: Text.Roll = 0; Text.X = X0; Text.Z = Z0 - D; break;
        case TViewDirection::vdSouth: Text.Roll = 180; Text.X = X0; Text.Z = Z0 + D; break;
        case TViewDirection::vdEast: Text.Roll = -90; Text.X = X0 + D; Text.Z = Z0; break;
        case TViewDirection::vdWest: Text.Roll = 90; Text.X = X0 - D; Text.Z = Z0; break;
      }
    }
  Changed();
}

void TViewModel::Redraw(const TLiveData& Live, const TViewOptions& Options) {
  const TStreamedBlocks& S = Options.Streamed;
  // Bars get height only when counts or deltas are streamed. Prox and touch colours need both
  // their option and their streamed block.
  const bool Height = Options.FDoHeight && (S.Counts || S.Deltas);
  const bool Prox = Options.FDoProx && S.Prox;
  const bool Touch = Options.FDoTouch && S.Touch;
  const bool Deltas = Options.TextDisplay == TTextDisplay::Deltas;
  for (int Row = 0; Row < kLiveRows; ++Row)
    for (int Column = 0; Column < kLiveColumns; ++Column) {
      const int I = kLiveColumns * Row + Column;
      if (Options.FDoText) SetChannelText(I, Live, Options);
      UpdateChannelCube(Height, Prox, Deltas ? Live.FCurrentDeltasCalc[I] : Live.FCurrentChsCalc[I], Column, Row,
                        Touch, Live, Options);
    }
  Changed();
}

void TViewModel::SetChannelText(int Index, const TLiveData& Live, const TViewOptions& Options) {
  auto& Text = GridText[Index].Text;
  const int Count = Live.FCurrentChs[Index], Reference = Live.FCurrentLTAs[Index];
  switch (Options.TextDisplay) {
    case TTextDisplay::None: break;
    case TTextDisplay::Counts:
      // Counts show only while counts are streamed; otherwise the label is blanked by its
      // terminator.
      if (Options.Streamed.Streaming && Options.Streamed.Counts) Format(Text, "%d", Count);
      else Text[0] = '\0';
      break;
    case TTextDisplay::References: Format(Text, "%d", Reference); break;
    case TTextDisplay::CountsAndReferences: Format(Text, "%d\n\r%d", Count, Reference); break;
    case TTextDisplay::ColRow: {
      const auto& Labels = FFlip ? Options.Grid.GridColRow : Options.Grid.GridRowCol;
      // Labels come from the table that matches the flip state.
      Format(Text, "(%s)", Labels[Index].c_str());
      break;
    }
    case TTextDisplay::Deltas: Format(Text, "%d", static_cast<int>(Live.FCurrentDeltas[Index])); break;
  }
}

void TViewModel::UpdateChannelCube(bool Height, bool Prox, float Value, int Column, int Row, bool Touch,
                                   const TLiveData& Live, const TViewOptions& Options) {
  const int I = kLiveColumns * Row + Column;
  TChannelCube& Cube = GridCubes[I];
  TChannelText& Text = GridText[I];
  // The colour is set before the disabled check, so hidden cubes still keep a current colour.
  const TTileState State{Options.ShowSelectedChannels && Options.Grid.GridSelect[I], Touch && Live.FTouchBools[I],
                         Prox && Live.FProxBools[I], Live.FSnapBools[I]};
  Cube.Emission = ChannelColour(State, IsOdd(Row, Column));
  // A disabled channel hides both its cube and its text, and skips the height and noise steps.
  if (Options.Grid.GridFinalDisabled[I]) {
    Cube.Visible = Text.Visible = false;
    return;
  }
  Cube.Visible = true;
  Cube.Height = Height ? Value : 0;
  Cube.Y = CubeCentreY(Cube.Height);
  const TStreamedBlocks& S = Options.Streamed;
  Text.Visible = Options.FDoText && (S.Counts || S.References || S.Deltas || Options.TextDisplay == TTextDisplay::ColRow);
  // Noise display overrides both the colour and the text visibility set just above.
  if (Options.Noise.Mode != TNoiseDisplay::Off) ShowNoise(I, Cube, Text, Options.Noise);
  // The label sits at the top of the bar plus kTextLift, since the centre plus half the height is
  // the top.
  if (Text.Visible) Text.Y = (Height ? 0.5f * Value : 0) + Cube.Y + kTextLift;
}

void TViewModel::ShowNoise(int Index, TChannelCube& Cube, TChannelText& Text, const TNoiseView& Noise) {
  const TNoiseGrade Grade = NoiseGrade(Noise, Index);
  Cube.Emission = NoiseColour(Grade);
  Text.Visible = Grade != TNoiseGrade::None;
  if (!Text.Visible) return;
  const float V = Noise.Value[static_cast<size_t>(Index)];
  // SNR shows one decimal; other modes show the value cut to an integer.
  if (Noise.Mode == TNoiseDisplay::SNR)
    Format(Text.Text, "%.1f", static_cast<double>(V));
  else
    Format(Text.Text, "%d", static_cast<int>(V));
}

void TViewModel::FlipLeftButtonClick(TRotateButton Button, const TViewOptions& Options) {
  FFlip = !FFlip;
  // The new direction is derived from the toggled flip state, then the whole view is set up again.
  FViewDir = RotatedViewDirection(Button, FFlip, FViewDir);
  SetupView(Options);
}

void TViewModel::LiftCameraOutOfSight() {
  Camera.Offset.Y = kHiddenChannelsHeight;
  Changed();
}

void TViewModel::MouseMove(unsigned State, int X, int Y, bool Active, const TViewOptions& Options) {
  // Changed() is called only when the camera offset moved. A facing change still signals through
  // OrientGridText.
  const TViewCamera Before = Camera;
  if (const auto Facing = Navigator.MouseMove(State, X, Y, Active, Options.Display3D, Camera, FViewDir)) {
    FViewDir = *Facing;
    OrientGridText(FViewDir, Options.FDoLTA);
  }
  if (!(Camera.Offset == Before.Offset)) Changed();
}

void TViewModel::ClearDrawing(TLiveData& Live) {
  Live.ClearDrawing();
  // Each clear gives FDrawingGeneration a new value.
  ++FDrawingGeneration;
  Changed();
}

void TViewModel::SetUsedExtent(int Txs, int Rxs) {
  // Clamped to at least one row and one column. Only the target moves: the grid is not rebuilt and
  // the camera is not placed again.
  FUsedTxs = std::clamp(Txs, 1, kLiveRows);
  FUsedRxs = std::clamp(Rxs, 1, kLiveColumns);
  Camera.Target = ViewTarget(FUsedTxs, FUsedRxs, FFlip);
  Changed();
}

// The ray from the eye through the pixel, against every visible box (slab test).
int TViewModel::CubeAt(double X, double Y, double Width, double Height) const {
  if (Width <= 0 || Height <= 0) return -1;
  const TVec3 Eye = Camera.Position();
  const double Distance = Camera.DistanceToTarget();
  if (Distance == 0) return -1;
  // Offset is the eye relative to the target, so its negation over the distance is the unit view
  // direction. Right is Forward x Up.
  const TVec3 Forward{-Camera.Offset.X / Distance, -Camera.Offset.Y / Distance, -Camera.Offset.Z / Distance};
  const TVec3 Up = Camera.Up();
  const TVec3 Right{Forward.Y * Up.Z - Forward.Z * Up.Y, Forward.Z * Up.X - Forward.X * Up.Z,
                    Forward.X * Up.Y - Forward.Y * Up.X};
  // The pixel is mapped to [-1, 1] and scaled by the half-width tangent; vertically it uses Height
  // / Width and flips the sign, since pixel y runs down. Example: the centre pixel gives Across 0
  // and Down 0, so the ray is Forward.
  const double Across = (2 * X / Width - 1) * kViewTanHalfWidth;
  const double Down = (1 - 2 * Y / Height) * kViewTanHalfWidth * Height / Width;
  const TVec3 Ray{Forward.X + Right.X * Across + Up.X * Down, Forward.Y + Right.Y * Across + Up.Y * Down,
                  Forward.Z + Right.Z * Across + Up.Z * Down};
  int Nearest = -1;
  double NearestAt = std::numeric_limits<double>::infinity();
  for (int I = 0; I < kLiveChannels; ++I) {
    const TChannelCube& Cube = GridCubes[I];
    if (!Cube.Visible) continue;
    // A flat tile still has a top to hit: it is given a sliver of height.
    const double Half[3] = {Cube.Width / 2.0, std::max(std::abs(Cube.Height) / 2.0, 1e-3), Cube.Depth / 2.0};
    const double Centre[3] = {Cube.X, Cube.Y, Cube.Z};
    const double From[3] = {Eye.X, Eye.Y, Eye.Z};
    const double Along[3] = {Ray.X, Ray.Y, Ray.Z};
    // Enter starts at 0, so boxes wholly behind the eye give Leave < Enter and are missed. The ray
    // is not normalised, but every box uses the same ray, so Enter values still compare.
    double Enter = 0, Leave = std::numeric_limits<double>::infinity();
    for (int Axis = 0; Axis < 3 && Enter <= Leave; ++Axis) {
      const double Low = Centre[Axis] - Half[Axis] - From[Axis], High = Centre[Axis] + Half[Axis] - From[Axis];
      if (Along[Axis] == 0) {
        // A ray parallel to an axis misses when the eye lies outside that slab.
        if (Low > 0 || High < 0) Enter = std::numeric_limits<double>::infinity();
        continue;
      }
      const double A = Low / Along[Axis], B = High / Along[Axis];
      Enter = std::max(Enter, std::min(A, B));
      Leave = std::min(Leave, std::max(A, B));
    }
    // The nearest entry wins; -1 stays when nothing is hit.
    if (Enter <= Leave && Enter < NearestAt) {
      NearestAt = Enter;
      Nearest = I;
    }
  }
  return Nearest;
}

double TViewModel::BarTops() const {
  // The highest top of the visible cubes, never below the tile plane.
  double Top = kTilePlaneY;
  for (const TChannelCube& Cube : GridCubes)
    if (Cube.Visible) Top = std::max(Top, static_cast<double>(Cube.Y + std::abs(Cube.Height) / 2));
  return Top;
}
