// Touches land on the tiles that sense them: for modules of several sizes, a touch mapped as the
// overlay maps it lies on the tile of its Tx and Rx, the 2D camera aimed at the channels in use
// shows that tile under the touch's pixel, and the 3D display's canvas on the tile plane puts
// the touch on the same tile.

#include <gtest/gtest.h>

#include <cmath>

#include "liveview/TileMapping.h"
#include "liveview/ViewModel.h"

namespace {

struct TModuleCase {
  int Txs, Rxs;
  bool Flip;
  int XRes, YRes;
};

std::ostream& operator<<(std::ostream& Out, const TModuleCase& C) {
  return Out << C.Txs << " x " << C.Rxs << (C.Flip ? " flipped" : "") << " at " << C.XRes << " x " << C.YRes;
}

// A touch and the tile (Tx, Rx) that senses it, with the origin top left: X runs along the
// matrix's across direction (Rx, flipped Tx), Y along its down direction.
struct TTouch {
  float X, Y;
  int Tx, Rx;
};

class TileMapping : public testing::TestWithParam<TModuleCase> {
protected:
  // The corners and the middle of the trackpad, with the tiles that sense them.
  std::vector<TTouch> Touches() const {
    const TModuleCase& C = GetParam();
    const float X = static_cast<float>(C.XRes), Y = static_cast<float>(C.YRes);
    const int Across = C.Flip ? C.Txs : C.Rxs, Down = C.Flip ? C.Rxs : C.Txs;
    auto Tile = [&](int A, int D) { return C.Flip ? std::pair{A, D} : std::pair{D, A}; };
    std::vector<TTouch> List;
    for (auto [TX, TY, A, D] : {std::tuple{0.0f, 0.0f, 0, 0}, {X, 0.0f, Across - 1, 0}, {0.0f, Y, 0, Down - 1},
                                {X, Y, Across - 1, Down - 1}}) {
      const auto [Tx, Rx] = Tile(A, D);
      List.push_back({TX, TY, Tx, Rx});
    }
    return List;
  }

