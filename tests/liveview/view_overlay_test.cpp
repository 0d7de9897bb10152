/*
 * Tests of TOverlay, which works out the 2D canvas layout for the active part of the channel
 * matrix. It draws borders, the active drawing area, a diamond grid, touch traces and ring
 * indicators into an IOverlaySink. One constructor takes the canvas size, flip and active matrix
 * size; the other takes live data and options. TRecorder keeps every Line and Ellipse call in
 * order, and the helpers match segments in either direction with a small tolerance.
 */
#include "liveview/Overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Records overlay output instead of drawing it, so tests can check order, count and style.
class TRecorder : public IOverlaySink {
public:
  void Line(const TOverlayLine& L) override { Lines.push_back(L); }
  void Ellipse(const TOverlayEllipse& E) override { Ellipses.push_back(E); }

  // Pen width tells kinds of line apart: the active area's dashes use kActiveDrawingAreaPenWidth
  // and plain traces are 4 wide.
  std::vector<TOverlayLine> LinesOfWidth(float Width) const {
    std::vector<TOverlayLine> Out;
    std::copy_if(Lines.begin(), Lines.end(), std::back_inserter(Out), [&](const TOverlayLine& L) { return L.Width == Width; });
    return Out;
  }
  std::vector<TOverlayLine> Lines;
  std::vector<TOverlayEllipse> Ellipses;
};

// A line matches in either direction, with each coordinate within 1e-3.
bool SameSegment(const TOverlayLine& L, TCanvasPoint A, TCanvasPoint B) {
  auto Near = [](float U, float V) { return std::abs(U - V) < 1e-3f; };
  return (Near(L.X0, A.X) && Near(L.Y0, A.Y) && Near(L.X1, B.X) && Near(L.Y1, B.Y)) ||
         (Near(L.X0, B.X) && Near(L.Y0, B.Y) && Near(L.X1, A.X) && Near(L.Y1, A.Y));
}

int CountSegment(const std::vector<TOverlayLine>& Lines, TCanvasPoint A, TCanvasPoint B) {
  return static_cast<int>(std::count_if(Lines.begin(), Lines.end(), [&](const TOverlayLine& L) { return SameSegment(L, A, B); }));
}

// ---- Geometry ----

struct TGeometryCase {
  // Flip state and active transmitter and receiver counts passed to the constructor.
  bool Flip;
  int MaxTxs, MaxRxs;
  // Expected tiles across and down, and active tiles across and down.
  int Nx, Ny, Ax, Ay;
  // Expected tile size and margins around the active area.
  float DWidth, DHeight, Mx, My;
};

// Unflipped, 10 tiles across and 15 down give 80 × 40 tiles. With 8 of 10 columns and 12 of 15
// rows active, the margins are (10 - 8)/2 × 80 = 80 and (15 - 12)/2 × 40 = 60. Flipped, the counts
// swap, giving 800/15-wide tiles and a margin of 1.5 tiles across.
TEST(ViewOverlay, TileSizeAndMarginsFollowTheActiveMatrix) {
  // Canvas 800 x 600 units.
  const TGeometryCase Cases[] = {
      {false, 15, 10, 10, 15, 10, 15, 80, 40, 0, 0},
      {false, 12, 8, 10, 15, 8, 12, 80, 40, 80, 60},
      {true, 15, 10, 15, 10, 15, 10, 800.0f / 15, 60, 0, 0},
      {true, 12, 8, 15, 10, 12, 8, 800.0f / 15, 60, 1.5f * 800 / 15, 60},
  };
  for (const TGeometryCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Flip << " " << C.MaxTxs << "x" << C.MaxRxs);
    const TOverlay O(800, 600, C.Flip, C.MaxTxs, C.MaxRxs);
    EXPECT_EQ(O.Nx, C.Nx);
    EXPECT_EQ(O.Ny, C.Ny);
    EXPECT_EQ(O.Ax, C.Ax);
    EXPECT_EQ(O.Ay, C.Ay);
    EXPECT_FLOAT_EQ(O.DWidth, C.DWidth);
    EXPECT_FLOAT_EQ(O.DHeight, C.DHeight);
    EXPECT_FLOAT_EQ(O.Mx, C.Mx);
    EXPECT_FLOAT_EQ(O.My, C.My);
  }
}

