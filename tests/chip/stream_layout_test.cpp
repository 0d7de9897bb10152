/*
 * Checks how TStreamLayout turns a mask of stream options, the register addresses and a
 * touch-point count into a streaming definition. The definition has one 4-byte entry per block,
 * address then length, both high byte first, and is closed by a fixed terminator. Alongside it the
 * layout records each block's start index in the streamed data, an active flag per block and the
 * total stream length. The expected numbers follow the block order XY, prox, touch, snap, counts,
 * references, deltas, ALP prox, ALP counts, ALP LTA, with the first block at index 3 and each
 * later block right after the previous one. Running setup again rewrites the definition and zeroes
 * the rest of FStreamBytes, while blocks switched off keep their old start index.
 */
#include "chip/StreamLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "chip/SettingsTables.h"

namespace {

// Distinct synthetic addresses whose two bytes differ, so that a swapped byte or a wrong
// register shows in the definition bytes.
TRegisterAddresses SyntheticAddresses() {
  TRegisterAddresses A;
  A.adr_MaxTouchLocation = 0x0110;
  A.adr_ProxStatusStart = 0x0221;
  A.adr_TouchStatusStart = 0x0332;
  A.adr_SnapStatusStart = 0x0443;
  A.adr_CountStart = 0x0554;
  A.adr_ReferenceStart = 0x0665;
  A.adr_DeltaStart = 0x0776;
  A.adr_LP_ProxStatus = 0x0887;
  A.adr_LPIntegratedCount = 0x0998;
  A.adr_LPLTAStart = 0x0AA9;
  // These two constants give the expected XY lengths of 11 plus 7 per touch point, e.g. 2 points
  // give 25 and 5 give 46.
  A.const_len_XYDadta = 11;
  A.len_XYData = 7;
  A.len_ProxData = 2;
  A.len_TouchData = 2;
  return A;
}

// Builds one expected 4-byte entry: address high byte, address low byte, then length high byte,
// length low byte.
std::vector<uint8_t> Entry(uint16_t Address, int Length) {
  return {static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address), static_cast<uint8_t>(Length >> 8),
          static_cast<uint8_t>(Length)};
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> Entries) {
  std::vector<uint8_t> All;
  for (const auto& E : Entries) All.insert(All.end(), E.begin(), E.end());
  return All;
}

// Copies the definition into a vector so that whole definitions can be compared with EXPECT_EQ.
std::vector<uint8_t> DefinitionOf(const TStreamLayout& L) { return {L.Definition().begin(), L.Definition().end()}; }

// Every byte after the NoOfAdrChanges 4-byte entries must be zero, so a shorter definition leaves
// nothing behind from an earlier, longer one.
bool RestIsZero(const TStreamLayout& L) {
  return std::all_of(L.FStreamBytes.begin() + L.NoOfAdrChanges * 4, L.FStreamBytes.end(),
                     [](uint8_t b) { return b == 0; });
}

struct TStartIndexes {
  int XY, Prox, Touch, Snap, CS, LTA, Delta, ALPProx, ALPCS, ALPLTA;
  // The defaulted == lets a whole set of start indexes be compared at once.
  friend bool operator==(const TStartIndexes&, const TStartIndexes&) = default;
};

TStartIndexes StartIndexesOf(const TStreamLayout& L) {
  return {L.XYStartIndex, L.ProxStartIndex,          L.TouchStartIndex, L.SnapStartIndex,
          L.CSStartIndex, L.LTAStartIndex,           L.DeltaStartIndex, L.ALPProxStatusStartIndex,
          L.ALPCSStartIndex, L.ALPLTAStartIndex};
}

// The flag order differs from the block order: gestures sit after snap, and ALP prox status comes
// last.
std::vector<bool> ActiveFlagsOf(const TStreamLayout& L) {
  return {L.XYActive, L.ProxActive,  L.TouchActive, L.SnapActive,   L.GesturesActive,     L.CSActive,
          L.LTAActive, L.DeltaActive, L.ALPCSActive, L.ALPLTAActive, L.ALPProxStatusActive};
}

