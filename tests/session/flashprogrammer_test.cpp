#include "session/FlashProgrammer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Registry.h"

namespace fs = std::filesystem;

namespace {

// The stand-in programmer of the source tree: it records its arguments beside itself.
const fs::path kStandIn = fs::path(KTP_SOURCE_DIR) / "tools/standin-programmer/Flash Programmer";
// How long a started stand-in may take to write its record before the test gives up on it.
constexpr auto kRecordWaitLimit = std::chrono::seconds(30);

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// The arguments of the stand-in's record: each one ends with a zero byte.
std::vector<std::string> RecordedArguments(const std::string& Record) {
  std::vector<std::string> Arguments;
  std::string::size_type Start = 0;
  for (auto End = Record.find('\0'); End != std::string::npos; End = Record.find('\0', Start)) {
    Arguments.push_back(Record.substr(Start, End - Start));
    Start = End + 1;
  }
  return Arguments;
}

class FlashProgrammerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string Pattern = (fs::temp_directory_path() / "flashprogrammer_test_XXXXXX").string();
    FFolder = mkdtemp(Pattern.data());
    FInstallDir = FFolder / "Virelo Tools" / "Flash Programmer";
    FUserRegistry = FFolder / "registry.ini";
  }
  void TearDown() override { fs::remove_all(FFolder); }

  void Register(const fs::path& InstallDir) const {
    std::ofstream(FUserRegistry) << "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=" << InstallDir.string()
                                 << "\nVersion=V1.4.0.2\n";
  }
  void InstallStandIn() const {
    fs::create_directories(FInstallDir);
    fs::copy_file(kStandIn, FInstallDir / "Flash Programmer");
    fs::permissions(FInstallDir / "Flash Programmer", fs::perms::owner_all | fs::perms::group_read |
                                                          fs::perms::group_exec | fs::perms::others_read |
                                                          fs::perms::others_exec);
  }
  TFlashProgrammer Located() const {
    TRegistry Registry(FUserRegistry.string(), (FFolder / "no-system-registry.ini").string());
    TFlashProgrammer Programmer;
    Programmer.LocateFlashProgrammer(Registry);
    return Programmer;
  }
  TFlashProgrammer InstalledStandIn() const {
    InstallStandIn();
    Register(FInstallDir);
    return Located();
  }

  // The arguments of the latest run once its record is there; the test fails when none comes.
  std::vector<std::string> AwaitRecordedArguments() const {
    const fs::path Record = FInstallDir / "last-arguments";
    const auto Limit = std::chrono::steady_clock::now() + kRecordWaitLimit;
    while (!fs::exists(Record) && std::chrono::steady_clock::now() < Limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(Record)) << "the stand-in did not run";
    return RecordedArguments(ReadFile(Record));
  }
  int Launches() const {
    std::istringstream Lines(ReadFile(FInstallDir / "launches"));
    int Count = 0;
    for (std::string Line; std::getline(Lines, Line);) ++Count;
    return Count;
  }
  bool StandInRan() const { return fs::exists(FInstallDir / "launches"); }

  fs::path FFolder;
  fs::path FInstallDir;
  fs::path FUserRegistry;
};

TEST_F(FlashProgrammerTest, NotRegisteredIsNotInstalledAndCannotBeOpened) {
  TFlashProgrammer Programmer = Located();
  EXPECT_EQ(Programmer.FlashPath(), "");
  EXPECT_FALSE(Programmer.FlashInstalled());
  EXPECT_EQ(Programmer.ExecutableFile(), "");

  const TVrlListItem Item = Programmer.OpenVireloFlashProgrammer();
  EXPECT_EQ(Item.Text, "Error launching Virelo Flash Programmer");
  EXPECT_EQ(Item.Type, TVrlItemType::aError);
  EXPECT_FALSE(Programmer.LaunchFlashProgrammer((FFolder / "image.hex").string(), "44"));
}

TEST_F(FlashProgrammerTest, RegisteredFolderWithoutTheProgramIsNotInstalledAndCannotBeOpened) {
  // Neither the Windows program's name nor a folder named like the program counts.
  fs::create_directories(FInstallDir / "Flash Programmer");
  std::ofstream(FInstallDir / "Flash Programmer.exe") << "#!/bin/sh\n";
  Register(FInstallDir);
  TFlashProgrammer Programmer = Located();
  EXPECT_EQ(Programmer.FlashPath(), FInstallDir.string());
  EXPECT_FALSE(Programmer.FlashInstalled());

  const TVrlListItem Item = Programmer.OpenVireloFlashProgrammer();
  EXPECT_EQ(Item.Text, "Error launching Virelo Flash Programmer");
  EXPECT_EQ(Item.Type, TVrlItemType::aError);
  EXPECT_FALSE(Programmer.LaunchFlashProgrammer((FFolder / "image.hex").string(), "44"));
}