// The canvas border comes first, at full opacity and drawn one unit inside at the top and right.
// The active border follows in white at 0.8 and lies exactly on the canvas edges.
TEST(ViewOverlay, FullMatrixActiveBorderIsTheCanvasBorder) {
  TViewOptions Options;
  TRecorder R;
  TOverlay(768, 1024, false, 15, 10).DrawGrid(Options, R);
  ASSERT_EQ(R.Lines.size(), 8u);  // canvas border, then the active-area border
  for (int I = 0; I < 4; ++I) {
    EXPECT_EQ(R.Lines[I].Opacity, 1);
    EXPECT_EQ(R.Lines[I + 4].Opacity, 0.8f);
    EXPECT_EQ(R.Lines[I + 4].Colour, kOverlayWhite);
  }
  EXPECT_TRUE(SameSegment(R.Lines[0], {0, 1}, {767, 1}));
  EXPECT_TRUE(SameSegment(R.Lines[3], {0, 1024}, {0, 0}));
  EXPECT_EQ(CountSegment(R.Lines, {0, 0}, {768, 0}), 1);
  EXPECT_EQ(CountSegment(R.Lines, {768, 0}, {768, 1024}), 1);
  EXPECT_EQ(CountSegment(R.Lines, {768, 1024}, {0, 1024}), 1);
}

struct TBorderCase {
  // Option settings for the case, and whether the active border is drawn and how opaque the dashes
  // are.
  const char* Name;
  bool Hide, Diamond, Active, Demo;
  bool ActiveBorder;
  float DashOpacity;
};

// The active border is missing only with hidden channels alone and in the gesture demo with the
// area shown. Dashes appear only with ActiveArea, always grey: 0.8 normally, 0.6 with hidden
// channels and 1 during the demo.
TEST(ViewOverlay, ActiveBorderAndDrawingAreaOpacities) {
  const TBorderCase Cases[] = {
      {"plain", false, false, false, false, true, 0},
      {"hidden channels alone", true, false, false, false, false, 0},
      {"hidden channels with area", true, false, true, false, true, 0.6f},
      {"area", false, false, true, false, true, 0.8f},
      {"area in the gesture demo", false, false, true, true, false, 1},
      {"hidden with diamonds", true, true, false, false, true, 0},
  };
  for (const TBorderCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TViewOptions Options;
    Options.HideChannels = C.Hide;
    Options.DiamondGrid = C.Diamond;
    Options.ActiveArea = C.Active;
    Options.GestureDemoRunning = C.Demo;
    // Matches the constructor's 8 receivers, giving 80-unit margins left and right and none at the
    // top.
    Options.FMaxRxs = 8;
    const TOverlay O(800, 600, false, 15, 8);
    TRecorder R;
    O.DrawGrid(Options, R);
    EXPECT_EQ(CountSegment(R.Lines, {O.Mx, O.My}, {800 - O.Mx, O.My}), C.ActiveBorder ? 1 : 0);
    const auto Dashes = R.LinesOfWidth(kActiveDrawingAreaPenWidth);
    EXPECT_EQ(Dashes.empty(), !C.Active);
    for (const TOverlayLine& D : Dashes) {
      EXPECT_EQ(D.Opacity, C.DashOpacity);
      EXPECT_EQ(D.Colour, kOverlayGrey);
    }
  }
}

