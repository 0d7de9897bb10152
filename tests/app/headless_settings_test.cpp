// The headless session with settings files, over the simulated CT: --save-settings saves the
// image the start read, --load-settings writes a file to the chip instead of reading it (the
// bytes on the wire and on the chip checked), and refused files or paths end with their exit code.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/IniReader.h"
#include "session/SessionFixture.h"
#include "app/HeadlessSession.h"
#include "common/Virelo.h"
#include "session/AppState.h"

namespace sessiontest {
namespace {

using filestest::ReadAll;
using filestest::ReadIni;

// Fixture for every test in this file. Run drives one headless session against the simulated CT,
// and the helpers read back what reached the wire, the chip and Err. Out and Err are not cleared
// by Run, so a test that runs twice must empty them between runs.
class HeadlessSettings : public SessionFixture {
protected:
  // Forces headless mode and 20 frames over whatever the caller set. The wire log is cleared first
  // so that Sent, LongWrites and SettingsFrames describe only this run.
  int Run(TOptions Options) {
    Options.Headless = true;
    Options.Frames = 20;
    Form.reset();
    TSimBus::Instance().SetManualClock(Ct, false);
    ClearWire();
    THeadlessSession Session(*Controller, Options, Out, Err);
    return Session.Run();
  }

  std::string File(const std::string& Name) const { return (Folder / Name).string(); }
  bool ErrHas(const std::string& Text) const { return Err.str().find(Text) != std::string::npos; }
  bool Sent(int Command) const {
    const std::vector<int> Commands = WireCommands();
    return std::find(Commands.begin(), Commands.end(), Command) != Commands.end();
  }


  // The chip's settings image as a powered chip holds it before any session.
  std::vector<uint8_t> ChipImage() {
    // Holds 671 bytes from kSystemControl0, the same count the saved Memory Map section must hold.
    // Taken before Run, it gives the bytes the session starts from.
    std::vector<uint8_t> Bytes(671);
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(kSystemControl0, Bytes.size(), Bytes.data()); });
    return Bytes;
  }

  // Register frames sent to the settings registers.
  std::vector<std::vector<uint8_t>> SettingsFrames() const {
    std::vector<std::vector<uint8_t>> Frames;
    for (const auto& Frame : CommsWrites()) {
      // The first two bytes of a frame are its register address, high byte first. A frame opening
      // 0x04, 0x84 is 0x0484, which lies in the kept range from 0x0480 up to but not including
      // 0x0480 + 676.
      const int Address = Frame[0] << 8 | Frame[1];
      if (Address >= kSystemControl0 && Address < kSystemControl0 + 676) Frames.push_back(Frame);
    }
    return Frames;
  }

  // A settings file as a headless run saves it, with some image bytes changed in its text.
  std::string SavedFile(const std::string& Name, const std::vector<std::pair<int, int>>& Changes) {
    TOptions Options;
    Options.SaveSettings = File(Name);
    EXPECT_EQ(Run(Options), kExitOk) << Err.str();
    std::string Text = ReadAll(File(Name));
    for (auto [Offset, Value] : Changes) {
      // The leading newline ties the key to the start of a line, so offset 5 matches "\nMM5=" and
      // never the tail of "\nMM15=". Each key must be present, and its value is replaced, up to
      // the next newline, by the decimal Value.
      const std::string Key = "\nMM" + std::to_string(Offset) + "=";
      const auto At = Text.find(Key) + Key.size();
      Text.replace(At, Text.find('\n', At) - At, std::to_string(Value));
    }
    std::ofstream(File(Name), std::ios::trunc) << Text;
    // Both streams are emptied so the caller's later ErrHas checks see only the run that loads
    // this file, not the save that made it.
    Out.str("");
    Err.str("");
    return File(Name);
  }

  // Register places of the shipped memory map.
  static constexpr uint16_t kSystemControl0 = 0x0480;
  static constexpr uint16_t kATICAdjustStart = 0x0524;
  // 0x0524 - 0x0480 = 164, the image index of the first byte the long write carries.
  // kTouchSetOffset is 0x0488 - 0x0480 = 8.
  static constexpr int kNonVolOffset = kATICAdjustStart - kSystemControl0;
  static constexpr int kTouchSetOffset = 0x0488 - kSystemControl0;

  std::ostringstream Out;
  std::ostringstream Err;
};