TEST_F(FlashProgrammerTest, InstalledProgrammerOpensWithoutArguments) {
  TFlashProgrammer Programmer = InstalledStandIn();
  EXPECT_EQ(Programmer.FlashPath(), FInstallDir.string());
  EXPECT_TRUE(Programmer.FlashInstalled());
  EXPECT_EQ(Programmer.ExecutableFile(), (FInstallDir / "Flash Programmer").string());

  const TVrlListItem Item = Programmer.OpenVireloFlashProgrammer();
  EXPECT_EQ(Item.Text, "Virelo Flash Programmer opened");
  EXPECT_EQ(Item.Type, TVrlItemType::aInfo);
  EXPECT_EQ(AwaitRecordedArguments(), std::vector<std::string>{});
  EXPECT_EQ(Launches(), 1);
}

// Nothing in the image path or its folder is read by a shell: the programmer gets the path and the
// address as two arguments, byte for byte, and the command substitutions in the path never run.
TEST_F(FlashProgrammerTest, ImagePathReachesTheProgrammerUnchangedWhateverItHolds) {
  TFlashProgrammer Programmer = InstalledStandIn();
  // The marker's path has no blanks, so a shell would run these substitutions as written.
  const std::string Marker = (FFolder / "substitution-ran").string();
  const fs::path ImageFolder =
      FFolder / ("fw \"q\" 'single'; $(touch " + Marker + ") `touch " + Marker + "` & | > ${HOME}");
  const std::string ImageFile = (ImageFolder / "KTP830 \"v2\"; x.hex").string();
  fs::create_directories(ImageFolder);
  std::ofstream(ImageFile) << ":00000001FF\n";

  ASSERT_TRUE(Programmer.LaunchFlashProgrammer(ImageFile, "5d"));
  EXPECT_EQ(AwaitRecordedArguments(), (std::vector<std::string>{ImageFile, "5d"}));
  EXPECT_EQ(Launches(), 1);
  EXPECT_FALSE(fs::exists(Marker));
}

TEST_F(FlashProgrammerTest, RelativeImagePathIsPassedAsAFullPath) {
  TFlashProgrammer Programmer = InstalledStandIn();
  ASSERT_TRUE(Programmer.LaunchFlashProgrammer("-rf image.hex", "44"));
  EXPECT_EQ(AwaitRecordedArguments(),
            (std::vector<std::string>{(fs::current_path() / "-rf image.hex").string(), "44"}));
}

TEST(FlashProgrammerAddress, IsExactlyTwoHexadecimalDigits) {
  for (const char* Text : {"00", "44", "5d", "5D", "7F", "aF", "ff"})
    EXPECT_TRUE(TFlashProgrammer::IsAddressText(Text)) << Text;
  for (const char* Text : {"", "4", "444", "0x44", "4G", "g4", " 44", "44 ", "4 ", "\"4", "4;", "$(", "-4", "+4"})
    EXPECT_FALSE(TFlashProgrammer::IsAddressText(Text)) << Text;
}

// Refused launches start nothing: the next good launch is the only run the stand-in records.
TEST_F(FlashProgrammerTest, BadAddressOrMissingImageIsRefusedWithoutLaunching) {
  TFlashProgrammer Programmer = InstalledStandIn();
  const std::string ImageFile = (FFolder / "image.hex").string();
  for (const char* Address : {"", "4", "444", "0x44", "4G", " 44", "44\"", "4;", "\" \"x"})
    EXPECT_FALSE(Programmer.LaunchFlashProgrammer(ImageFile, Address)) << Address;
  EXPECT_FALSE(Programmer.LaunchFlashProgrammer("", "44"));
  EXPECT_FALSE(StandInRan());

  ASSERT_TRUE(Programmer.LaunchFlashProgrammer(ImageFile, "44"));
  EXPECT_EQ(AwaitRecordedArguments(), (std::vector<std::string>{ImageFile, "44"}));
  EXPECT_EQ(Launches(), 1);
}

}  // namespace