// The dashed rectangle runs through the centres of the outer active tiles: Mx + DWidth/2 = 120 and
// My + DHeight/2 = 80 from each edge. Each side is split into 2n + 1 equal pieces, and the
// even-numbered ones are drawn.
TEST(ViewOverlay, ActiveDrawingAreaIsDashedThroughTheOuterTileCentres) {
  TViewOptions Options;
  Options.ActiveArea = true;
  const TOverlay O(800, 600, false, 12, 8);  // 8 of 10 across, 12 of 15 down
  TRecorder R;
  O.DrawGrid(Options, R);
  const auto Dashes = R.LinesOfWidth(kActiveDrawingAreaPenWidth);
  const float Left = 80 + 40, Right = 800 - 120, Top = 60 + 20, Bottom = 600 - 80;
  // 2 x 8 + 1 pieces across, of which 9 are drawn, on both sides; 2 x 12 + 1 down, 13 drawn.
  ASSERT_EQ(Dashes.size(), 2u * 9 + 2u * 13);
  const float PieceX = (Right - Left) / 17, PieceY = (Bottom - Top) / 25;
  for (int P = 0; P < 17; ++P) {
    const int Expected = P % 2 == 0 ? 1 : 0;
    EXPECT_EQ(CountSegment(Dashes, {Left + P * PieceX, Top}, {Left + (P + 1) * PieceX, Top}), Expected) << P;
    EXPECT_EQ(CountSegment(Dashes, {Left + P * PieceX, Bottom}, {Left + (P + 1) * PieceX, Bottom}), Expected) << P;
  }
  for (int P = 0; P < 25; ++P) {
    const int Expected = P % 2 == 0 ? 1 : 0;
    EXPECT_EQ(CountSegment(Dashes, {Left, Top + P * PieceY}, {Left, Top + (P + 1) * PieceY}), Expected) << P;
    EXPECT_EQ(CountSegment(Dashes, {Right, Top + P * PieceY}, {Right, Top + (P + 1) * PieceY}), Expected) << P;
  }
}

// Grey diamond lines are at 0.5 opacity and sit on the 9 column lines from X = 80, one tile width
// apart. Each diamond spans half a tile, 40 across and 20 down. The outer lines carry only their
// inner halves, giving 2·12 + 2·12 + 7·4·12 = 384 lines in all.
TEST(ViewOverlay, DiamondGridShowsHalvesAtTheOuterLines) {
  TViewOptions Options;
  Options.DiamondGrid = true;
  const TOverlay O(800, 600, false, 12, 8);
  TRecorder R;
  O.DrawGrid(Options, R);
  std::vector<TOverlayLine> Diamonds;
  std::copy_if(R.Lines.begin(), R.Lines.end(), std::back_inserter(Diamonds),
               [](const TOverlayLine& L) { return L.Colour == kOverlayGrey; });
  // Each of the 9 column lines has 12 diamonds; the first lacks left edges, the last right ones.
  EXPECT_EQ(Diamonds.size(), 4u * 8 * 12);
  for (const TOverlayLine& D : Diamonds) EXPECT_EQ(D.Opacity, 0.5f);
  const float X0 = 80, Y0 = 60;  // first line, first row: top of the diamond
  EXPECT_EQ(CountSegment(Diamonds, {X0, Y0}, {X0 + 40, Y0 + 20}), 1);   // top to right
  EXPECT_EQ(CountSegment(Diamonds, {X0, Y0}, {X0 - 40, Y0 + 20}), 0);   // left half missing
  const float XLast = 80 + 8 * 80;
  EXPECT_EQ(CountSegment(Diamonds, {XLast, Y0}, {XLast - 40, Y0 + 20}), 1);
  EXPECT_EQ(CountSegment(Diamonds, {XLast, Y0}, {XLast + 40, Y0 + 20}), 0);

  Options.HideChannels = true;
  TRecorder Hidden;
  O.DrawGrid(Options, Hidden);
  // With hidden channels the first recorded line is drawn at 0.3.
  EXPECT_EQ(Hidden.Lines.front().Opacity, 0.3f);
}

// ---- Point mapping ----

struct TMapCase {
  TOriginCorner Origin;
  // Whether the input is mapped over the whole canvas or onto the active area.
  bool FullCanvas;
  float X, Y;
  TCanvasPoint Expected;
};