TEST_F(HeadlessSettings, SaveSettingsWritesTheImageTheStartRead) {
  const std::vector<uint8_t> Chip = ChipImage();
  TOptions Options;
  Options.SaveSettings = File("saved.ini");
  ASSERT_EQ(Run(Options), kExitOk) << Err.str();
  EXPECT_TRUE(Sent(ctcmd::ReadLongBuffer)) << "the start reads the chip";
  const filestest::TIniText Ini = ReadIni(Options.SaveSettings);
  EXPECT_EQ(Ini.SectionNames(), (std::vector<std::string>{"IC", "Streaming", "GUI", "Memory Map"}));
  const auto& MM = Ini.Find("Memory Map")->Values;
  ASSERT_EQ(MM.size(), 671u);
  // Compares by position from index 164 on, so the keys must be in offset order, MM0 to MM670.
  // Bytes below 164 are not compared with the chip.
  for (int k = kNonVolOffset; k < 671; ++k) ASSERT_EQ(MM[k].second, std::to_string(Chip[k])) << "MM" << k;
  EXPECT_TRUE(ErrHas("info: Settings saved successfully"));
}

// A path given relative to the folder the program was started in joins the recent list as the
// full path, which still names the file when the program is next started anywhere else.
TEST_F(HeadlessSettings, ARelativeSavePathJoinsTheRecentListAsItsFullPath) {
  const std::filesystem::path Before = std::filesystem::current_path();
  // The working directory is restored before the ASSERT below, because a failing ASSERT returns at
  // once and would leave the process in Folder for later tests.
  std::filesystem::current_path(Folder);
  TOptions Options;
  Options.SaveSettings = "relative.ini";
  const int Result = Run(Options);
  std::filesystem::current_path(Before);
  ASSERT_EQ(Result, kExitOk) << Err.str();
  const std::string State = ReadAll(AppStateFilePath(GetLocalAppDataFolder() + "/Virelo/"));
  // The trailing newline makes the match fail for a longer entry that merely starts with the full
  // path.
  EXPECT_NE(State.find("Recent0=" + File("relative.ini") + "\n"), std::string::npos) << State;
}

TEST_F(HeadlessSettings, LoadSettingsWritesTheFileInsteadOfReadingTheChip) {
  const std::vector<uint8_t> Before = ChipImage();
  // The file gets MM169 = 0xFB (164 + 5) and MM8 = 37. The run also saves the image it loaded, for
  // the comparison at the end.
  const std::string Path = SavedFile("load.ini", {{kNonVolOffset + 5, 0xFB}, {kTouchSetOffset, 37}});
  TOptions Options;
  Options.LoadSettings = Path;
  Options.SaveSettings = File("again.ini");
  ASSERT_EQ(Run(Options), kExitOk) << Err.str();
  EXPECT_FALSE(Sent(ctcmd::ReadLongBuffer)) << "the chip's settings are not read";
  const auto Writes = LongWrites();
  ASSERT_EQ(Writes.size(), 1u);
  EXPECT_EQ(Writes[0].Address, kATICAdjustStart);
  // Expects one write of 506 image bytes from index 164, that is indexes 164 to 669 of the
  // unchanged chip image, with its byte 5 replaced by the file's 0xFB.
  std::vector<uint8_t> Block(Before.begin() + kNonVolOffset, Before.begin() + kNonVolOffset + 506);
  Block[5] = 0xFB;
  EXPECT_EQ(Writes[0].Bytes, Block);
  // The expected thresholds frame is the address 0x0484 followed by image bytes 4 to 9. The touch
  // set byte at image index 8 sits at frame index 2 + 8 - 4 = 6 and must carry the file's 37.
  std::vector<uint8_t> Thresholds{0x04, 0x84};
  Thresholds.insert(Thresholds.end(), Before.begin() + 4, Before.begin() + 10);
  Thresholds[2 + kTouchSetOffset - 4] = 37;
  const auto Frames = SettingsFrames();
  EXPECT_NE(std::find(Frames.begin(), Frames.end(), Thresholds), Frames.end()) << "the thresholds with the file's touch set";
  EXPECT_TRUE(ErrHas("info: Settings loaded successfully"));
  EXPECT_EQ(ReadAll(File("again.ini")), ReadAll(Path)) << "the loaded image saved gives the same file";
}

// One refused file. Name becomes the test's name suffix, Content is written as the file only when
// it holds a value (so the Missing case finds no file), and Message must appear in Err.
struct TRefusedLoad {
  const char* Name;
  std::optional<std::string> Content;  // the file; none: no file
  const char* Message;
};

class RefusedLoad : public HeadlessSettings, public testing::WithParamInterface<TRefusedLoad> {};

