/*
 * Tests of the channel grid held by TViewModel: where BuildChannelGrid puts tiles and their texts,
 * flipped or not, and what Redraw does to heights, visibility and text contents. OrientGridText
 * turns and shifts the texts for each viewing side. Redraw and ClearDrawing report changes to the
 * widget. Index gives the position of a channel in both GridCubes and GridText.
 */
#include "liveview/ViewModel.h"

#include <gtest/gtest.h>

namespace {

// Row-major with ten channels per row, so (6, 2) is 62.
int Index(int Row, int Column) { return 10 * Row + Column; }

// ---- BuildChannelGrid ----

struct TPlaceCase {
  // Flip state passed to BuildChannelGrid and the channel to check.
  bool Flip;
  int Row, Column;
  // Expected tile centre X and Z, and the text's Z.
  float CubeX, CubeZ, TextZ;
};

// Unflipped, a tile sits at X = 2·Row - 1 and Z = 17 - 2·Column, so (7, 4) is at (13, 9). Flipped,
// Z becomes 2·Column - 1, so (7, 4) is at Z = 7. The text sits 0.5 below the tile in Z and at Y =
// -0.9, hidden, showing the row number.
TEST(ViewGrid, TilesAreTwoUnitBoxesAlongRowsAndColumnsFlippedOrNot) {
  const TPlaceCase Cases[] = {
      {false, 0, 0, -1, 17, 16.5f}, {false, 0, 9, -1, -1, -1.5f}, {false, 14, 0, 27, 17, 16.5f},
      {false, 7, 4, 13, 9, 8.5f},   {true, 0, 0, -1, -1, -1.5f},  {true, 0, 9, -1, 17, 16.5f},
      {true, 14, 9, 27, 17, 16.5f}, {true, 7, 4, 13, 7, 6.5f},
  };
  for (const TPlaceCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << (C.Flip ? "flipped " : "") << C.Row << "," << C.Column);
    TViewModel View;
    View.BuildChannelGrid(C.Flip);
    const TChannelCube& Cube = View.GridCubes[Index(C.Row, C.Column)];
    EXPECT_FLOAT_EQ(Cube.X, C.CubeX);
    EXPECT_FLOAT_EQ(Cube.Y, -1);
    EXPECT_FLOAT_EQ(Cube.Z, C.CubeZ);
    EXPECT_FLOAT_EQ(Cube.Width, 2);
    EXPECT_FLOAT_EQ(Cube.Depth, 2);
    EXPECT_FLOAT_EQ(Cube.Height, 0);
    EXPECT_TRUE(Cube.Visible);
    const TChannelText& Text = View.GridText[Index(C.Row, C.Column)];
    EXPECT_FLOAT_EQ(Text.X, C.CubeX);
    EXPECT_FLOAT_EQ(Text.Y, -0.9f);
    EXPECT_FLOAT_EQ(Text.Z, C.TextZ);
    EXPECT_FALSE(Text.Visible);
    EXPECT_EQ(Text.View(), std::to_string(C.Row));
  }
}

// ---- Heights ----

struct THeightCase {
  const char* Name;
  // Whether heights are on, which data are streamed, and the text display, which the cases show
  // has no effect on height.
  bool DoHeight, Counts, Deltas;
  TTextDisplay Display;
  float Height;
};

// Height comes from FCurrentChsCalc when counts are streamed, even if deltas are streamed too. It
// comes from FCurrentDeltasCalc when only deltas are streamed, and is 0 without FDoHeight or
// without either stream.
TEST(ViewGrid, HeightFollowsScaledCountsOrDeltasOnlyWhenAskedAndStreamed) {
  const THeightCase Cases[] = {
      {"3D counts", true, true, false, TTextDisplay::Counts, 1.5f},
      {"3D deltas", true, false, true, TTextDisplay::Deltas, -0.25f},
      {"3D counts, deltas streamed too", true, true, true, TTextDisplay::None, 1.5f},
      {"2D", false, true, true, TTextDisplay::Counts, 0},
      {"3D nothing streamed", true, false, false, TTextDisplay::Counts, 0},
  };
  for (const THeightCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TViewOptions Options;
    Options.FDoHeight = C.DoHeight;
    Options.Streamed.Counts = C.Counts;
    Options.Streamed.Deltas = C.Deltas;
    Options.TextDisplay = C.Display;
    TLiveData Live;
    Live.FCurrentChsCalc[33] = 1.5f;
    Live.FCurrentDeltasCalc[33] = -0.25f;
    TViewModel View;
    View.Redraw(Live, Options);
    const TChannelCube& Cube = View.GridCubes[33];
    EXPECT_FLOAT_EQ(Cube.Height, C.Height);
    // A tile's bottom stays at -1, so its centre is at -1 + Height / 2; a height of 1.5 gives Y =
    // -0.25.
    EXPECT_FLOAT_EQ(Cube.Y, (C.Height - 2) / 2);  // the bottom stays in place
  }
}