// Without FullCanvas, inputs from 0 to 800 and 0 to 600 map linearly onto the tile centres
// 120..680 and 80..520, so (400, 300) stays put. The origin corner mirrors the axes. With
// FullCanvas the point is only mirrored, so RightTop takes X = 100 to 700.
TEST(ViewOverlay, PointMappingForEachOriginCorner) {
  // 800 x 600, 8 of 10 columns and 12 of 15 rows active: tiles 80 x 40, margins 80 and 60.
  const TOverlay O(800, 600, false, 12, 8);
  const TMapCase Cases[] = {
      {TOriginCorner::LeftTop, false, 0, 0, {120, 80}},        // centre of the top-left active tile
      {TOriginCorner::RightBottom, false, 0, 0, {680, 520}},   // centre of the bottom-right one
      {TOriginCorner::RightTop, false, 0, 0, {680, 80}},
      {TOriginCorner::LeftBottom, false, 0, 0, {120, 520}},
      {TOriginCorner::LeftTop, false, 800, 600, {680, 520}},
      {TOriginCorner::LeftTop, false, 400, 300, {400, 300}},
      {TOriginCorner::LeftTop, true, 100, 50, {100, 50}},
      {TOriginCorner::RightTop, true, 100, 50, {700, 50}},
      {TOriginCorner::LeftBottom, true, 100, 50, {100, 550}},
      {TOriginCorner::RightBottom, true, 100, 50, {700, 550}},
  };
  for (const TMapCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(C.Origin) << " full " << C.FullCanvas << " (" << C.X << ","
                                    << C.Y << ")");
    const TCanvasPoint P = O.MapPoint(C.X, C.Y, C.Origin, C.FullCanvas);
    EXPECT_FLOAT_EQ(P.X, C.Expected.X);
    EXPECT_FLOAT_EQ(P.Y, C.Expected.Y);
  }
}

// ---- Line drawing ----

void Record(TLiveData& Live, int Index, int Point, float PrevX, float PrevY, float X, float Y, float Strength = 0) {
  // Each record holds separate slots for every touch point, found by adding the point number to
  // each field's offset.
  TDrawRecord& R = Live.FDrawBuf[Index];
  R[kDrawPrevX + Point] = PrevX;
  R[kDrawPrevY + Point] = PrevY;
  R[kDrawX + Point] = X;
  R[kDrawY + Point] = Y;
  R[kDrawTS + Point] = Strength;
}

// Sets the first 20 entries of every record to kNoTouch so unwritten slots read as no touch.
TLiveData EmptyHistory() {
  TLiveData Live;
  for (TDrawRecord& R : Live.FDrawBuf) {
    std::fill(R.begin(), R.begin() + 20, kNoTouch);
  }
  return Live;
}

// A line is drawn only for a record whose previous and current positions both hold a touch. Record
// 0 starts the touch and record 2 lifts it, so only record 1 draws, 4 wide in the first colour.
TEST(ViewOverlay, StrokeStartsAtTheSecondRecordOfATouch) {
  TLiveData Live = EmptyHistory();
  Record(Live, 0, 0, kNoTouch, kNoTouch, 100, 100);
  Record(Live, 1, 0, 100, 100, 110, 120);
  Record(Live, 2, 0, 110, 120, kNoTouch, kNoTouch);  // lift
  Live.FDrawBufIndex = 3;
  TViewOptions Options;
  Options.DrawMode = TDrawMode::LineDraw;
  Options.FullCanvas = true;
  const TOverlay O(Live, Options, false);
  TRecorder R;
  O.DrawTraces(Live, Options, 0, Live.FDrawBufIndex, R);
  ASSERT_EQ(R.Lines.size(), 1u);
  EXPECT_EQ(R.Lines[0], (TOverlayLine{100, 100, 110, 120, 4, Options.DrawColor[0], 1}));
}

// At resolution 5000 a coordinate of 4000 is not drawn but 3999 is. Each point's line takes the
// colour with that point's index.
TEST(ViewOverlay, TracesSkipFarCoordinatesAndPointsBeyondMaxMultiTouches) {
  TLiveData Live = EmptyHistory();
  Live.XResolution = Live.YResolution = 5000;
  Record(Live, 0, 0, 10, 10, 4000, 20);   // X at the limit: never drawn
  Record(Live, 0, 1, 10, 10, 20, 3999);   // drawn, in the colour of point 2
  Record(Live, 0, 2, 10, 10, 30, 30);     // beyond MaxMultiTouches = 2
  Live.FDrawBufIndex = 1;
  TViewOptions Options;
  Options.FullCanvas = true;
  Options.DrawMode = TDrawMode::LineDraw;
  TRecorder R;
  TOverlay(Live, Options, false).DrawTraces(Live, Options, 0, 1, R);
  ASSERT_EQ(R.Lines.size(), 1u);
  EXPECT_EQ(R.Lines[0].Colour, Options.DrawColor[1]);
  EXPECT_EQ(R.Lines[0].Y1, 3999);
}