  TOverlay Overlay() const {
    const TModuleCase& C = GetParam();
    return TOverlay(C.XRes, C.YRes, C.Flip, C.Txs, C.Rxs);
  }
};

TEST_P(TileMapping, ATouchMapsOntoTheMiddleOfItsTile) {
  const TModuleCase& C = GetParam();
  for (const TTouch& T : Touches()) {
    const TTilePoint P = TouchTile(Overlay(), C.Flip, T.X, T.Y, TOriginCorner::LeftTop, false);
    EXPECT_NEAR(P.Tx, T.Tx + 0.5f, 1e-3) << T.X << ", " << T.Y;
    EXPECT_NEAR(P.Rx, T.Rx + 0.5f, 1e-3) << T.X << ", " << T.Y;
  }
}

TEST_P(TileMapping, The2DCameraShowsTheTouchedTileUnderTheTouch) {
  const TModuleCase& C = GetParam();
  TViewModel View;
  View.FFlip = C.Flip;
  View.FViewDir = C.Flip ? TViewDirection::vdNorth : TViewDirection::vdWest;
  View.SetUsedExtent(C.Txs, C.Rxs);
  View.SetupView(TViewOptions{});
  // The viewer has the aspect of the whole matrix, as the layout gives it.
  const double Width = C.Flip ? 600 : 400, Height = C.Flip ? 400 : 600;
  const TOverlay O = Overlay();
  for (const TTouch& T : Touches()) {
    const TCanvasPoint P = O.MapPoint(T.X, T.Y, TOriginCorner::LeftTop, false);
    const int Cube = View.CubeAt(P.X / O.XRes * Width, P.Y / O.YRes * Height, Width, Height);
    EXPECT_EQ(Cube, kLiveColumns * T.Tx + T.Rx) << T.X << ", " << T.Y;
  }
}

TEST_P(TileMapping, TheCanvasOnTheTilesPutsTheTouchOnItsTile) {
  const TModuleCase& C = GetParam();
  TViewModel View;
  View.BuildChannelGrid(C.Flip);
  const TOverlay O = Overlay();
  const TCanvasOnTiles Plane = CanvasOnTiles(O, C.Flip);
  for (const TTouch& T : Touches()) {
    const TCanvasPoint P = O.MapPoint(T.X, T.Y, TOriginCorner::LeftTop, false);
    const double X = Plane.Origin.X + P.X * Plane.PerX.X + P.Y * Plane.PerY.X;
    const double Z = Plane.Origin.Z + P.X * Plane.PerX.Z + P.Y * Plane.PerY.Z;
    const TChannelCube& Cube = View.GridCubes[kLiveColumns * T.Tx + T.Rx];
    EXPECT_NEAR(X, Cube.X, 1e-3);
    EXPECT_NEAR(Z, Cube.Z, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, TileMapping,
                         testing::Values(TModuleCase{15, 10, false, 768, 1024}, TModuleCase{8, 10, false, 768, 1024},
                                         TModuleCase{8, 10, true, 1024, 768}, TModuleCase{5, 4, false, 300, 500},
                                         TModuleCase{12, 7, true, 2000, 1000}, TModuleCase{1, 1, false, 100, 100}));

TEST(ViewTarget, AimsAtTheMiddleOfTheChannelsInUse) {
  EXPECT_EQ(ViewTarget(15, 10, false), TViewCamera::kDefaultTarget);
  EXPECT_EQ(ViewTarget(15, 10, true), TViewCamera::kDefaultTarget);
  // Rows 0-7 span x from -2 to 14; columns 0-5 span z from 18 down to 6, flipped from -2 to 10.
  EXPECT_EQ(ViewTarget(8, 6, false), (TVec3{6, 1, 12}));
  EXPECT_EQ(ViewTarget(8, 6, true), (TVec3{6, 1, 4}));
}

TEST(ViewTarget, FollowsTheExtentThroughSetUpAndRotation) {
  TViewModel View;
  View.SetUsedExtent(8, 6);
  EXPECT_EQ(View.Camera.Target, (TVec3{6, 1, 12}));
  View.FlipLeftButtonClick(TRotateButton::FlipLeft, TViewOptions{});
  EXPECT_TRUE(View.FFlip);
  EXPECT_EQ(View.Camera.Target, (TVec3{6, 1, 4}));
}

TEST(CubeAt, FindsTheNearestBarAndNothingBesideTheMatrix) {
  TViewModel View;
  TViewOptions Options;
  Options.Display3D = true;
  View.SetupView(Options);
  for (TChannelCube& Cube : View.GridCubes) {
    Cube.Height = 3;
    Cube.Y = 0.5f;
  }
  const int Middle = View.CubeAt(400, 300, 800, 600);
  EXPECT_GE(Middle, 0);
  View.GridCubes[Middle].Visible = false;
  EXPECT_NE(View.CubeAt(400, 300, 800, 600), Middle);
  EXPECT_EQ(View.CubeAt(0, 0, 800, 600), -1) << "the sky above the matrix";
}

}  // namespace

namespace {

TEST(BarTops, IsTheTopOfTheTallestShownBarAndAtLeastTheTilePlane) {
  TViewModel View;
  EXPECT_EQ(View.BarTops(), kTilePlaneY);
  View.GridCubes[7].Height = 4;
  View.GridCubes[7].Y = 1;  // bottom at -1, top at 3
  View.GridCubes[9].Height = 2;
  View.GridCubes[9].Y = 0;
  EXPECT_DOUBLE_EQ(View.BarTops(), 3);
  View.GridCubes[7].Visible = false;
  EXPECT_DOUBLE_EQ(View.BarTops(), 1);
  // The canvas laid at that height keeps its place over the tiles.
  const TOverlay Overlay(768, 1024, false, 15, 10);
  const TCanvasOnTiles Low = CanvasOnTiles(Overlay, false), High = CanvasOnTiles(Overlay, false, View.BarTops());
  EXPECT_DOUBLE_EQ(High.Origin.Y, 1);
  EXPECT_DOUBLE_EQ(High.Origin.X, Low.Origin.X);
  EXPECT_DOUBLE_EQ(High.Origin.Z, Low.Origin.Z);
}

}  // namespace