// GridFinalDisabled hides the tile and text of channel (3, 4) only. Clearing it and redrawing
// shows the tile again, so each Redraw sets visibility anew.
TEST(ViewGrid, DisabledChannelHasNeitherTileNorText) {
  TViewOptions Options;
  Options.FDoText = true;
  Options.TextDisplay = TTextDisplay::ColRow;
  Options.Grid.GridFinalDisabled[Index(3, 4)] = true;
  TViewModel View;
  View.Redraw(TLiveData{}, Options);
  EXPECT_FALSE(View.GridCubes[Index(3, 4)].Visible);
  EXPECT_FALSE(View.GridText[Index(3, 4)].Visible);
  EXPECT_TRUE(View.GridCubes[Index(3, 5)].Visible);
  EXPECT_TRUE(View.GridText[Index(3, 5)].Visible);

  Options.Grid.GridFinalDisabled[Index(3, 4)] = false;
  View.Redraw(TLiveData{}, Options);
  EXPECT_TRUE(View.GridCubes[Index(3, 4)].Visible);
}

// ---- Texts ----

struct TTextCase {
  const char* Name;
  TTextDisplay Display;
  // The last three flags fill the first four Streamed members in this order; the other two stay
  // false.
  bool Flip, Streaming, Counts, References, Deltas;
  const char* Text;
  bool Visible;
};

// Counts appear only while streaming and present in the stream; otherwise the text is empty but
// still visible. References and deltas show even when not streaming. Both counts and references
// are joined by "\n\r", and ColRow swaps its two numbers when flipped. With nothing in the stream
// the text is set but hidden.
TEST(ViewGrid, ChannelTextFollowsTheTextDisplay) {
  const TTextCase Cases[] = {
      {"counts streaming", TTextDisplay::Counts, false, true, true, false, false, "612", true},
      {"counts not streaming", TTextDisplay::Counts, false, false, true, false, false, "", true},
      {"counts not in the stream", TTextDisplay::Counts, false, true, false, true, false, "", true},
      {"references keep showing", TTextDisplay::References, false, false, false, true, false, "598", true},
      {"counts and references", TTextDisplay::CountsAndReferences, false, true, true, true, false, "612\n\r598", true},
      {"deltas keep showing", TTextDisplay::Deltas, false, false, false, false, true, "-2", true},
      {"row and column", TTextDisplay::ColRow, false, false, false, false, false, "(6,2)", true},
      {"column and row when flipped", TTextDisplay::ColRow, true, false, false, false, false, "(2,6)", true},
      {"nothing streamed hides", TTextDisplay::References, false, true, false, false, false, "598", false},
  };
  for (const TTextCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TViewOptions Options;
    Options.FDoText = true;
    Options.TextDisplay = C.Display;
    Options.Streamed = {C.Streaming, C.Counts, C.References, C.Deltas, false, false};
    TLiveData Live;
    const int I = Index(6, 2);
    Live.FCurrentChs[I] = 612;
    Live.FCurrentLTAs[I] = 598;
    Live.FCurrentDeltas[I] = -2;
    TViewModel View;
    View.FFlip = C.Flip;
    // FFlip and the grid layout are set together so the ColRow text and tile positions agree.
    View.BuildChannelGrid(C.Flip);
    View.Redraw(Live, Options);
    EXPECT_EQ(View.GridText[I].View(), C.Text);
    EXPECT_EQ(View.GridText[I].Visible, C.Visible);
  }
}

