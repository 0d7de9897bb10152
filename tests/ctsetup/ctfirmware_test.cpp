// The CT firmware facts: "minver.ini", the updater's location in the registry, the models, the
// version texts, the judgement of a CT's firmware and the updater's arguments.

#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Registry.h"
#include "ctsetup/CtFirmware.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own empty temp folder, named from the process id and the test name, clears
// any leftover first and removes it afterwards.
class CtFirmwareFiles : public testing::Test {
protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("ktp-ctfirmware-" + std::to_string(::getpid()) + "-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }
  // Creates missing parent folders first and writes in binary mode, so the text lands exactly as
  // given.
  void Write(const fs::path& File, const std::string& Text) {
    fs::create_directories(File.parent_path());
    std::ofstream(File, std::ios::binary) << Text;
  }
  fs::path Dir;
};

TEST_F(CtFirmwareFiles, MinVerReadsHexadecimalKeysWithMissingOnesZero) {
  // Values are read as hexadecimal, so 0100 becomes 0x0100 and 106130C a packed release word.
  Write(Dir / "minver.ini", "[CT]\nUB30=0100\nUD10=0127\nUB40=0106\nUB40A=100010B\nUB40N=106130C\n");
  TMinVer Expected;
  Expected.UB30 = 0x0100;
  Expected.UD10 = 0x0127;
  Expected.UB40 = 0x0106;
  Expected.UB40A = 0x100010B;
  Expected.UB40N = 0x106130C;
  EXPECT_EQ(ReadMinVer((Dir / "minver.ini").string()), Expected);
}

TEST_F(CtFirmwareFiles, MinVerStopsAtTheFirstValueThatIsNotHexadecimal) {
  // Reading stops at UR10=zz, so UB50 and UB40 after it stay unset though valid, and a missing
  // file gives a default TMinVer.
  Write(Dir / "minver.ini", "[CT]\nUB30=0100\nUD10=0127\nUR10=zz\nUB50=0200\nUB40=0106\n");
  TMinVer Expected;
  Expected.UB30 = 0x0100;
  Expected.UD10 = 0x0127;
  EXPECT_EQ(ReadMinVer((Dir / "minver.ini").string()), Expected);
  EXPECT_EQ(ReadMinVer((Dir / "missing.ini").string()), TMinVer{});
}

// The registry is backed by a user and a system ini file. The user file's key names the install
// folder; with the program there, the updater counts as installed and its minver.ini is read.
TEST_F(CtFirmwareFiles, UpdaterIsFoundThroughTheRegistryWithItsMinVer) {
  const fs::path Install = Dir / "Refirm";
  Write(Install / kCtUpdaterExeName, "program");
  Write(Install / "minver.ini", "[CT]\nUB40=0106\n");
  Write(Dir / "user.ini", "[Software\\Virelo_Refirm]\nInstall_Dir=" + Install.string() + "\nVersion=V1.0.0.0\n");
  TRegistry Registry((Dir / "user.ini").string(), (Dir / "system.ini").string());
  const TCtUpdaterLocation Location = LocateFirmwareUpdater(Registry);
  EXPECT_EQ(Location.Path, Install.string());
  EXPECT_TRUE(Location.Installed);
  EXPECT_EQ(Location.MinVer.UB40, 0x0106);
  EXPECT_EQ(CtUpdaterProgram(Location.Path), (Install / kCtUpdaterExeName).string());
}

// An empty registry, a key spelt in lower case, and a key whose folder lacks the program all count
// as not installed, and the minver.ini beside it is then ignored.
TEST_F(CtFirmwareFiles, UpdaterNotInstalledLeavesMinimumsZero) {
  struct TCase {
    std::string Registry;
    bool ProgramThere;
  };
  const fs::path Install = Dir / "Refirm";
  Write(Install / "minver.ini", "[CT]\nUB40=0106\n");
  for (const TCase& c : {TCase{"", true}, TCase{"[Software\\virelo_refirm]\nInstall_Dir=" + Install.string() + "\n", true},
                         TCase{"[Software\\Virelo_Refirm]\nInstall_Dir=" + Install.string() + "\n", false}}) {
    // The program file is removed on each round, so a case without it does not inherit the one
    // written before.
    fs::remove(Install / kCtUpdaterExeName);
    if (c.ProgramThere) Write(Install / kCtUpdaterExeName, "program");
    Write(Dir / "user.ini", c.Registry);
    TRegistry Registry((Dir / "user.ini").string(), (Dir / "system.ini").string());
    const TCtUpdaterLocation Location = LocateFirmwareUpdater(Registry);
    EXPECT_FALSE(Location.Installed) << c.Registry;
    EXPECT_EQ(Location.MinVer, TMinVer{}) << c.Registry;
  }
}

// PackRelease(0x0106, 19, 12) equals 0x106130C: the version sits above build 19 = 0x13 and release
// 12 = 0x0C. The text shows the build in decimal and the release as two hex digits. Release 10, 11
// and 12 have names; 0 is Custom.
TEST(CtFirmwareTexts, VersionsAndReleases) {
  EXPECT_EQ(FormatFirmwareVersion(0x0106), "01.06");
  EXPECT_EQ(FormatFirmwareVersion(0), "00.00");
  EXPECT_EQ(FormatFirmwareVersion(0x12345), "12.345");
  EXPECT_EQ(FormatReleaseWord(PackRelease(0x0106, 19, 12)), "V01.06 Build 19 Release 0C");
  EXPECT_EQ(FormatReleaseWord(0x106130C), "V01.06 Build 19 Release 0C");
  EXPECT_EQ(FormatReleaseWord(PackRelease(0x0127, 1, 10)), "V01.27 Build 1 Release 0A");
  EXPECT_EQ(ReleaseText(10), "Alpha");
  EXPECT_EQ(ReleaseText(11), "Beta");
  EXPECT_EQ(ReleaseText(12), "Customer");
  EXPECT_EQ(ReleaseText(0), "Custom");
}

// Each listed model's ProductID maps back to the same model and is accepted with the vendor id; an
// unknown product id gives Other, which has no model info.
TEST(CtFirmwareModels, ProductIdsGiveTheModels) {
  for (TCtModel Model : {TCtModel::UD10, TCtModel::UB40A, TCtModel::UB40, TCtModel::UB50}) {
    const TCtModelInfo* Info = CtModelInfo(Model);
    ASSERT_NE(Info, nullptr);
    EXPECT_EQ(CtModelOf(Info->ProductID), Model) << Info->Name;
    EXPECT_TRUE(IsAcceptedCT(kVireloVendorID, Info->ProductID)) << Info->Name;
  }
  EXPECT_EQ(CtModelOf(0x0D01), TCtModel::Other);
  EXPECT_EQ(CtModelInfo(TCtModel::Other), nullptr);
}

// One row of the judgement table: the CT's model, version, build and release, the minimums from
// minver.ini, and the expected state, local preference and labels.
struct TJudgeCase {
  const char* Name;
  TCtModel Model;
  uint32_t Version;
  uint8_t Build, Release;
  TMinVer MinVer;
  TFirmwareState State;
  bool LocalPref;
  std::string Stable;
  std::string Preferred;
};

class JudgeFirmwareTable : public testing::TestWithParam<TJudgeCase> {};

TEST_P(JudgeFirmwareTable, GivesStatusLabelsAndPreference) {
  const TJudgeCase& c = GetParam();
  const TFirmwareJudgement J = JudgeFirmware(c.Model, c.Version, c.Build, c.Release, c.MinVer);
  EXPECT_EQ(J.State, c.State);
  EXPECT_EQ(J.LocalPref, c.LocalPref);
  EXPECT_EQ(J.StableLabel, c.Stable);
  EXPECT_EQ(J.PreferredLabel, c.Preferred);
  // Updating is offered for every model except UB50 and Other.
  EXPECT_EQ(J.UpdateEnabled, c.Model != TCtModel::UB50 && c.Model != TCtModel::Other);
  const std::pair<TFirmwareState, std::string> Texts[] = {{TFirmwareState::UpToDate, kFirmwareUpToDate},
                                                          {TFirmwareState::Recommended, kFirmwareRecommended},
                                                          {TFirmwareState::Outdated, kFirmwareOutdated},
                                                          {TFirmwareState::Unsupported, kUnsupportedDevice}};
  for (const auto& [State, Text] : Texts) {
    if (State == c.State) {
      EXPECT_EQ(J.StatusText, Text);
    }
  }
  // Green for up to date, orange for recommended, and red for both outdated and unsupported.
  const TRGB Expected = c.State == TFirmwareState::UpToDate      ? TRGB{0, 128, 0}
                        : c.State == TFirmwareState::Recommended ? TRGB{255, 128, 0}
                                                                 : TRGB{255, 0, 0};
  EXPECT_EQ(J.StatusColor, Expected);
}

// Builds a TMinVer with one or two fields set through member pointers, leaving the rest at their
// defaults.
TMinVer With(int32_t TMinVer::*Field, int32_t Value, int32_t TMinVer::*Field2 = nullptr, int32_t Value2 = 0) {
  TMinVer M;
  M.*Field = Value;
  if (Field2) M.*Field2 = Value2;
  return M;
}

using F = TFirmwareState;
using M = TCtModel;
// At the UB40 minimum of 0x0106, build 19 is up to date and build 18 only recommended, while
// 0x0105 is outdated. Where a release word is given, its full text becomes both labels. UB40A's
// minimum is the version inside its word, 0x0100, so 0x00FF is outdated. A CT reporting all zeros
// with no minimums is recommended, not outdated.
INSTANTIATE_TEST_SUITE_P(
    Table, JudgeFirmwareTable,
    testing::Values(
        TJudgeCase{"UB40Current", M::UB40, 0x0106, 19, 12, With(&TMinVer::UB40, 0x0106), F::UpToDate, false, "01.06", "01.06"},
        TJudgeCase{"UB40Build18", M::UB40, 0x0106, 18, 12, With(&TMinVer::UB40, 0x0106), F::Recommended, false, "01.06", "01.06"},
        TJudgeCase{"UB40Below", M::UB40, 0x0105, 19, 12, With(&TMinVer::UB40, 0x0106), F::Outdated, false, "01.06", "01.06"},
        TJudgeCase{"UB40NLocal", M::UB40, 0x0106, 18, 12, With(&TMinVer::UB40, 0x0106, &TMinVer::UB40N, 0x106130C),
                   F::Recommended, true, "V01.06 Build 19 Release 0C", "V01.06 Build 19 Release 0C"},
        TJudgeCase{"UB40NNewer", M::UB40, 0x0106, 19, 12, With(&TMinVer::UB40N, PackRelease(0x0106, 20, 1)), F::UpToDate,
                   false, "V01.06 Build 20 Release 01", "V01.06 Build 20 Release 01"},
        TJudgeCase{"UD10Build0", M::UD10, 0x0127, 0, 99, TMinVer{}, F::Recommended, false, "00.00", "00.00"},
        TJudgeCase{"UD10Build2", M::UD10, 0x0127, 2, 0, TMinVer{}, F::UpToDate, false, "00.00", "00.00"},
        TJudgeCase{"UD10Local", M::UD10, 0x0127, 1, 9, With(&TMinVer::UD10N, PackRelease(0x0127, 1, 10)), F::Recommended,
                   true, "V01.27 Build 1 Release 0A", "V01.27 Build 1 Release 0A"},
        TJudgeCase{"UB40AMinimumIsTheWordsVersion", M::UB40A, 0x00FF, 1, 11, With(&TMinVer::UB40A, PackRelease(0x0100, 1, 11)),
                   F::Outdated, true, "V01.00 Build 1 Release 0B", "V01.00 Build 1 Release 0B"},
        TJudgeCase{"UB50", M::UB50, 0x0200, 1, 1, With(&TMinVer::UB50, 0x0201), F::Unsupported, false, "V02.01", "V02.01"},
        TJudgeCase{"Other", M::Other, 0x0200, 1, 1, With(&TMinVer::UB40, 0x0300), F::Unsupported, false, "", ""},
        TJudgeCase{"NoAnswerWithNoUpdater", M::UB40, 0, 0, 0, TMinVer{}, F::Recommended, false, "00.00", "00.00"}),
    [](const testing::TestParamInfo<TJudgeCase>& Info) { return std::string(Info.param.Name); });

TEST(CtFirmwareUpdate, FileChoiceAndArguments) {
  const std::vector<std::string> Files = {"/app/CT_UB40A_V0100.dfu", "/app/CT_UB40_V0106.dfu", "/app/CT_UD10_V0127.dfu"};
  // The first whose name carries the model's tag as a whole word: an UB40A file is not an UB40's.
  EXPECT_EQ(MatchFirmwareFile(M::UB40, Files), "/app/CT_UB40_V0106.dfu");
  EXPECT_EQ(MatchFirmwareFile(M::UB40A, Files), "/app/CT_UB40A_V0100.dfu");
  EXPECT_EQ(MatchFirmwareFile(M::UD10, Files), "/app/CT_UD10_V0127.dfu");
  EXPECT_EQ(MatchFirmwareFile(M::UB50, Files), std::nullopt);
  // Only the file name is searched, so a folder named UD10 does not count.
  EXPECT_EQ(MatchFirmwareFile(M::UD10, {"/UD10/other.dfu"}), std::nullopt);
  // A tag followed by A or N, or preceded by X, is not a whole word, so none of these match.
  EXPECT_EQ(MatchFirmwareFile(M::UB40, {"/app/CT_UB40A_V0100.dfu", "/app/CT_UB40N.dfu", "/app/XUB40.dfu"}), std::nullopt);
  EXPECT_EQ(MatchFirmwareFile(M::UB40, {"/app/CT_UB40A_UB40.dfu"}), "/app/CT_UB40A_UB40.dfu") << "the tag found later";
  EXPECT_EQ(MatchFirmwareFile(M::UB40, {"UB40.dfu"}), "UB40.dfu");
  // Spaces and a hyphen also bound the tag.
  EXPECT_EQ(MatchFirmwareFile(M::UD10, {"/app/ct ud10 UD10-1.dfu"}), "/app/ct ud10 UD10-1.dfu");
  EXPECT_EQ(MatchFirmwareFile(M::UD10, {"/app/CT_UD10N.dfu"}), std::nullopt);
  // A stable update passes Override alone; a file update passes the path as one argument, spaces
  // and all, followed by Y.
  EXPECT_EQ(StableUpdateArguments(), std::vector<std::string>{"Override"});
  EXPECT_EQ(FileUpdateArguments("/app/CT UB40.dfu"), (std::vector<std::string>{"/app/CT UB40.dfu", "Y"}));
}

}  // namespace