// Closes every definition, including one with no blocks.
const std::vector<uint8_t> kTerminator = {0xEE, 0xEE, 0x00, 0x01};

TEST(StreamOptions, MatchTheSettingsWindowsCheckBoxes) {
  const auto& Fields = GroupDescriptor(TSettingsGroup::Streaming).Fields;
  // Streaming field k must be option k: its bit is 1 << k and equals 1 << BitLow, and its check
  // box and caption match. This lets options and settings fields be paired by index.
  ASSERT_EQ(Fields.size(), kStreamOptions.size());
  for (size_t k = 0; k < kStreamOptions.size(); ++k) {
    EXPECT_EQ(kStreamOptions[k].Bit, 1u << k);
    EXPECT_EQ(kStreamOptions[k].Bit, 1 << Fields[k].BitLow);
    EXPECT_EQ(kStreamOptions[k].CheckBox, Fields[k].Control);
    EXPECT_EQ(kStreamOptions[k].Caption, Fields[k].Caption);
  }
  EXPECT_EQ(kStreamOptions[4].Caption, "Gesture");
  EXPECT_EQ(kStreamOptions[7].Caption, "Delta (Count - Reference)");
  EXPECT_EQ(kStreamOptions[10].CheckBox, "StrALPProxCheck");
}

TEST(StreamLayout, StartsWithXYActiveOnly) {
  // A fresh layout has only XY active, all start indexes at 0, an entry count of 1 and no bytes
  // written.
  const TStreamLayout L;
  EXPECT_EQ(ActiveFlagsOf(L), (std::vector<bool>{true, false, false, false, false, false, false, false, false, false, false}));
  EXPECT_EQ(StartIndexesOf(L), (TStartIndexes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(L.NoOfAdrChanges, 1);
  EXPECT_TRUE(std::all_of(L.FStreamBytes.begin(), L.FStreamBytes.end(), [](uint8_t b) { return b == 0; }));
}

TEST(StreamLayout, AllElevenOptionsWithFiveTouchPoints) {
  const TRegisterAddresses A = SyntheticAddresses();
  TStreamLayout L;
  L.SetupStreaming(kStrAllOptions, A, 5);

  // Ten block entries plus the terminator give 11 entries and 44 bytes. ALP prox status is read
  // one byte past adr_LP_ProxStatus, at 0x0888.
  EXPECT_EQ(L.NoOfAdrChanges, 11);
  // The ALP prox status block comes before the ALP counts and LTA although its bit is the highest.
  EXPECT_EQ(DefinitionOf(L), Concat({Entry(0x0110, 46), Entry(0x0221, 30), Entry(0x0332, 30), Entry(0x0443, 30),
                                     Entry(0x0554, 300), Entry(0x0665, 300), Entry(0x0776, 300), Entry(0x0888, 1),
                                     Entry(0x0998, 22), Entry(0x0AA9, 2), kTerminator}));
  EXPECT_EQ(L.Definition().size(), 44u);
  EXPECT_TRUE(RestIsZero(L));
  // Each block starts after the previous one: 3 + 46 = 49, then +30 three times to 139, +300 three
  // times to 1039, +1 to 1040 and +22 to 1062.
  EXPECT_EQ(StartIndexesOf(L), (TStartIndexes{3, 49, 79, 109, 139, 439, 739, 1039, 1040, 1062}));
  // The stream length is the sum of the block lengths plus one: 46 + 3 * 30 + 3 * 300 + 1 + 22 + 2
  // + 1 = 1062.
  EXPECT_EQ(L.FStreamLength, 1062);
  EXPECT_EQ(ActiveFlagsOf(L), std::vector<bool>(11, true));
}

TEST(StreamLayout, ShippedMemoryMapAddressesGoIntoTheDefinition) {
  TMemoryMap Map;
  // The memory map file is looked up next to the running executable, which is found through the
  // Linux /proc/self/exe link.
  ASSERT_EQ(Map.LoadMemoryMap(MemoryMapFileName(std::filesystem::read_symlink("/proc/self/exe").parent_path())),
            TMemoryMap::TLoadStatus::Ok);
  TRegisterAddresses A;
  ASSERT_TRUE(ResolveRegisterAddresses(Map, A).Ok());
  TStreamLayout L;
  // With two touch points XY is 25 bytes, deltas follow at 3 + 25 = 28, and ALP prox at 28 + 300 =
  // 328. The length is 25 + 300 + 1 + 1 = 327.
  L.SetupStreaming(kStrXY | kStrALPProx | kStrDeltas, A, 2);
  EXPECT_EQ(DefinitionOf(L), Concat({Entry(A.adr_MaxTouchLocation, 25), Entry(A.adr_DeltaStart, 300),
                                     Entry(static_cast<uint16_t>(A.adr_LP_ProxStatus + 1), 1), kTerminator}));
  EXPECT_EQ(StartIndexesOf(L).Delta, 28);
  EXPECT_EQ(L.ALPProxStatusStartIndex, 328);
  EXPECT_EQ(L.FStreamLength, 327);
}

struct TSingleOptionCase {
  const char* Title;
  uint16_t Bit;
  uint16_t Address;
  int Length;
  // Pointer to the TStartIndexes member that this option's block must set to 3.
  int TStartIndexes::*Index;
};

class SingleOption : public testing::TestWithParam<TSingleOptionCase> {};

// Each option alone gives one entry plus the terminator, a start index of 3, a length of the block
// plus one, and exactly one active flag.
TEST_P(SingleOption, IsOneEntryStartingAfterTheHeader) {
  const TSingleOptionCase& C = GetParam();
  TStreamLayout L;
  L.SetupStreaming(C.Bit, SyntheticAddresses(), 2);
  EXPECT_EQ(L.NoOfAdrChanges, 2);
  EXPECT_EQ(DefinitionOf(L), Concat({Entry(C.Address, C.Length), kTerminator}));
  EXPECT_EQ(StartIndexesOf(L).*C.Index, 3);
  EXPECT_EQ(L.FStreamLength, C.Length + 1);
  const std::vector<bool> Active = ActiveFlagsOf(L);
  EXPECT_EQ(std::count(Active.begin(), Active.end(), true), 1);
}

// The Title field names each generated test.
INSTANTIATE_TEST_SUITE_P(
    StreamLayout, SingleOption,
    testing::Values(TSingleOptionCase{"XY", kStrXY, 0x0110, 25, &TStartIndexes::XY},
                    TSingleOptionCase{"Prox", kStrProx, 0x0221, 30, &TStartIndexes::Prox},
                    TSingleOptionCase{"Touch", kStrTouch, 0x0332, 30, &TStartIndexes::Touch},
                    TSingleOptionCase{"Snap", kStrSnap, 0x0443, 30, &TStartIndexes::Snap},
                    TSingleOptionCase{"Counts", kStrCounts, 0x0554, 300, &TStartIndexes::CS},
                    TSingleOptionCase{"References", kStrReferences, 0x0665, 300, &TStartIndexes::LTA},
                    TSingleOptionCase{"Deltas", kStrDeltas, 0x0776, 300, &TStartIndexes::Delta},
                    TSingleOptionCase{"ALPProx", kStrALPProx, 0x0888, 1, &TStartIndexes::ALPProx},
                    TSingleOptionCase{"ALPCounts", kStrALPCounts, 0x0998, 22, &TStartIndexes::ALPCS},
                    TSingleOptionCase{"ALPLTA", kStrALPLTA, 0x0AA9, 2, &TStartIndexes::ALPLTA}),
    [](const auto& Info) { return std::string(Info.param.Title); });

TEST(StreamLayout, NoOptionLeavesOnlyTheTerminator) {
  TStreamLayout L;
  L.SetupStreaming(kStrAllOptions, SyntheticAddresses(), 5);
  // The second setup, with no options, must undo the first: only the terminator stays, the earlier
  // entries are zeroed and every flag is cleared.
  L.SetupStreaming(0, SyntheticAddresses(), 5);
  EXPECT_EQ(L.NoOfAdrChanges, 1);
  EXPECT_EQ(DefinitionOf(L), kTerminator);
  EXPECT_TRUE(RestIsZero(L));
  EXPECT_EQ(L.FStreamLength, 1);
  EXPECT_EQ(ActiveFlagsOf(L), std::vector<bool>(11, false));
}

TEST(StreamLayout, GestureAloneAddsNoEntry) {
  TStreamLayout L;
  // Gestures set their flag but add no entry, so the definition is only the terminator and the
  // length is 1.
  L.SetupStreaming(kStrGesture, SyntheticAddresses(), 5);
  EXPECT_EQ(DefinitionOf(L), kTerminator);
  EXPECT_EQ(L.FStreamLength, 1);
  EXPECT_TRUE(L.GesturesActive);
  EXPECT_FALSE(L.XYActive);
}

TEST(StreamLayout, GestureDoesNotMoveAnyBlock) {
  TStreamLayout With, Without;
  With.SetupStreaming(kStrAllOptions, SyntheticAddresses(), 5);
  // Clearing only the gesture bit leaves the definition and the start indexes unchanged, so
  // gestures take no room in the stream.
  Without.SetupStreaming(kStrAllOptions & ~kStrGesture, SyntheticAddresses(), 5);
  EXPECT_EQ(DefinitionOf(With), DefinitionOf(Without));
  EXPECT_EQ(StartIndexesOf(With), StartIndexesOf(Without));
  EXPECT_FALSE(Without.GesturesActive);
}

TEST(StreamLayout, XYBlockLengthFollowsTheTouchPoints) {
  const struct {
    int MaxMultiTouches;
    int Length;
  } Cases[] = {{0, 11}, {1, 18}, {2, 25}, {5, 46}, {9, 46}, {-1, 11}};
  for (const auto& C : Cases) {
    TStreamLayout L;
    L.SetupStreaming(kStrXY | kStrProx, SyntheticAddresses(), C.MaxMultiTouches);
    EXPECT_EQ(DefinitionOf(L), Concat({Entry(0x0110, C.Length), Entry(0x0221, 30), kTerminator}))
        << C.MaxMultiTouches;
    // Prox starts right after XY, at 3 + length. TouchPoints recovers the count from the length,
    // e.g. (46 - 11) / 7 = 5 when 9 points are requested.
    EXPECT_EQ(L.ProxStartIndex, 3 + C.Length);
    EXPECT_EQ(L.TouchPoints, (C.Length - 11) / 7) << C.MaxMultiTouches;  // what the decode reads
  }
}

TEST(StreamLayout, BlocksTurnedOffKeepTheirStartIndex) {
  TStreamLayout L;
  L.SetupStreaming(kStrAllOptions, SyntheticAddresses(), 5);
  // After all options, keeping XY, deltas and ALP LTA recomputes only those three: XY 3, deltas 3
  // + 46 = 49, ALP LTA 49 + 300 = 349. The others keep the values from the first setup.
  L.SetupStreaming(kStrXY | kStrDeltas | kStrALPLTA, SyntheticAddresses(), 5);
  EXPECT_EQ(StartIndexesOf(L), (TStartIndexes{3, 49, 79, 109, 139, 439, 49, 1039, 1040, 349}));
  // In ActiveFlagsOf order, the true flags are XY, deltas and ALP LTA.
  EXPECT_EQ(ActiveFlagsOf(L),
            (std::vector<bool>{true, false, false, false, false, false, false, true, false, true, false}));
  EXPECT_EQ(L.FStreamLength, 46 + 300 + 2 + 1);
  EXPECT_TRUE(RestIsZero(L));
}

TEST(StreamLayout, UnusedHighBitsAreIgnored) {
  TStreamLayout Clean, Noisy;
  Clean.SetupStreaming(kStrXY | kStrCounts, SyntheticAddresses(), 2);
  // 0xF800 sets bits 11 to 15, above every option used here, and changes neither the definition
  // nor the length.
  Noisy.SetupStreaming(0xF800 | kStrXY | kStrCounts, SyntheticAddresses(), 2);
  EXPECT_EQ(DefinitionOf(Clean), DefinitionOf(Noisy));
  EXPECT_EQ(Clean.FStreamLength, Noisy.FStreamLength);
}

}  // namespace