// Without FDoText and a text display, every text stays hidden even with every stream on.
TEST(ViewGrid, TextsStayHiddenWithoutTextDisplay) {
  TViewOptions Options;
  Options.Streamed = {true, true, true, true, true, true};
  TViewModel View;
  View.Redraw(TLiveData{}, Options);
  for (const TChannelText& Text : View.GridText) EXPECT_FALSE(Text.Visible);
}

// The text sits 0.1 above the tile top: -1 + 0.1 for a flat tile, and 2 + 0.1 for a bar 3 high,
// whose top is at -1 + 3.
TEST(ViewGrid, TextFloatsJustAboveTheTileTop) {
  TViewOptions Options;
  Options.FDoText = true;
  Options.TextDisplay = TTextDisplay::Counts;
  Options.Streamed = {true, true, false, false, false, false};
  TLiveData Live;
  Live.FCurrentChsCalc[5] = 3;
  TViewModel View;
  View.Redraw(Live, Options);
  EXPECT_FLOAT_EQ(View.GridText[5].Y, -0.9f);  // flat tile: its top is at -1
  Options.FDoHeight = true;
  View.Redraw(Live, Options);
  EXPECT_FLOAT_EQ(View.GridText[5].Y, 2.1f);  // a bar 3 tall: its top is at 2
}

// ---- OrientGridText ----

struct TOrientCase {
  TViewDirection Direction;
  bool Flip, TwoLine;
  // Expected roll and X, Z of the text of channel (4, 3).
  float Roll, X, Z;  // of channel (4, 3)
};

// Rolls are 0 for north, 180 for south, -90 for east and 90 for west. The text moves 0.5 from its
// base, or 0.9 when it has two lines. North moves it -Z, south +Z, east +X and west -X; for
// example, west two-line gives 7.1 - 0.9 = 6.2.
TEST(ViewGrid, TextsTurnAndShiftToReadUprightFromEachSide) {
  // Channel (4, 3): base (7.1, 11) unflipped, (7, 5.1) flipped.
  const TOrientCase Cases[] = {
      {TViewDirection::vdNorth, false, false, 0, 7.1f, 10.5f},
      {TViewDirection::vdSouth, false, false, 180, 7.1f, 11.5f},
      {TViewDirection::vdEast, false, false, -90, 7.6f, 11},
      {TViewDirection::vdWest, false, false, 90, 6.6f, 11},
      {TViewDirection::vdWest, false, true, 90, 6.2f, 11},
      {TViewDirection::vdNorth, true, false, 0, 7, 4.6f},
      {TViewDirection::vdSouth, true, true, 180, 7, 6.0f},
      {TViewDirection::vdEast, true, true, -90, 7.9f, 5.1f},
  };
  for (const TOrientCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(C.Direction) << (C.Flip ? " flipped" : "")
                                    << (C.TwoLine ? " two lines" : ""));
    TViewModel View;
    View.FFlip = C.Flip;
    View.OrientGridText(C.Direction, C.TwoLine);
    const TChannelText& Text = View.GridText[Index(4, 3)];
    EXPECT_FLOAT_EQ(Text.Roll, C.Roll);
    EXPECT_NEAR(Text.X, C.X, 1e-5);
    EXPECT_NEAR(Text.Z, C.Z, 1e-5);
  }
}

// Redraw calls OnChanged at least once. ClearDrawing sets the draw index back to 0 and changes the
// value DrawingGeneration returns.
TEST(ViewGrid, RedrawAndSetupTellTheWidget) {
  TViewModel View;
  int Calls = 0;
  View.OnChanged = [&] { ++Calls; };
  View.Redraw(TLiveData{}, TViewOptions{});
  EXPECT_GE(Calls, 1);
  TLiveData Live;
  Live.FDrawBufIndex = 7;
  const uint32_t Generation = View.DrawingGeneration();
  View.ClearDrawing(Live);
  EXPECT_EQ(Live.FDrawBufIndex, 0);
  EXPECT_NE(View.DrawingGeneration(), Generation);
}

}  // namespace
