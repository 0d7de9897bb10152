// The limits file: what it says, how each channel's limits resolve from the layers of the file,
// what is refused, and that writing it back keeps the comments and the figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "production/ProductionLearn.h"
#include "production/ProductionLimits.h"

namespace {

// Each test gets its own temporary folder from mkdtemp, and teardown removes it with everything in
// it, so a file written by one test never reaches another.
class LimitsFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-limits-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer in place, so Folder is set from Pattern
    // only after the call has filled in the real name.
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  // Every call truncates and rewrites the same limits.ini in Folder and returns its path; binary
  // mode keeps the newlines exactly as given.
  std::string Write(const std::string& Text) {
    const std::string File = (Folder / "limits.ini").string();
    std::ofstream(File, std::ios::binary) << Text;
    return File;
  }
  static std::string Read(const std::string& File) {
    std::ifstream In(File, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }

  std::filesystem::path Folder;
};

// The leading comment line is looked for again after a save, and the trailing comment on min=300
// must be cut off before the value is read. The ignore list names channels 97 and 1, since a
// channel is ten times its Tx plus its Rx, as ChannelName(34) giving t3r4 shows.
constexpr const char* kFile =
    "; limits of the 8 x 10 module, line 3\n"
    "[limits]\n"
    "version=1\nproduct=40\nproject=15\nfirmware=2.2\ntx=10\nrx=8\nframes=200\n"
    "[provenance]\nunits=0\nmethod=by hand\n"
    "[ignore]\nchannels=t9r7 t0r1\n"
    "[count]\n"
    "min=300 ; the scalar default\n"
    "max=700\n"
    "edge.min=250\n"
    "min.row2=310 320 330\n"
    "min.t2r1=100\n"
    "[peak_to_peak]\nmax=12\n";

TEST_F(LimitsFile, ReadsBindingIgnoreListAndEveryLayerOfAQuantity) {
  TLimits L;
  std::string Error;
  ASSERT_TRUE(LoadLimits(Write(kFile), L, Error)) << Error;
  EXPECT_EQ(L.Binding, (TLimitsBinding{40, 15, 2, 2, 10, 8}));
  EXPECT_EQ(L.Frames, 200);
  EXPECT_EQ(L.Provenance.Method, "by hand");
  EXPECT_TRUE(L.Ignored[97]);
  EXPECT_TRUE(L.Ignored[1]);
  // Exactly the two listed channels are ignored, no others.
  EXPECT_EQ(std::count(L.Ignored.begin(), L.Ignored.end(), true), 2);
  const TQuantityLimits& Count = L[TQuantity::Count];
  struct {
    int Channel;
    bool Edge;
    TRange Expected;
  } Cases[] = {
      {55, false, {300, 700}},  // the scalar default
      {0, true, {250, 700}},    // the edge class
      {20, true, {310, 700}},   // the row beats the edge class
      {22, false, {330, 700}},  // the row
      {23, false, {300, 700}},  // beyond the row's values: the default
      {21, false, {100, 700}},  // the channel beats the row
  };
  // Each bound resolves on its own: channel 0 takes edge.min 250 but keeps the default max 700,
  // since no edge.max is given; row2's three values cover channels 20 to 22 only.
  for (const auto& Case : Cases) EXPECT_EQ(Count.At(Case.Channel, Case.Edge), Case.Expected) << Case.Channel;
  // A quantity given only a max has no low limit.
  EXPECT_EQ(L[TQuantity::PeakToPeak].At(3, false), (TRange{kNoLowLimit, 12}));
  // Drift has no section, so it is limited nowhere.
  EXPECT_FALSE(L[TQuantity::Drift].Any());
}

TEST_F(LimitsFile, RefusesWhatItCannotUse) {
  // Head is a valid binding, so each case that starts from it fails only on the one line it adds.
  const std::string Head = "[limits]\nversion=1\nproduct=40\nproject=15\nfirmware=2.2\ntx=10\nrx=8\n";
  struct {
    const char* Name;
    std::string Text;
    std::string Named;  // in the error
  } Cases[] = {
      {"other version", "[limits]\nversion=2\ntx=10\nrx=8\n", "version"},
      {"no matrix", "[limits]\nversion=1\nfirmware=2.2\n", "tx and rx"},
      {"matrix too large", "[limits]\nversion=1\nfirmware=2.2\ntx=16\nrx=8\n", "tx and rx"},
      {"firmware not MAJOR.MINOR", "[limits]\nversion=1\nfirmware=22\ntx=10\nrx=8\n", "firmware"},
      {"value not a number", Head + "[count]\nmin=low\n", "[count] min"},
      {"unknown channel", Head + "[count]\nmin.t15r0=3\n", "no such channel"},
      {"unknown row", Head + "[count]\nmax.row15=3\n", "no such row"},
      {"too many row values", Head + "[count]\nmax.row1=1 2 3 4 5 6 7 8 9 10 11\n", "more values"},
      {"unknown key", Head + "[count]\nmean=3\n", "unknown key"},
      {"ignore entry", Head + "[ignore]\nchannels=t1r1 x\n", "'x'"},
      {"negative attempts", Head + "max_attempts=-1\n", "max_attempts"},
      {"guard band not a percentage", Head + "guard_band=wide\n", "guard_band"},
      {"guard band too wide", Head + "guard_band=50\n", "guard_band"},
  };
  for (const auto& Case : Cases) {
    TLimits L;
    std::string Error;
    // Only part of the error is checked: it has to name the offending key, value or section.
    EXPECT_FALSE(LoadLimits(Write(Case.Text), L, Error)) << Case.Name;
    EXPECT_NE(Error.find(Case.Named), std::string::npos) << Case.Name << ": " << Error;
  }
  TLimits L;
  std::string Error;
  EXPECT_FALSE(LoadLimits((Folder / "none.ini").string(), L, Error));
  EXPECT_NE(Error.find("does not exist"), std::string::npos);
}

TEST_F(LimitsFile, AttemptsAndGuardBandAreOffUnlessTheFileSetsThem) {
  TLimits L;
  std::string Error;
  ASSERT_TRUE(LoadLimits(Write(kFile), L, Error)) << Error;
  EXPECT_EQ(L.MaxAttempts, 0);
  EXPECT_EQ(L.GuardBand, 0);
  std::string Text = kFile;
  // 11 is the length of "frames=200\n", so the new keys land in the [limits] section right after
  // it.
  Text.replace(Text.find("frames=200\n"), 11, "frames=200\nmax_attempts=3\nguard_band=2.5 ; percent\n");
  const std::string File = Write(Text);
  // L is loaded a second time without being reset, so the new values must replace the zeros read
  // before.
  ASSERT_TRUE(LoadLimits(File, L, Error)) << Error;
  EXPECT_EQ(L.MaxAttempts, 3);
  EXPECT_EQ(L.GuardBand, 2.5);
  // Saving and then loading into a fresh TLimits shows that both keys are written out, not only
  // read.
  ASSERT_TRUE(SaveLimits(File, L, Error)) << Error;
  TLimits Again;
  ASSERT_TRUE(LoadLimits(File, Again, Error)) << Error;
  EXPECT_EQ(Again.MaxAttempts, 3);
  EXPECT_EQ(Again.GuardBand, 2.5);
}

TEST_F(LimitsFile, WrittenBackKeepsCommentsLimitsAndTheUnitsLearntFrom) {
  const std::string File = Write(kFile);
  TLimits L;
  std::string Error;
  ASSERT_TRUE(LoadLimits(File, L, Error)) << Error;
  TLearntUnit Unit;
  Unit.Serial = "U-17";
  // All values start as NaN so that only the count of channel 12 is set; the check on channel 13
  // below confirms that an unset value comes back unset.
  for (auto& Values : Unit.Values) Values.fill(std::nan(""));
  Unit.Values[static_cast<size_t>(TQuantity::Count)][12] = 512.25;
  Unit.Spread.fill(std::nan(""));
  Unit.Spread[12] = 1.5;
  L.Units.push_back(Unit);
  ASSERT_TRUE(SaveLimits(File, L, Error)) << Error;
  EXPECT_NE(Read(File).find("; limits of the 8 x 10 module, line 3"), std::string::npos);

  TLimits Again;
  ASSERT_TRUE(LoadLimits(File, Again, Error)) << Error;
  EXPECT_EQ(Again.Binding, L.Binding);
  EXPECT_EQ(Again.Ignored, L.Ignored);
  for (int c = 0; c < kLiveChannels; ++c)
    EXPECT_EQ(Again[TQuantity::Count].At(c, c % 3 == 0), L[TQuantity::Count].At(c, c % 3 == 0)) << c;
  ASSERT_EQ(Again.Units.size(), 1u);
  EXPECT_EQ(Again.Units[0].Serial, "U-17");
  EXPECT_EQ(Again.Units[0].Values[static_cast<size_t>(TQuantity::Count)][12], 512.25);
  EXPECT_TRUE(std::isnan(Again.Units[0].Values[static_cast<size_t>(TQuantity::Count)][13]));
  EXPECT_EQ(Again.Units[0].Spread[12], 1.5);
  // The hash is checked only for its length of 64 characters.
  EXPECT_EQ(LimitsFileHash(File).size(), 64u);
}

TEST(Channels, NamesAndEdges) {
  EXPECT_EQ(ChannelName(34), "t3r4");
  EXPECT_EQ(ChannelByName("t14r9"), 149);
  EXPECT_FALSE(ChannelByName("t3"));
  EXPECT_FALSE(ChannelByName("t3r10"));
  // With 10 Tx and 8 Rx, channel 93 is t9r3 and channel 47 is t4r7; channel 46, t4r6, is in
  // neither the last row nor the last column.
  EXPECT_TRUE(IsEdgeChannel(9 * 10 + 3, 10, 8));  // last Tx row
  EXPECT_TRUE(IsEdgeChannel(4 * 10 + 7, 10, 8));  // last Rx column
  EXPECT_FALSE(IsEdgeChannel(4 * 10 + 6, 10, 8));
}

// A unit's figures around Base: counts and references, noise as given.
TLearntUnit UnitAround(double Base, double Spread, double PeakToPeak) {
  // Only channels 0 to 11 get figures, with counts rising by one per channel, so channel 3 of a
  // unit around 500 counts 503 and channel 40 has none; the serial is S followed by the whole part
  // of Base.
  TUnitFigures F;
  for (int c = 0; c < 12; ++c) {
    F.At(TQuantity::Count, c) = Base + c;
    F.At(TQuantity::Reference, c) = Base + c;
    F.At(TQuantity::PeakToPeak, c) = PeakToPeak;
    F.Spread[static_cast<size_t>(c)] = Spread;
  }
  return LearntUnit("S" + std::to_string(static_cast<int>(Base)), F);
}

TEST(Learn, KFollowsTheNumberOfUnits) {
  // Fewer units give a wider k: 9 for one unit, 5 for three, 3.2 for thirty.
  EXPECT_DOUBLE_EQ(LearnK(1), 9);
  EXPECT_DOUBLE_EQ(LearnK(3), 5);
  EXPECT_DOUBLE_EQ(LearnK(30), 3.2);
}

TEST(Learn, OneUnitFallsBackOnTheFloors) {
  TLimits L;
  L.Units.push_back(UnitAround(500, 2, 5));
  LearnLimits(L, "V1", "today");
  // Count: the relative margin (50) is above k x spread (18).
  const TRange Count = L[TQuantity::Count].At(3, false);
  EXPECT_NEAR(Count.Min, 503 - 50.3, 1e-9);
  EXPECT_NEAR(Count.Max, 503 + 50.3, 1e-9);
  // Peak-to-peak: an upper limit alone, twice the unit's own.
  EXPECT_EQ(L[TQuantity::PeakToPeak].At(3, false), (TRange{kNoLowLimit, 10}));
  EXPECT_FALSE(L[TQuantity::Count].At(40, false).Limited());  // not measured: no limit
  // The provenance records how many units were used, the k applied and the serials learnt from.
  EXPECT_EQ(L.Provenance.Units, 1);
  EXPECT_EQ(L.Provenance.K, 9);
  EXPECT_EQ(L.Provenance.Serials, "S500");
}

TEST(Learn, SeveralUnitsUseMedianAndMadClippedToHardLimits) {
  TLimits L;
  for (double Base : {480.0, 500.0, 520.0, 505.0, 495.0}) L.Units.push_back(UnitAround(Base, 0.5, 4));
  L[TQuantity::Count].Hard = {490, 530};
  // A noisy spread: k x spread beats the relative margin.
  L.Units.push_back(UnitAround(900, 0.5, 4));
  LearnLimits(L, "V1", "today");
  // Units 480 495 500 505 520 900: median 502.5, deviations 22.5 7.5 2.5 2.5 17.5 397.5 -> MAD 12.5.
  const double k = LearnK(6), Margin = std::max(k * 1.4826 * 12.5, 0.1 * 502.5);
  // The relative margin alone is 0.1 x 502.5 = 50.25, so the raw range reaches at least from
  // 452.25 to 552.75 whatever k is. Both ends lie outside the hard range, so the learnt limits
  // come out as exactly 490 and 530.
  const TRange Count = L[TQuantity::Count].At(0, false);
  EXPECT_DOUBLE_EQ(Count.Min, std::max(502.5 - Margin, 490.0));
  EXPECT_DOUBLE_EQ(Count.Max, std::min(502.5 + Margin, 530.0));
  EXPECT_EQ(L.Provenance.Units, 6);
}

}  // namespace
