/*
 * Draws the channel view's flat overlay by working out the tile geometry once in the constructor
 * and then sending lines and filled ellipses to an IOverlaySink in a fixed order: grid and
 * borders, then traces in "Line Draw" mode, then ring indicators. The tile size, margins and
 * indicator radii are shared by every pass, and by MapPoint, which places each touch for both
 * traces and indicators. TraceWidthsDiffer skips exactly the strokes DrawTraces skips, so it
 * reports width changes only for strokes that are really drawn.
 */
#include "liveview/Overlay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDiamondOpacity = 0.5f;
constexpr float kDiamondOpacityHidden = 0.3f;  // with "Hide Channels"
constexpr float kActiveAreaOpacity = 0.8f;
constexpr float kActiveDrawingAreaOpacityHidden = 0.6f;
constexpr float kIndicatorSize = 4;
constexpr float kLeastIndicatorSize = 3;
constexpr float kStrengthScale = 10;  // a strength of TSMax gives 10

// Joins each point to the next, so fewer than two points draw nothing. Previous points into the
// initializer list's backing array, which lives for the whole call.
void Polyline(IOverlaySink& Sink, std::initializer_list<TCanvasPoint> Points, float Width, TRGB Colour, float Opacity) {
  const TCanvasPoint* Previous = nullptr;
  for (const TCanvasPoint& Point : Points) {
    if (Previous) Sink.Line({Previous->X, Previous->Y, Point.X, Point.Y, Width, Colour, Opacity});
    Previous = &Point;
  }
}

// The first corner is repeated at the end, which gives four closed sides.
void Rectangle(IOverlaySink& Sink, float Left, float Top, float Right, float Bottom, float Width, TRGB Colour,
               float Opacity) {
  Polyline(Sink, {{Left, Top}, {Right, Top}, {Right, Bottom}, {Left, Bottom}, {Left, Top}}, Width, Colour, Opacity);
}

// The size grows linearly with strength: a strength of TSMax gives 10 and half of it gives 5. A
// TSMax of zero or less gives 0, so there is no division by zero.
float StrengthSize(float Strength, int TSMax) { return TSMax > 0 ? kStrengthScale / TSMax * Strength : 0; }

}  // namespace

// Flip swaps the tile counts and the active counts together. Example, not flipped: XRes 1000 gives
// DWidth 100, and MaxRxs 8 gives Ax 8 and Mx (10 - 8) x 100 / 2 = 100, so the active area spans
// 100..900.
TOverlay::TOverlay(int XResolution, int YResolution, bool Flip, int MaxTxs, int MaxRxs)
    : XRes(static_cast<float>(XResolution)), YRes(static_cast<float>(YResolution)) {
  Nx = Flip ? kLiveRows : kLiveColumns;
  Ny = Flip ? kLiveColumns : kLiveRows;
  Ax = std::clamp(Flip ? MaxTxs : MaxRxs, 0, Nx);
  Ay = std::clamp(Flip ? MaxRxs : MaxTxs, 0, Ny);
  DWidth = XRes / Nx;
  DHeight = YRes / Ny;
  Mx = (Nx - Ax) * DWidth / 2;
  My = (Ny - Ay) * DHeight / 2;
  // The aspect falls back to 1 when XRes is zero. Example with 1000 x 500 (aspect 0.5): not
  // flipped, Rx 40 and Ry 13.2; flipped, Rx 80 and Ry about 60.6.
  const float Aspect = XRes > 0 ? YRes / XRes : 1;
  if (Flip) {
    Rx = Aspect > 0 ? XRes / (25 * Aspect) : 0;
    Ry = Rx * Aspect / 0.66f;
  } else {
    Rx = XRes / 25;
    Ry = Rx * Aspect * 0.66f;
  }
}

void TOverlay::Draw(const TLiveData& Live, const TViewOptions& Options, IOverlaySink& Sink) const {
  // The whole draw history from record 0 up to FDrawBufIndex is redrawn on every render.
  // Indicators come last, so they lie on top.
  DrawGrid(Options, Sink);
  if (Options.DrawMode == TDrawMode::LineDraw) DrawTraces(Live, Options, 0, Live.FDrawBufIndex, Sink);
  DrawIndicators(Live, Options, Sink);
}

void TOverlay::DrawGrid(const TViewOptions& Options, IOverlaySink& Sink) const {
  if (Options.DiamondGrid) DrawDiamonds(Options.HideChannels ? kDiamondOpacityHidden : kDiamondOpacity, Sink);
  Polyline(Sink, {{0, 1}, {XRes - 1, 1}, {XRes - 1, YRes}, {0, YRes}, {0, 0}}, kGridPenWidth, kOverlayWhite, 1);
  float Opacity = 1;
  // The active-area border is skipped when channels are hidden with neither the diamond grid nor
  // the active area on, and it is never drawn while the gesture demo runs. Its 0.8 opacity carries
  // over to the dashed area unless HideChannels replaces it with 0.6.
  if ((!Options.HideChannels || Options.DiamondGrid || Options.ActiveArea) && !Options.GestureDemoRunning) {
    Opacity = kActiveAreaOpacity;
    Rectangle(Sink, Mx, My, XRes - Mx, YRes - My, kGridPenWidth, kOverlayWhite, Opacity);
  }
  if (Options.HideChannels) Opacity = kActiveDrawingAreaOpacityHidden;
  if (Options.ActiveArea) DrawDashedActiveDrawingArea(Opacity, Sink);
}

