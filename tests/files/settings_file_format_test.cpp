// Settings files without a session: the two layouts as written, read back with the tests' own
// ini reader, and what reading makes of bad files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "IniReader.h"
#include "files/SettingsFile.h"

namespace filestest {
namespace {

using G = TSettingsGroup;
using S = TSettingsFileRead::TStatus;

class SettingsFileFormat : public testing::Test {
protected:
  // Each test gets its own fresh folder under the system temp directory, and TearDown removes it
  // with everything in it, ignoring any error so cleanup never fails a test.
  void SetUp() override {
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-files-XXXXXX").string();
    // mkdtemp replaces the X's in place, so Pattern names the created folder after the call. A
    // null result means no folder exists and the test stops here.
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
  }
  void TearDown() override {
    std::error_code Ec;
    std::filesystem::remove_all(Folder, Ec);
  }
  std::string Path(const std::string& Name) const { return (Folder / Name).string(); }
  void Write(const std::string& Name, const std::string& Content) const { std::ofstream(Path(Name)) << Content; }

  std::filesystem::path Folder;
};

// Image byte k is k*7 mod 256, so each MM value shows which image byte it came from. The stream
// word 0x1234 is expected back as decimal 4660, and the six GUI values as Setup0 to Setup5 in
// order.
TEST_F(SettingsFileFormat, ImageLayoutHoldsTheCommonSectionsAndEveryImageByteInOrder) {
  std::array<uint8_t, 676> Image{};
  for (size_t k = 0; k < Image.size(); ++k) Image[k] = static_cast<uint8_t>(k * 7);
  const std::array<int, 6> GUI{1, 0, 0, 1300, 10, 1};
  std::string Error;
  ASSERT_TRUE(WriteImageSettingsFile(Path("image.ini"), 0x1234, GUI, Image, Error)) << Error;
  const TIniText Ini = ReadIni(Path("image.ini"));
  EXPECT_TRUE(Ini.BadLines.empty());
  EXPECT_EQ(Ini.SectionNames(), (std::vector<std::string>{"IC", "Streaming", "GUI", "Memory Map"}));
  EXPECT_EQ(Ini.Find("IC")->Values, (std::vector<std::pair<std::string, std::string>>{{"Device", "KTP8XX-R200"}}));
  EXPECT_EQ(Ini.Find("Streaming")->Values, (std::vector<std::pair<std::string, std::string>>{{"Setup", "4660"}}));
  EXPECT_EQ(Ini.Find("GUI")->Values, (std::vector<std::pair<std::string, std::string>>{
                                         {"Setup0", "1"}, {"Setup1", "0"}, {"Setup2", "0"}, {"Setup3", "1300"},
                                         {"Setup4", "10"}, {"Setup5", "1"}}));
  const auto& MM = Ini.Find("Memory Map")->Values;
  ASSERT_EQ(MM.size(), 671u) << "bytes 671 to 675 are not stored";
  for (size_t k = 0; k < MM.size(); ++k) {
    // Keys must run MM0, MM1 and so on in file order, with no gaps, duplicates or other keys in
    // between.
    ASSERT_EQ(MM[k].first, "MM" + std::to_string(k));
    ASSERT_EQ(MM[k].second, std::to_string(static_cast<uint8_t>(k * 7)));
  }
}

// Every group's entry k is set to (k*13+5) % 256, so values vary across positions. A few negative
// values are then planted to show how signed entries are written and read back.
TEST_F(SettingsFileFormat, GroupLayoutHoldsEveryGroupsCurrentArrayInTableOrder) {
  TSettingsModel Model;
  for (G Group : AllSettingsGroups()) {
    const std::span<int> Entries = Model.Current(Group);
    for (size_t k = 0; k < Entries.size(); ++k) Entries[k] = static_cast<int>((k * 13 + 5) % 256);
  }
  Model.FCurSetup = 77;
  Model.FCurSetupCheckStates = {0, 1, 5, 900, 20, 0};
  // Index 149 is the last of TouchThr's 150 entries and index 0 the first of ATIC's, which is why
  // they are checked below as back and front of their sections.
  Model.FTThrValues[149] = -5;
  Model.FAtiCValues[0] = -128;
  std::string Error;
  ASSERT_TRUE(WriteGroupSettingsFile(Path("groups.ini"), Model, Error)) << Error;
  const TIniText Ini = ReadIni(Path("groups.ini"));
  EXPECT_TRUE(Ini.BadLines.empty());
  EXPECT_EQ(Ini.SectionNames(),
            (std::vector<std::string>{"IC", "Streaming", "GUI", "SysControl", "Thresholds", "ATI", "Timings", "Filters",
                                      "XY", "HW", "Gestures", "Channels", "AcChannels", "SnapCh", "ATIC", "Comp",
                                      "TouchThr"}));
  struct {
    const char* Section;
    G Group;
    const char* Prefix;
    size_t Count;
  } Expected[] = {{"SysControl", G::SysControl, "Setup", 4}, {"Thresholds", G::Thresholds, "Setup", 8},
                  {"ATI", G::ATI, "Setup", 13},               {"Timings", G::Timings, "Setup", 17},
                  {"Filters", G::Filters, "Setup", 9},        {"XY", G::XY, "Setup", 13},
                  {"HW", G::HW, "Setup", 7},                  {"Gestures", G::Gestures, "Setup", 25},
                  {"Channels", G::Channels, "Setup", 34},     {"AcChannels", G::AcChannels, "Active", 30},
                  {"SnapCh", G::SnapCh, "Active", 30},        {"ATIC", G::ATIC, "Value", 151},
                  {"Comp", G::Comp, "Value", 150},            {"TouchThr", G::TouchThr, "Value", 150}};
  for (const auto& e : Expected) {
    const auto& Values = Ini.Find(e.Section)->Values;
    ASSERT_EQ(Values.size(), e.Count) << e.Section;
    for (size_t k = 0; k < e.Count; ++k) {
      ASSERT_EQ(Values[k].first, e.Prefix + std::to_string(k)) << e.Section;
      // Each value is expected as the decimal text of the model's current entry, so negative
      // entries are written with a minus sign.
      ASSERT_EQ(Values[k].second, std::to_string(Model.Current(e.Group)[k])) << e.Section << " " << k;
    }
  }
  EXPECT_EQ(Ini.Find("TouchThr")->Values.back().second, "-5");
  EXPECT_EQ(Ini.Find("ATIC")->Values.front().second, "-128");
  EXPECT_EQ(Ini.Find("Streaming")->Values.front().second, "77");

  // Reading back gives the byte the chip takes, the low byte of the two's complement: -5 becomes
  // 0xFB and -128 becomes 0x80. The GUI states come back unchanged as ints.
  const TSettingsFileRead Read = ReadSettingsFile(Path("groups.ini"));
  ASSERT_EQ(Read.Status, S::Ok) << Read.Detail;
  EXPECT_EQ(Read.Layout, TSettingsFileLayout::Groups);
  EXPECT_EQ(Read.Values.Groups[static_cast<size_t>(G::TouchThr)][149], 0xFB) << "the byte the chip takes";
  EXPECT_EQ(Read.Values.Groups[static_cast<size_t>(G::ATIC)][0], 0x80);
  EXPECT_EQ(Read.Values.GUI, Model.FCurSetupCheckStates);
}

TEST_F(SettingsFileFormat, ImageValuesAreTakenModulo256AndBlanksAroundValuesAreDropped) {
  // Defaults give MMk = k % 256 and GUI Setup values of 1. Here 300 gives 300 - 256 = 44, -1 gives
  // 255, " 17 " gives 17, and the untouched MM3 stays 3. "\t0" makes Setup0 0 while Setup1 to
  // Setup5 keep 1, and the padded device name is still accepted.
  Write("odd.ini", ImageFileText({{"Device", "Device= KTP8XX-R200 "}, {"MM0", "MM0=300"}, {"MM1", "MM1=-1"},
                                  {"MM2", "MM2= 17 "}, {"MM670", "MM670=255"}, {"Setup0", "Setup0=\t0"}}));
  const TSettingsFileRead Read = ReadSettingsFile(Path("odd.ini"));
  ASSERT_EQ(Read.Status, S::Ok) << Read.Detail;
  EXPECT_EQ(Read.Layout, TSettingsFileLayout::Image);
  EXPECT_EQ(Read.Image[0], 44);
  EXPECT_EQ(Read.Image[1], 255);
  EXPECT_EQ(Read.Image[2], 17);
  EXPECT_EQ(Read.Image[3], 3);
  EXPECT_EQ(Read.Image[670], 255);
  EXPECT_EQ(Read.Values.StreamSetup, 4660);
  EXPECT_EQ(Read.Values.GUI, (std::array<int, 6>{0, 1, 1, 1, 1, 1}));
}

// A file cut short (an editor's crash, a full disk) lacks the keys after the cut: it is refused
// whole, naming the first key missing, rather than giving zeros for them.
TEST_F(SettingsFileFormat, AFileCutShortIsRefusedNamingTheFirstMissingKey) {
  // Each cut keeps a prefix of the whole text, so the first missing key is the one the cut falls
  // in or after. The expected section is chosen by the key's first letter, M for the memory map.
  const std::string Whole = ImageFileText();
  struct {
    const char* Name;
    std::string Text;
    const char* Missing;
  } Cases[] = {
      {"cut after MM399", Whole.substr(0, Whole.find("MM400=")), "MM400"},
      {"cut inside the line MM400", Whole.substr(0, Whole.find("MM400=") + 4), "MM400"},
      {"cut after the last key's name", Whole.substr(0, Whole.find("MM670=") + 5), "MM670"},
      {"one key deleted", ImageFileText({{"MM12", ""}}), "MM12"},
      {"GUI key deleted", ImageFileText({{"Setup4", ""}}), "Setup4"},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TSettingsFileRead Read = ReadSettingsText(c.Text);
    EXPECT_EQ(Read.Status, S::MissingKey);
    EXPECT_EQ(Read.Detail, std::string("Settings file without the key ") + c.Missing + " in [" +
                               (c.Missing[0] == 'M' ? "Memory Map" : "GUI") + "]");
  }
  // A group file without one key of a group is refused the same way.
  TSettingsModel Model;
  std::string Error;
  ASSERT_TRUE(WriteGroupSettingsFile(Path("groups.ini"), Model, Error));
  std::string Content = ReadAll(Path("groups.ini"));
  // At is the newline before "Value77=" in [Comp]. Erasing up to the next newline drops that one
  // line and keeps the rest of the file well formed.
  const auto At = Content.find("\nValue77=", Content.find("[Comp]"));
  ASSERT_NE(At, std::string::npos);
  Content.erase(At, Content.find('\n', At + 1) - At);
  const TSettingsFileRead Read = ReadSettingsText(Content);
  EXPECT_EQ(Read.Status, S::MissingKey);
  EXPECT_EQ(Read.Detail, "Settings file without the key Value77 in [Comp]");
}

TEST_F(SettingsFileFormat, AFileLargerThanAnySettingsFileIsRefusedUnread) {
  std::string Text = ImageFileText();
  // The padding line alone is kMaxSettingsFileBytes long, so the file is over the limit whatever
  // else it holds.
  Text += "; " + std::string(kMaxSettingsFileBytes, 'x') + "\n";
  Write("big.ini", Text);
  const TSettingsFileRead Read = ReadSettingsFile(Path("big.ini"));
  EXPECT_EQ(Read.Status, S::TooLarge);
  EXPECT_NE(Read.Detail.find("larger than 1 MB"), std::string::npos) << Read.Detail;
  // A 1000-char line starting with ";" stays under the limit and reads as Ok, so such lines do not
  // make the file bad.
  Write("fits.ini", ImageFileText() + "; " + std::string(1000, 'x') + "\n");
  EXPECT_EQ(ReadSettingsFile(Path("fits.ini")).Status, S::Ok);
}

struct TBadFile {
  const char* Name;
  // A test writes the file only when Content is set.
  std::optional<std::string> Content;  // none: no file at all
  S Status;
  const char* DetailPart;
};

// Reuses the temp folder fixture and runs once per TBadFile row, each named by its Name.
class BadSettingsFile : public SettingsFileFormat, public testing::WithParamInterface<TBadFile> {};

TEST_P(BadSettingsFile, IsRefusedWithItsReason) {
  const TBadFile& c = GetParam();
  if (c.Content) Write("bad.ini", *c.Content);
  const TSettingsFileRead Read = ReadSettingsFile(Path("bad.ini"));
  EXPECT_EQ(Read.Status, c.Status);
  // An empty DetailPart always matches, since std::string::find("") returns 0, so those rows check
  // only the status.
  EXPECT_NE(Read.Detail.find(c.DetailPart), std::string::npos) << Read.Detail;
}

// DeviceCase shows the device match is case-sensitive. KeyWithALeadingZero shows keys must match
// exactly, so MM01 does not count as MM1. GroupMissingSection has the common sections and [ATI]
// but lacks [SysControl], the first group section.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSettingsFile,
    testing::Values(
        TBadFile{"NoFile", std::nullopt, S::Unreadable, "not found"},
        TBadFile{"OtherDevice", ImageFileText({{"Device", "Device=KTP8XX-R100"}}), S::WrongDevice, ""},
        TBadFile{"NoIC", ImageFileText({{"Device", ""}}), S::WrongDevice, ""},
        TBadFile{"DeviceCase", ImageFileText({{"Device", "Device=ktp8xx-r200"}}), S::WrongDevice, ""},
        TBadFile{"NeitherLayout", "[IC]\nDevice=KTP8XX-R200\n[GUI]\nSetup0=1\n", S::NoLayout, ""},
        TBadFile{"ImageNotANumber", ImageFileText({{"MM5", "MM5=12a"}}), S::NotANumber, "MM5=12a"},
        TBadFile{"ImageEmptyValue", ImageFileText({{"MM7", "MM7="}}), S::NotANumber, "MM7"},
        TBadFile{"GUINotANumber", ImageFileText({{"Setup3", "Setup3=1.5"}}), S::NotANumber, "Setup3"},
        TBadFile{"NoStreamWord", ImageFileText({{"Setup", ""}}), S::MissingKey, "Setup in [Streaming]"},
        TBadFile{"ImageKeyMissing", ImageFileText({{"MM400", ""}}), S::MissingKey, "MM400"},
        TBadFile{"KeyWithALeadingZero", ImageFileText({{"MM1", "MM01=1"}}), S::MissingKey, "MM1 in"},
        TBadFile{"GroupMissingSection",
                 "[IC]\nDevice=KTP8XX-R200\n[Streaming]\nSetup=0\n[GUI]\nSetup0=0\nSetup1=0\nSetup2=0\nSetup3=0\n"
                 "Setup4=0\nSetup5=0\n[ATI]\nSetup0=1\n",
                 S::MissingSection, "[SysControl]"}),
    [](const testing::TestParamInfo<TBadFile>& Info) { return std::string(Info.param.Name); });

TEST_F(SettingsFileFormat, GroupValueThatIsNotANumberNamesItsSectionAndKey) {
  TSettingsModel Model;
  std::string Error;
  ASSERT_TRUE(WriteGroupSettingsFile(Path("groups.ini"), Model, Error));
  std::string Content = ReadAll(Path("groups.ini"));
  const auto At = Content.find("[HW]\nSetup0=");
  ASSERT_NE(At, std::string::npos);
  const auto End = Content.find('\n', At + 5);
  // At + 5 is just past "[HW]\n", so only the Setup0 line becomes "Setup0=x", and the Detail is
  // expected to name the section and the whole line.
  Content.replace(At + 5, End - At - 5, "Setup0=x");
  std::ofstream(Path("groups.ini"), std::ios::trunc) << Content;
  const TSettingsFileRead Read = ReadSettingsFile(Path("groups.ini"));
  EXPECT_EQ(Read.Status, S::NotANumber);
  EXPECT_NE(Read.Detail.find("[HW] Setup0=x"), std::string::npos) << Read.Detail;
}

TEST_F(SettingsFileFormat, SavingReplacesAnOldFileWhole) {
  // The old file's comment, foreign section and key MM999 must all be gone afterwards, so the
  // write does not merge with what the file held. No "old.ini.new" may be left beside it.
  Write("old.ini", "; a comment\n[Other]\nKey=1\n[Memory Map]\nMM999=5\n");
  std::array<uint8_t, 676> Image{};
  const std::array<int, 6> GUI{};
  std::string Error;
  ASSERT_TRUE(WriteImageSettingsFile(Path("old.ini"), 0, GUI, Image, Error));
  const TIniText Ini = ReadIni(Path("old.ini"));
  EXPECT_TRUE(Ini.BadLines.empty());
  EXPECT_EQ(Ini.SectionNames(), (std::vector<std::string>{"IC", "Streaming", "GUI", "Memory Map"}));
  EXPECT_EQ(Ini.Find("Memory Map")->Values.size(), 671u);
  EXPECT_FALSE(std::filesystem::exists(Path("old.ini.new")));
}

TEST_F(SettingsFileFormat, UnwritableFolderGivesAnError) {
  std::array<uint8_t, 676> Image{};
  const std::array<int, 6> GUI{};
  std::string Error;
  // The folder does not exist, so the write fails and Error must carry a message instead of
  // staying empty.
  EXPECT_FALSE(WriteImageSettingsFile(Path("no-such-folder/x.ini"), 0, GUI, Image, Error));
  EXPECT_FALSE(Error.empty());
}

}  // namespace
}  // namespace filestest
