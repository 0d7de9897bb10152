// The noise display of the view: tiles graded against the thresholds (noise: low is good; SNR:
// high is good), the figure as the tile's text, channels without a figure grey and without text,
// and the usual colours and texts back once the display is off.

#include <gtest/gtest.h>

#include "liveview/ViewModel.h"

namespace {

struct TGradeCase {
  // Noise display mode, the figure for channel 7, and its expected grade.
  TNoiseDisplay Mode;
  float Value;
  TNoiseGrade Grade;
};

// For noise, lower is better: 5 grades good, 6 to 10 fair and 11 poor. For SNR, higher is better:
// 10 and above good, 5 to under 10 fair, and below 5 poor.
TEST(ViewNoise, FiguresAreGradedAgainstTheThresholds) {
  const TGradeCase Cases[] = {
      {TNoiseDisplay::Noise, 0, TNoiseGrade::Good},  {TNoiseDisplay::Noise, 5, TNoiseGrade::Good},
      {TNoiseDisplay::Noise, 6, TNoiseGrade::Fair},  {TNoiseDisplay::Noise, 10, TNoiseGrade::Fair},
      {TNoiseDisplay::Noise, 11, TNoiseGrade::Poor}, {TNoiseDisplay::SNR, 25, TNoiseGrade::Good},
      {TNoiseDisplay::SNR, 10, TNoiseGrade::Good},   {TNoiseDisplay::SNR, 9.9f, TNoiseGrade::Fair},
      {TNoiseDisplay::SNR, 5, TNoiseGrade::Fair},    {TNoiseDisplay::SNR, 4.9f, TNoiseGrade::Poor},
  };
  for (const TGradeCase& Case : Cases) {
    TNoiseView Noise;
    Noise.Mode = Case.Mode;
    const bool SNR = Case.Mode == TNoiseDisplay::SNR;
    // Thresholds are chosen to match the mode, since each case runs on a fresh TNoiseView.
    Noise.Good = SNR ? TNoiseView::kSNRGood : TNoiseView::kNoiseGood;
    Noise.Poor = SNR ? TNoiseView::kSNRPoor : TNoiseView::kNoisePoor;
    Noise.Value[7] = Case.Value;
    Noise.Known[7] = true;
    EXPECT_EQ(NoiseGrade(Noise, 7), Case.Grade) << (SNR ? "SNR " : "noise ") << Case.Value;
    // Channel 8 has no known figure, so it grades None whatever the mode.
    EXPECT_EQ(NoiseGrade(Noise, 8), TNoiseGrade::None);
  }
  // Neighbouring grades must differ in colour so the tiles can be told apart.
  EXPECT_NE(NoiseColour(TNoiseGrade::Good), NoiseColour(TNoiseGrade::Fair));
  EXPECT_NE(NoiseColour(TNoiseGrade::Fair), NoiseColour(TNoiseGrade::Poor));
  EXPECT_NE(NoiseColour(TNoiseGrade::Poor), NoiseColour(TNoiseGrade::None));
}

// With SNR thresholds 10 and 5, channel 3 at 12.345 grades good and reads "12.3", and channel 4 at
// 2 grades poor and reads "2.0". Channel 5 has no figure, so it is grey and its text hidden. In
// Noise mode the same figures grade the other way and channel 3 reads "12".
TEST(ViewNoise, TilesShowTheFigureInTheirColourAndTextUntilTheDisplayIsOff) {
  TViewModel View;
  TViewOptions Options;
  TLiveData Live;
  Live.FTouchBools[3] = true;  // touch colouring gives way to the noise display
  // The last two Streamed flags are set as well as streaming and counts.
  Options.Streamed = {true, true, false, false, true, true};
  Options.Noise.Mode = TNoiseDisplay::SNR;
  Options.Noise.Good = 10;
  Options.Noise.Poor = 5;
  Options.Noise.Value[3] = 12.345f;
  Options.Noise.Known[3] = true;
  Options.Noise.Value[4] = 2;
  Options.Noise.Known[4] = true;
  View.Redraw(Live, Options);
  EXPECT_EQ(View.GridCubes[3].Emission, NoiseColour(TNoiseGrade::Good));
  EXPECT_TRUE(View.GridText[3].Visible);
  EXPECT_EQ(View.GridText[3].View(), "12.3");
  EXPECT_EQ(View.GridCubes[4].Emission, NoiseColour(TNoiseGrade::Poor));
  EXPECT_EQ(View.GridText[4].View(), "2.0");
  EXPECT_EQ(View.GridCubes[5].Emission, NoiseColour(TNoiseGrade::None));
  EXPECT_FALSE(View.GridText[5].Visible);

  Options.Noise.Mode = TNoiseDisplay::Noise;
  Options.Noise.Good = 5;
  Options.Noise.Poor = 10;
  View.Redraw(Live, Options);
  // In Noise mode the figure is shown without a decimal.
  EXPECT_EQ(View.GridText[3].View(), "12");
  EXPECT_EQ(View.GridCubes[3].Emission, NoiseColour(TNoiseGrade::Poor));
  EXPECT_EQ(View.GridCubes[4].Emission, NoiseColour(TNoiseGrade::Good));

  Options.Noise.Mode = TNoiseDisplay::Off;
  View.Redraw(Live, Options);
  // With the noise display off, channel 3 gets its state colour back from ChannelColour, and its
  // text is hidden because no text display is chosen.
  EXPECT_EQ(View.GridCubes[3].Emission, ChannelColour({false, true, false, false}, true));
  EXPECT_FALSE(View.GridText[3].Visible) << "no text display chosen";
}

}  // namespace
