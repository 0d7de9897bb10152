/*
 * Tests of the emission colour that Redraw gives each tile from its channel state and the view
 * options, and of the even/odd checkerboard behind it. Cases() builds the table with the Case
 * helper, and each test case sets the same state on one odd and one even channel. In the table
 * touch wins over snap and prox, snap wins over prox, and prox wins over selected. Touch, prox and
 * selected colouring each need their own option, and touch and prox also need their data streamed;
 * snap needs neither. BuildChannelGrid resets colours and hides texts.
 */
#include "liveview/ViewModel.h"

#include <gtest/gtest.h>

namespace {

// Channel (0, 1) is an odd tile, (0, 0) an even one.
constexpr int kOdd = 1, kEven = 0;

// Options default to on and states to off, so each case sets only what differs.
struct TColourCase {
  const char* Name;
  // Options.
  bool ShowSelected = true, DoProx = true, DoTouch = true, ProxStreamed = true, TouchStreamed = true;
  // Channel state.
  bool Selected = false, Prox = false, Touch = false, Snap = false;
  // Expected emissions for the odd and the even channel.
  TColourF Odd, Even;
};

// Expected colours: each state has an odd and an even shade, except snap, which uses one colour
// for both.
constexpr TColourF kBaseOdd{0.25f, 0.25f, 0.25f}, kBaseEven{0.2f, 0.2f, 0.2f};
constexpr TColourF kSelOdd{0.95f, 0.6f, 0.3f}, kSelEven{0.95f, 0.5f, 0.1f};
constexpr TColourF kTouchOdd{0.7f, 0, 0}, kTouchEven{0.6f, 0, 0};
constexpr TColourF kProxOdd{0, 0.4f, 0.8f}, kProxEven{0, 0.3f, 0.7f};
constexpr TColourF kSnap{0, 0.8f, 0.2f};

// Returns a case with the default options and states and the given name and expected colours.
TColourCase Case(const char* Name, TColourF Odd, TColourF Even) {
  TColourCase C;
  C.Name = Name;
  C.Odd = Odd;
  C.Even = Even;
  return C;
}

// The "prox colouring off" case falls back to the selected colour rather than the base colour.
// "snap needs no option" turns off every option and stream flag and still expects the snap colour.
std::vector<TColourCase> Cases() {
  std::vector<TColourCase> V;
  V.push_back(Case("base", kBaseOdd, kBaseEven));
  { auto C = Case("selected", kSelOdd, kSelEven); C.Selected = true; V.push_back(C); }
  { auto C = Case("selected but not shown", kBaseOdd, kBaseEven); C.Selected = true; C.ShowSelected = false; V.push_back(C); }
  { auto C = Case("touch over selected", kTouchOdd, kTouchEven); C.Selected = C.Touch = true; V.push_back(C); }
  { auto C = Case("touch not streamed", kBaseOdd, kBaseEven); C.Touch = true; C.TouchStreamed = false; V.push_back(C); }
  { auto C = Case("touch colouring off", kBaseOdd, kBaseEven); C.Touch = true; C.DoTouch = false; V.push_back(C); }
  { auto C = Case("prox", kProxOdd, kProxEven); C.Prox = true; V.push_back(C); }
  { auto C = Case("prox over selected", kProxOdd, kProxEven); C.Prox = C.Selected = true; V.push_back(C); }
  { auto C = Case("touch wins over prox", kTouchOdd, kTouchEven); C.Prox = C.Touch = true; V.push_back(C); }
  { auto C = Case("prox when touch is not shown", kProxOdd, kProxEven); C.Prox = C.Touch = true; C.DoTouch = false; V.push_back(C); }
  { auto C = Case("prox colouring off", kSelOdd, kSelEven); C.Prox = C.Selected = true; C.DoProx = false; V.push_back(C); }
  { auto C = Case("prox not streamed", kBaseOdd, kBaseEven); C.Prox = true; C.ProxStreamed = false; V.push_back(C); }
  { auto C = Case("snap over prox", kSnap, kSnap); C.Prox = C.Snap = true; V.push_back(C); }
  { auto C = Case("touch wins over snap", kTouchOdd, kTouchEven); C.Snap = C.Touch = true; V.push_back(C); }
  { auto C = Case("snap needs no option", kSnap, kSnap); C.Snap = true; C.DoProx = C.DoTouch = false; C.ProxStreamed = C.TouchStreamed = false; V.push_back(C); }
  return V;
}

TEST(ViewColour, TileColourFollowsStateAndOptionsForOddAndEvenTiles) {
  for (const TColourCase& C : Cases()) {
    SCOPED_TRACE(C.Name);
    TViewOptions Options;
    Options.ShowSelectedChannels = C.ShowSelected;
    Options.FDoProx = C.DoProx;
    Options.FDoTouch = C.DoTouch;
    Options.Streamed.Prox = C.ProxStreamed;
    Options.Streamed.Touch = C.TouchStreamed;
    TLiveData Live;
    // The same state goes on both channels so one Redraw checks both shades.
    for (int I : {kOdd, kEven}) {
      Options.Grid.GridSelect[I] = C.Selected;
      Live.FProxBools[I] = C.Prox;
      Live.FTouchBools[I] = C.Touch;
      Live.FSnapBools[I] = C.Snap;
    }
    TViewModel View;
    View.Redraw(Live, Options);
    EXPECT_EQ(View.GridCubes[kOdd].Emission, C.Odd);
    EXPECT_EQ(View.GridCubes[kEven].Emission, C.Even);
  }
}

// Row 0, column 1 gives (0 + 1) % 2 = 1 and the odd shade; row 1, column 1 gives 0 and the even
// shade.
TEST(ViewColour, OddnessIsByRowAndColumnParity) {
  const TViewModel View;  // a fresh grid shows the checker base
  for (int Row = 0; Row < kLiveRows; ++Row)
    for (int Column = 0; Column < kLiveColumns; ++Column)
      EXPECT_EQ(View.GridCubes[10 * Row + Column].Emission, (Row + Column) % 2 ? kBaseOdd : kBaseEven)
          << Row << "," << Column;
}

// Channel 42 is row 4, column 2, an even tile, so touch shows kTouchEven. After BuildChannelGrid
// it shows kBaseEven and its text is hidden, even though the live data still has the touch.
TEST(ViewColour, RebuildingTheGridResetsColoursAndHidesTexts) {
  TViewOptions Options;
  Options.FDoText = true;
  Options.TextDisplay = TTextDisplay::References;
  // The text display and the touch colour each need their data streamed to appear.
  Options.Streamed.References = Options.Streamed.Touch = true;
  TLiveData Live;
  Live.FTouchBools[42] = true;
  TViewModel View;
  View.Redraw(Live, Options);
  ASSERT_EQ(View.GridCubes[42].Emission, kTouchEven);
  ASSERT_TRUE(View.GridText[42].Visible);
  View.BuildChannelGrid(false);
  EXPECT_EQ(View.GridCubes[42].Emission, kBaseEven);
  EXPECT_FALSE(View.GridText[42].Visible);
}

}  // namespace