void TOverlay::DrawDiamonds(float Opacity, IOverlaySink& Sink) const {
  // Vertices lie on the Ax + 1 tile boundaries, and each diamond reaches half a tile to either
  // side. With Ax 0 the single boundary has neither edge, so nothing is drawn.
  for (int K = 0; K <= Ax; ++K) {
    const float X = Mx + K * DWidth;
    // The outer diamonds show as halves: no right-hand edges on the last line, no left-hand
    // edges on the first.
    const bool RightEdges = K < Ax, LeftEdges = K > 0;
    for (int N = 0; N < Ay; ++N) {
      const TCanvasPoint Top{X, My + N * DHeight}, Right{X + DWidth / 2, Top.Y + DHeight / 2},
          Bottom{X, Top.Y + DHeight}, Left{X - DWidth / 2, Top.Y + DHeight / 2};
      if (RightEdges) Polyline(Sink, {Top, Right, Bottom}, kGridPenWidth, kOverlayGrey, Opacity);
      if (LeftEdges) Polyline(Sink, {Bottom, Left, Top}, kGridPenWidth, kOverlayGrey, Opacity);
    }
  }
}

void TOverlay::DrawDashedActiveDrawingArea(float Opacity, IOverlaySink& Sink) const {
  // The dashed rectangle runs through the centres of the outer active tiles, the same place
  // MapPoint sends the trackpad's corners to.
  const float Left = Mx + DWidth / 2, Right = XRes - Mx - DWidth / 2;
  const float Top = My + DHeight / 2, Bottom = YRes - My - DHeight / 2;
  // Each side is cut into 2 x (active tiles) + 1 pieces; the even ones are drawn.
  const int Across = 2 * Ax + 1, Down = 2 * Ay + 1;
  const float PieceX = (Right - Left) / Across, PieceY = (Bottom - Top) / Down;
  auto Piece = [&](TCanvasPoint From, TCanvasPoint To) {
    Sink.Line({From.X, From.Y, To.X, To.Y, kActiveDrawingAreaPenWidth, kOverlayGrey, Opacity});
  };
  // Only even pieces 0, 2, ..., 2Ax are drawn, giving Ax + 1 dashes per side. Example: Ax 8 gives
  // 17 pieces, and the 9 dashes begin and end at the corners.
  for (int P = 0; P < Across; P += 2) {
    const float X0 = Left + P * PieceX, X1 = X0 + PieceX;
    Piece({X0, Top}, {X1, Top});
    Piece({X0, Bottom}, {X1, Bottom});
  }
  for (int P = 0; P < Down; P += 2) {
    const float Y0 = Top + P * PieceY, Y1 = Y0 + PieceY;
    Piece({Left, Y0}, {Left, Y1});
    Piece({Right, Y0}, {Right, Y1});
  }
}

void TOverlay::DrawTraces(const TLiveData& Live, const TViewOptions& Options, int First, int Last,
                          IOverlaySink& Sink) const {
  // Bounds are clamped: Points to the record width, First to 0 and Last to the buffer size. A
  // range out of bounds draws fewer records and never reads past the buffer.
  const int Points = std::clamp(Options.MaxMultiTouches, 0, kLivePoints);
  Last = std::min(Last, static_cast<int>(Live.FDrawBuf.size()));
  for (int Record = std::max(First, 0); Record < Last; ++Record) {
    const TDrawRecord& R = Live.FDrawBuf[Record];
    for (int J = 0; J < Points; ++J) {
      // Each record holds, per finger J, the current and previous positions and the strength. It
      // adds one segment per finger, from the previous point to the current one, coloured by J.
      const float X = R[kDrawX + J], Y = R[kDrawY + J];
      const float PrevX = R[kDrawPrevX + J], PrevY = R[kDrawPrevY + J];
      // A record whose previous point is "no touch" starts a stroke: nothing to join.
      if (X >= kOffCanvas || Y >= kOffCanvas || (PrevX == kNoTouch && PrevY == kNoTouch)) continue;
      const TCanvasPoint From = MapPoint(PrevX, PrevY, Options.Origin, Options.FullCanvas);
      const TCanvasPoint To = MapPoint(X, Y, Options.Origin, Options.FullCanvas);
      Sink.Line({From.X, From.Y, To.X, To.Y, TraceWidth(Options.TouchStrength, R[kDrawTS + J], Live.TSMax),
                 Options.DrawColor[J], 1});
    }
  }
}