// Records from 0 up to but not including FDrawBufIndex are drawn, so 3 of the 5 give traces. The
// Disabled mode gives none.
TEST(ViewOverlay, DrawDrawsTracesOnlyUpToTheRecordBeingFilled) {
  TLiveData Live = EmptyHistory();
  for (int I = 0; I < 5; ++I) Record(Live, I, 0, 10.0f * I, 10, 10.0f * I + 10, 10);
  Live.FDrawBufIndex = 3;
  TViewOptions Options;
  Options.DrawMode = TDrawMode::LineDraw;
  TRecorder R;
  TOverlay(Live, Options, false).Draw(Live, Options, R);
  EXPECT_EQ(R.LinesOfWidth(4).size(), 3u);
  Options.DrawMode = TDrawMode::Disabled;
  TRecorder None;
  TOverlay(Live, Options, false).Draw(Live, Options, None);
  EXPECT_TRUE(None.LinesOfWidth(4).empty());
}

// With strength on, the width is 10 × strength / TSMax, rounded and raised to at least 4;
// otherwise, or when TSMax is 0, it is 4. For example, 1035/1500 × 10 = 6.9 gives 7.
TEST(ViewOverlay, TraceWidthFollowsStrengthWhenAsked) {
  EXPECT_EQ(TOverlay::TraceWidth(false, 1500, 1500), 4);
  EXPECT_EQ(TOverlay::TraceWidth(true, 750, 1500), 5);    // half of TSMax
  EXPECT_EQ(TOverlay::TraceWidth(true, 1500, 1500), 10);
  EXPECT_EQ(TOverlay::TraceWidth(true, 150, 1500), 4);    // 1 is raised to 4
  EXPECT_EQ(TOverlay::TraceWidth(true, 1035, 1500), 7);   // 6.9 rounds to 7
  EXPECT_EQ(TOverlay::TraceWidth(true, 1000, 0), 4);      // no scale: the least width
}

struct TWidthChangeCase {
  const char* Name;
  bool TouchStrength;
  int MaxMultiTouches, Last, Before, After;
  bool Differ;
};

// The result is true only if a drawn point in records 0 up to Last changes its rounded width
// between the two scales. Record 0 gives 7 at both 1500 and 1510 but 6 at 1600. Record 1's point
// starts a stroke, so its change from 9 to 8 does not count. Record 2's point counts only when
// MaxMultiTouches is 2 and Last reaches 3.
TEST(ViewOverlay, TraceWidthsDifferOnlyWhereADrawnStrokeChangesItsWholePixelWidth) {
  TLiveData Live = EmptyHistory();
  Record(Live, 0, 0, 10, 10, 20, 20, 1035);                    // 7 pixels with TSMax 1500 or 1510, 6 with 1600
  Record(Live, 1, 0, kNoTouch, kNoTouch, 30, 30, 1280);        // a stroke's start: 9 with 1500, 8 with 1510
  Record(Live, 2, 1, 10, 10, 30, 30, 1280);                    // the second touch point, likewise
  const TWidthChangeCase Cases[] = {
      {"rise within the rounding", true, 1, 3, 1500, 1510, false},
      {"rise across it", true, 1, 3, 1500, 1600, true},
      {"without touch strength", false, 5, 3, 1500, 3000, false},
      {"second point drawn", true, 2, 3, 1500, 1510, true},
      {"second point's record not asked for", true, 2, 2, 1500, 1510, false},
      {"no change", true, 5, 3, 1500, 1500, false},
  };
  for (const TWidthChangeCase& C : Cases) {
    TViewOptions Options;
    Options.DrawMode = TDrawMode::LineDraw;
    Options.TouchStrength = C.TouchStrength;
    Options.MaxMultiTouches = C.MaxMultiTouches;
    EXPECT_EQ(TOverlay::TraceWidthsDiffer(Live, Options, 0, C.Last, C.Before, C.After), C.Differ) << C.Name;
  }
}

// ---- Indicators ----