TEST_P(RefusedLoad, EndsWithTheSettingsExitCodeAndWritesNothing) {
  const TRefusedLoad& c = GetParam();
  const std::string Path = File("bad.ini");
  if (c.Content) std::ofstream(Path) << *c.Content;
  TOptions Options;
  Options.LoadSettings = Path;
  Options.Answer = THeadlessAnswer::Accept;
  // Each refusal must give both its own Message and the general not-loaded line, leave no long
  // write and no settings frame on the wire, and end with power off.
  EXPECT_EQ(Run(Options), kExitSettingsFile);
  EXPECT_TRUE(ErrHas(c.Message)) << Err.str();
  EXPECT_TRUE(ErrHas("error: the settings file " + Path + " was not loaded.")) << Err.str();
  EXPECT_FALSE(Sent(ctcmd::LongBufferWrite));
  EXPECT_TRUE(SettingsFrames().empty()) << "nothing of the file reached the chip";
  EXPECT_FALSE(Link().PowerOn) << "the session ended with the DUT off";
}

// The cases refuse, in turn, a file for another device, one without a [Memory Map] section, a
// value that is not a number, a file cut off before MM400 so that key and every later one are
// gone, and no file at all.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedLoad,
    testing::Values(TRefusedLoad{"OtherDevice", "[IC]\nDevice=KTP8XX-R100\n[Memory Map]\nMM3=3\n",
                                 "The selected settings file is invalid or ment for a different device."},
                    TRefusedLoad{"NeitherLayout", "[IC]\nDevice=KTP8XX-R200\n[GUI]\nSetup0=1\n",
                                 "error: Invalid settings file selected!"},
                    TRefusedLoad{"NotANumber", filestest::ImageFileText({{"MM3", "MM3=three"}}),
                                 "error: [Memory Map] MM3=three is not a number"},
                    TRefusedLoad{"CutShort", filestest::ImageFileText().substr(0, filestest::ImageFileText().find("MM400=")),
                                 "error: Settings file without the key MM400 in [Memory Map]"},
                    TRefusedLoad{"Missing", std::nullopt, "error: Settings file not found"}),
    [](const testing::TestParamInfo<TRefusedLoad>& Info) { return std::string(Info.param.Name); });

TEST_F(HeadlessSettings, UnwritableSavePathEndsWithTheSettingsExitCode) {
  TOptions Options;
  // The subfolder is never created, so the save cannot be written. The session must still report
  // both errors and end with the DUT off.
  Options.SaveSettings = File("no-such-folder/saved.ini");
  EXPECT_EQ(Run(Options), kExitSettingsFile);
  EXPECT_TRUE(ErrHas("error: Error saving settings!")) << Err.str();
  EXPECT_TRUE(ErrHas("error: the settings were not saved to " + Options.SaveSettings)) << Err.str();
  EXPECT_FALSE(Link().PowerOn);
}

TEST(HeadlessSettingsOptions, BelongToHeadlessAndTheirExitCodeIsListed) {
  // Both the separate-argument form and the "=" form are accepted; ExitCode -1 means parsing lets
  // the program run.
  const TOptionsResult Loaded = ParseOptions({"--headless", "--load-settings", "a.ini", "--save-settings=b.ini"});
  ASSERT_EQ(Loaded.ExitCode, -1) << Loaded.Message;
  EXPECT_EQ(Loaded.Options.LoadSettings, "a.ini");
  EXPECT_EQ(Loaded.Options.SaveSettings, "b.ini");
  for (const char* Option : {"--load-settings=a.ini", "--save-settings=b.ini"}) {
    const TOptionsResult Windowed = ParseOptions({Option});
    EXPECT_EQ(Windowed.ExitCode, kExitUsage) << Option;
    EXPECT_NE(Windowed.Message.find("belong to --headless"), std::string::npos) << Windowed.Message;
  }
  EXPECT_EQ(ParseOptions({"--headless", "--load-settings="}).ExitCode, kExitUsage);
  const std::string Help = OptionsHelpText("ktp8xx-r200");
  EXPECT_NE(Help.find("--load-settings FILE"), std::string::npos);
  EXPECT_NE(Help.find("--save-settings FILE"), std::string::npos);
  // The help text must list the settings exit code as two spaces, the number, two spaces and the
  // start of its description.
  EXPECT_NE(Help.find("  " + std::to_string(kExitSettingsFile) + "  headless: the settings file"), std::string::npos);
}

}  // namespace
}  // namespace sessiontest