bool TOverlay::TraceWidthsDiffer(const TLiveData& Live, const TViewOptions& Options, int First, int Last, int Before,
                                 int After) {
  // Without touch strength every width is kTracePenWidth, and with equal TSMax the widths are
  // equal, so either case cannot differ.
  if (!Options.TouchStrength || Before == After) return false;
  const int Points = std::clamp(Options.MaxMultiTouches, 0, kLivePoints);
  Last = std::min(Last, static_cast<int>(Live.FDrawBuf.size()));
  for (int Record = std::max(First, 0); Record < Last; ++Record) {
    const TDrawRecord& R = Live.FDrawBuf[Record];
    for (int J = 0; J < Points; ++J) {
      // The strokes DrawTraces skips do not count.
      if (R[kDrawX + J] >= kOffCanvas || R[kDrawY + J] >= kOffCanvas ||
          (R[kDrawPrevX + J] == kNoTouch && R[kDrawPrevY + J] == kNoTouch))
        continue;
      // Widths are rounded, so small changes vanish. Example: a strength of 30 gives 3 px at TSMax
      // 100 and 2.7 rounded to 3 at TSMax 110; both are raised to 4.
      if (TraceWidth(true, R[kDrawTS + J], Before) != TraceWidth(true, R[kDrawTS + J], After)) return true;
    }
  }
  return false;
}

void TOverlay::DrawIndicators(const TLiveData& Live, const TViewOptions& Options, IOverlaySink& Sink) const {
  if (Options.DrawMode == TDrawMode::Relative) {
    // The relative cursor is used as canvas coordinates directly, without MapPoint.
    DrawRings({static_cast<float>(Live.RelXCur), static_cast<float>(Live.RelYCur)}, kIndicatorSize,
              Options.DrawColor[0], Sink);
    return;
  }
  if (Options.DrawMode != TDrawMode::Indicators) return;
  // The latest record is the one just before FDrawBufIndex; at index 0, record 0 is read.
  const TDrawRecord& R = Live.FDrawBuf[Live.FDrawBufIndex > 0 ? Live.FDrawBufIndex - 1 : 0];
  const int Points = std::clamp(Options.MaxMultiTouches, 0, kLivePoints);
  for (int J = 0; J < Points; ++J) {
    const float X = R[kDrawX + J], Y = R[kDrawY + J];
    if (X >= kOffCanvas || Y >= kOffCanvas) continue;
    if (R[kDrawPrevX + J] == kNoTouch && R[kDrawPrevY + J] == kNoTouch) continue;
    // Example: TSMax 100 and strength 20 give size 2, which is raised to the least size, 3.
    const float Size = Options.TouchStrength ? StrengthSize(R[kDrawTS + J], Live.TSMax) : kIndicatorSize;
    DrawRings(MapPoint(X, Y, Options.Origin, Options.FullCanvas), std::max(Size, kLeastIndicatorSize),
              Options.DrawColor[J], Sink);
  }
}

void TOverlay::DrawRings(TCanvasPoint Centre, float Size, TRGB Colour, IOverlaySink& Sink) const {
  // Four concentric filled ellipses are drawn largest first, so each smaller one paints over the
  // last: two translucent colour rings, then black, then a white centre. Radii scale with Size /
  // 4, so the default size of 4 gives an outer ring of Rx x Ry.
  const float X = Rx * Size / 4, Y = Ry * Size / 4;
  Sink.Ellipse({Centre.X, Centre.Y, X, Y, Colour, 0.3f});
  Sink.Ellipse({Centre.X, Centre.Y, X / 1.5f, Y / 1.5f, Colour, 0.6f});
  Sink.Ellipse({Centre.X, Centre.Y, X / 2.5f, Y / 2.5f, kOverlayBlack, 1});
  Sink.Ellipse({Centre.X, Centre.Y, X / 3.5f, Y / 3.5f, kOverlayWhite, 1});
}

TCanvasPoint TOverlay::MapPoint(float X, float Y, TOriginCorner Origin, bool FullCanvas) const {
  // Mirrors the touch so that the chosen corner becomes the canvas's top-left.
  switch (Origin) {
    case TOriginCorner::LeftTop: break;
    case TOriginCorner::RightTop: X = XRes - X; break;
    case TOriginCorner::RightBottom: X = XRes - X; Y = YRes - Y; break;
    case TOriginCorner::LeftBottom: Y = YRes - Y; break;
  }
  if (FullCanvas || XRes <= 0 || YRes <= 0) return {X, Y};
  // Maps 0..XRes linearly onto the centres of the outer active tiles. Example: XRes 1000, Mx 100,
  // DWidth 100 send 0 to 150 and 1000 to 850. A zero resolution is returned unchanged, so there is
  // no division by it.
  return {Mx + DWidth / 2 + X * (XRes - 2 * Mx - DWidth) / XRes, My + DHeight / 2 + Y * (YRes - 2 * My - DHeight) / YRes};
}

float TOverlay::TraceWidth(bool UseStrength, float Strength, int TSMax) {
  if (!UseStrength) return kTracePenWidth;
  // Example: a strength of TSMax gives a width of 10 px, while weak strokes stay at the 4 px
  // floor.
  return std::max(kTracePenWidth, std::round(StrengthSize(Strength, TSMax)));
}