TEST(ViewOverlay, IndicatorsAreFourRingsOnTheLatestRecord) {
  // Rings are drawn only for the record before FDrawBufIndex, and only for points that continue a
  // touch.
  TLiveData Live = EmptyHistory();
  Live.XResolution = 800;
  Live.YResolution = 600;
  Record(Live, 0, 0, 5, 5, 100, 100);
  Record(Live, 1, 0, 100, 100, 200, 300, 750);
  Record(Live, 1, 1, kNoTouch, kNoTouch, 50, 50);  // first record of a touch: no ring yet
  Live.FDrawBufIndex = 2;
  TViewOptions Options;
  Options.DrawMode = TDrawMode::Indicators;
  Options.FullCanvas = true;
  const TOverlay O(Live, Options, false);
  // Rx is the canvas width over 25, and Ry is Rx scaled by the height/width ratio 0.75 and by
  // 0.66.
  EXPECT_FLOAT_EQ(O.Rx, 800.0f / 25);
  EXPECT_FLOAT_EQ(O.Ry, 800.0f / 25 * 0.75f * 0.66f);
  TRecorder R;
  O.DrawIndicators(Live, Options, R);
  ASSERT_EQ(R.Ellipses.size(), 4u);
  const TRGB Colour = Options.DrawColor[0];
  const float X = O.Rx, Y = O.Ry;  // size 4: radii Rx x 4 / 4
  // Four concentric rings at radii R, R/1.5, R/2.5 and R/3.5: two in the point's colour at 0.3 and
  // 0.6 opacity, then black and white at full opacity.
  EXPECT_EQ(R.Ellipses[0], (TOverlayEllipse{200, 300, X, Y, Colour, 0.3f}));
  EXPECT_EQ(R.Ellipses[1], (TOverlayEllipse{200, 300, X / 1.5f, Y / 1.5f, Colour, 0.6f}));
  EXPECT_EQ(R.Ellipses[2], (TOverlayEllipse{200, 300, X / 2.5f, Y / 2.5f, kOverlayBlack, 1}));
  EXPECT_EQ(R.Ellipses[3], (TOverlayEllipse{200, 300, X / 3.5f, Y / 3.5f, kOverlayWhite, 1}));

  Options.TouchStrength = true;  // 10 / 1500 x 750 = 5
  TRecorder Strong;
  O.DrawIndicators(Live, Options, Strong);
  ASSERT_EQ(Strong.Ellipses.size(), 4u);
  // With strength on, the size is 10 × strength / 1500 = 5 instead of the default 4, so radii
  // scale by 5/4.
  EXPECT_FLOAT_EQ(Strong.Ellipses[0].Rx, O.Rx * 5 / 4);
  Live.FDrawBuf[1][kDrawTS] = 15;  // 0.1: raised to 3
  TRecorder Weak;
  O.DrawIndicators(Live, Options, Weak);
  // A strength of 15 gives size 0.1, which is raised to 3, so radii scale by 3/4.
  EXPECT_FLOAT_EQ(Weak.Ellipses[0].Rx, O.Rx * 3 / 4);
}

// Flipped, Rx is divided by the ratio Q = 0.75, and Ry divides by 0.66 instead of multiplying as
// when unflipped.
TEST(ViewOverlay, FlippedIndicatorRadii) {
  const TOverlay O(1024, 768, true, 15, 10);
  const float Q = 768.0f / 1024;
  EXPECT_FLOAT_EQ(O.Rx, 1024 / (25 * Q));
  EXPECT_FLOAT_EQ(O.Ry, O.Rx * Q / 0.66f);
}

// In Relative mode the rings go at RelXCur and RelYCur as given, without the RightBottom
// mirroring, and in the first draw colour.
TEST(ViewOverlay, RelativeCursorIsDrawnUnmappedInTheFirstColour) {
  TLiveData Live = EmptyHistory();
  Live.RelXCur = 300;
  Live.RelYCur = 40;
  TViewOptions Options;
  Options.DrawMode = TDrawMode::Relative;
  Options.Origin = TOriginCorner::RightBottom;
  TRecorder R;
  TOverlay(Live, Options, false).DrawIndicators(Live, Options, R);
  ASSERT_EQ(R.Ellipses.size(), 4u);
  EXPECT_EQ(R.Ellipses[0].X, 300);
  EXPECT_EQ(R.Ellipses[0].Y, 40);
  EXPECT_EQ(R.Ellipses[0].Colour, Options.DrawColor[0]);
}

}  // namespace
