/*
 * Tests for TRegistry, read-only registry-style keys taken from two ini files, a user file and a
 * system-wide file, whose section names are backslash-separated key paths. A key present in the
 * user file hides the same key of the system-wide file entirely, while subkey listings merge both
 * files, user file first, each name once. The fixture gives each test its own temporary folder,
 * and ReadCompanionProgram is checked as a lookup of an exact name under Software that leaves no
 * key open. TEnvironment lets the default file locations be tested against set and unset
 * environment variables.
 */
#include "common/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
protected:
  // Both files are only named here; a test that writes neither sees two missing files.
  void SetUp() override {
    std::string Pattern = (fs::temp_directory_path() / "registry_test_XXXXXX").string();
    FFolder = mkdtemp(Pattern.data());
    FUser = (FFolder / "user.ini").string();
    FSystem = (FFolder / "system.ini").string();
  }
  void TearDown() override { fs::remove_all(FFolder); }

  static void WriteFile(const std::string& Path, const std::string& Content) {
    std::ofstream(Path, std::ios::binary) << Content;
  }
  // Each call builds a new TRegistry, so it reads whatever the test wrote to the files before the
  // call.
  TRegistry Registry() const { return TRegistry(FUser, FSystem); }

  fs::path FFolder;
  std::string FUser;
  std::string FSystem;
};

// The user key has only Install_Dir; Version exists only in the system-wide key and is still not
// seen, because the whole key is taken from one file.
TEST_F(RegistryTest, KeyOfTheUserFileHidesTheSameKeyOfTheSystemWideFileAsAWhole) {
  WriteFile(FUser, "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=/home/eng/fp\n");
  WriteFile(FSystem, "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=/opt/fp\nVersion=V1.0.0.2\n");
  TRegistry Reg = Registry();
  ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Virelo_Flash_Programmer"));
  EXPECT_EQ(Reg.ReadString("Install_Dir"), "/home/eng/fp");
  // The version of another installation is not mixed in.
  EXPECT_FALSE(Reg.ValueExists("Version"));
  EXPECT_EQ(Reg.ReadString("Version"), "");
}

TEST_F(RegistryTest, KeyOnlyInTheSystemWideFileIsReadFromThere) {
  WriteFile(FUser, "[Software\\Virelo_Refirm]\nInstall_Dir=/home/eng/refirm\n");
  WriteFile(FSystem, "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=/opt/fp\nVersion=V1.0.0.2 beta\n");
  TRegistry Reg = Registry();
  ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Virelo_Flash_Programmer"));
  EXPECT_TRUE(Reg.ValueExists("Install_Dir"));
  EXPECT_EQ(Reg.ReadString("Install_Dir"), "/opt/fp");
  EXPECT_EQ(Reg.ReadString("Version"), "V1.0.0.2 beta");
  EXPECT_EQ(Reg.ErrorText(), "");
}

// "virelo_refirm" in the system-wide file matches the user file's "Virelo_Refirm" without case and
// is listed once, in the user spelling; the Plugins section lies two levels down, so only its
// parent is listed under Software.
TEST_F(RegistryTest, SubkeyListingMergesBothFilesUserFirstEachNameOnce) {
  WriteFile(FUser,
            "[Software\\Virelo_Refirm]\nInstall_Dir=/a\n"
            "[Software\\Virelo_KTP8XX-R200]\nVersion=V1.0.0.1\n"
            "[Hardware\\Description]\nX=1\n");
  WriteFile(FSystem,
            "[Software\\virelo_refirm]\nInstall_Dir=/b\n"
            "[Software\\Virelo_Flash_Programmer\\Plugins]\nA=1\n"
            "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=/c\n"
            "[Software]\nOwner=Lab\n");
  TRegistry Reg = Registry();
  ASSERT_TRUE(Reg.OpenKeyReadOnly("Software"));
  EXPECT_EQ(Reg.GetKeyNames(),
            (std::vector<std::string>{"Virelo_Refirm", "Virelo_KTP8XX-R200", "Virelo_Flash_Programmer"}));
  EXPECT_EQ(Reg.ReadString("Owner"), "Lab");

  ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Virelo_Flash_Programmer"));
  EXPECT_EQ(Reg.GetKeyNames(), std::vector<std::string>{"Plugins"});
  ASSERT_TRUE(Reg.OpenKeyReadOnly(""));
  // The empty path opens the root, whose names are the first parts of every section path, user
  // file first.
  EXPECT_EQ(Reg.GetKeyNames(), (std::vector<std::string>{"Software", "Hardware"}));
}

TEST_F(RegistryTest, KeyNamedOnlyOnTheWayToADeeperKeyOpensWithoutValues) {
  // Vendor appears only inside a longer section path, yet it opens and lists Tool while holding no
  // values.
  WriteFile(FSystem, "[Software\\Vendor\\Tool]\nInstall_Dir=/opt/tool\n");
  TRegistry Reg = Registry();
  ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Vendor"));
  EXPECT_EQ(Reg.GetKeyNames(), std::vector<std::string>{"Tool"});
  EXPECT_FALSE(Reg.ValueExists("Install_Dir"));
  EXPECT_EQ(Reg.ReadString("Install_Dir"), "");
}

TEST_F(RegistryTest, KeyPathsAndValueNamesAreMatchedLikeRegistryNames) {
  WriteFile(FUser, "[Software\\Virelo_Refirm]\nInstall_Dir=/opt/refirm\n");
  // Case is ignored, and leading, trailing and doubled backslashes do not change the path; the
  // lowercase value name below also matches.
  const std::vector<std::string> Spellings = {"Software\\Virelo_Refirm", "software\\VIRELO_REFIRM",
                                              "\\Software\\Virelo_Refirm\\", "Software\\\\Virelo_Refirm"};
  for (const std::string& Key : Spellings) {
    TRegistry Reg = Registry();
    ASSERT_TRUE(Reg.OpenKeyReadOnly(Key)) << Key;
    EXPECT_EQ(Reg.ReadString("install_dir"), "/opt/refirm") << Key;
  }
}

TEST_F(RegistryTest, MissingFilesHoldNoKeys) {
  // Missing files are no error until a key is asked for: opening Software fails with an error
  // text, while the root opens with no names.
  TRegistry Reg = Registry();
  EXPECT_EQ(Reg.ErrorText(), "");
  EXPECT_FALSE(Reg.OpenKeyReadOnly("Software"));
  EXPECT_FALSE(Reg.KeyOpen());
  EXPECT_NE(Reg.ErrorText(), "");
  EXPECT_TRUE(Reg.GetKeyNames().empty());
  EXPECT_EQ(Reg.ReadString("Install_Dir"), "");
  ASSERT_TRUE(Reg.OpenKeyReadOnly("")) << "the root always exists";
  EXPECT_TRUE(Reg.GetKeyNames().empty());
}

// A failed open leaves no key open, so the reads that follow do not see the previous key's values.
TEST_F(RegistryTest, FailedOpenClosesThePreviousKey) {
  WriteFile(FUser, "[Software\\Virelo_Refirm]\nInstall_Dir=/opt/refirm\n");
  TRegistry Reg = Registry();
  ASSERT_TRUE(Reg.OpenKeyReadOnly("Software\\Virelo_Refirm"));
  EXPECT_FALSE(Reg.OpenKeyReadOnly("Software\\Virelo_Refirm\\Missing"));
  EXPECT_FALSE(Reg.KeyOpen());
  EXPECT_FALSE(Reg.ValueExists("Install_Dir"));
  EXPECT_EQ(Reg.ReadString("Install_Dir"), "");
}

// A file that exists but cannot be read (here: binary garbage left by a crash) is a registry error,
// whichever of the two it is.
TEST_F(RegistryTest, UnreadableFileFailsEveryOpen) {
  // The loop runs once with each file damaged; the good file alone must not let any open succeed,
  // the root's included.
  for (const bool BadUserFile : {true, false}) {
    SCOPED_TRACE(BadUserFile ? "user file unreadable" : "system-wide file unreadable");
    const std::string Good = "[Software\\Virelo_Refirm]\nInstall_Dir=/opt/refirm\n";
    const std::string Garbage(64, '\0');
    WriteFile(FUser, BadUserFile ? Garbage : Good);
    WriteFile(FSystem, BadUserFile ? Good : Garbage);
    TRegistry Reg = Registry();
    EXPECT_NE(Reg.ErrorText(), "");
    EXPECT_FALSE(Reg.OpenKeyReadOnly("Software\\Virelo_Refirm"));
    EXPECT_FALSE(Reg.OpenKeyReadOnly(""));
    EXPECT_NE(Reg.ErrorText(), "");
    EXPECT_FALSE(ReadCompanionProgram(Reg, "Virelo_Refirm").Registered);
  }
}

// One companion lookup: both file contents, the name looked up, and the expected Registered flag,
// install folder and version.
struct TCompanionCase {
  const char* Name;
  const char* UserFile;
  const char* SystemFile;
  const char* RegName;
  bool Registered;
  const char* InstallDir;
  const char* Version;
};

// gtest prints a parameter through PrintTo, so a failure shows the case by its Name.
void PrintTo(const TCompanionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CompanionProgramTest : public RegistryTest, public ::testing::WithParamInterface<TCompanionCase> {};

TEST_P(CompanionProgramTest, IsFoundByItsExactNameUnderSoftware) {
  const TCompanionCase& Case = GetParam();
  WriteFile(FUser, Case.UserFile);
  WriteFile(FSystem, Case.SystemFile);
  TRegistry Reg = Registry();
  const TCompanionProgram Program = ReadCompanionProgram(Reg, Case.RegName);
  EXPECT_EQ(Program.Registered, Case.Registered);
  EXPECT_EQ(Program.InstallDir, Case.InstallDir);
  EXPECT_EQ(Program.Version, Case.Version);
  EXPECT_FALSE(Reg.KeyOpen()) << "the key is closed after reading";
}

// Unlike OpenKeyReadOnly, the lookup needs the exact name: a case-only difference or a longer name
// is not registered, a key holding only a subkey is registered with empty texts, and a key outside
// Software is not found.
const TCompanionCase kCompanionCases[] = {
    {"UserInstall", "[Software\\Virelo_Refirm]\nInstall_Dir=/home/eng/Refirm\nVersion=V2.1.0.7 (lab)\n", "",
     "Virelo_Refirm", true, "/home/eng/Refirm", "V2.1.0.7 (lab)"},
    {"SystemInstall", "", "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=/opt/Virelo/Flash Programmer\n",
     "Virelo_Flash_Programmer", true, "/opt/Virelo/Flash Programmer", ""},
    {"NotRegistered", "[Software\\Virelo_Refirm]\nInstall_Dir=/a\n", "", "Virelo_Flash_Programmer", false, "", ""},
    {"NameDiffersInCaseOnly", "[Software\\virelo_refirm]\nInstall_Dir=/a\nVersion=V1.0.0.1\n", "",
     "Virelo_Refirm", false, "", ""},
    {"NameIsOnlyAPrefix", "[Software\\Virelo_Refirm_Old]\nInstall_Dir=/a\n", "", "Virelo_Refirm", false, "", ""},
    {"KeyWithoutValues", "[Software\\Virelo_Refirm\\Settings]\nX=1\n", "", "Virelo_Refirm", true, "", ""},
    {"NotUnderSoftware", "[Virelo_Refirm]\nInstall_Dir=/a\n", "", "Virelo_Refirm", false, "", ""},
    {"NoFiles", "", "", "Virelo_Refirm", false, "", ""},
};

// Each case's Name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Registry, CompanionProgramTest, ::testing::ValuesIn(kCompanionCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Sets or unsets environment variables for one test and puts them back afterwards.
class TEnvironment {
public:
  // Only the first Set of a variable saves its old value, so however often a test changes it, the
  // destructor puts back the value from before the test.
  void Set(const char* Name, const std::optional<std::string>& Value) {
    if (!FSaved.contains(Name)) {
      const char* Old = std::getenv(Name);
      FSaved[Name] = Old != nullptr ? std::optional<std::string>(Old) : std::nullopt;
    }
    Apply(Name, Value);
  }
  ~TEnvironment() {
    // A variable that did not exist before is saved as nullopt and so is unset again.
    for (const auto& [Name, Value] : FSaved) Apply(Name.c_str(), Value);
  }

private:
  static void Apply(const char* Name, const std::optional<std::string>& Value) {
    if (Value) setenv(Name, Value->c_str(), 1);
    else unsetenv(Name);
  }
  std::map<std::string, std::optional<std::string>> FSaved;
};

// With the override variables unset, the user file lies under XDG_CONFIG_HOME only when that is an
// absolute folder, else under HOME/.config; the system-wide file has a fixed place; the
// KTP_REGISTRY_ variables replace both.
TEST(RegistryFiles, DefaultFilesFollowTheEnvironment) {
  TEnvironment Env;
  Env.Set("HOME", "/home/eng");
  Env.Set("KTP_REGISTRY_USER", std::nullopt);
  Env.Set("KTP_REGISTRY_SYSTEM", std::nullopt);

  Env.Set("XDG_CONFIG_HOME", std::nullopt);
  EXPECT_EQ(TRegistry::DefaultUserFile(), "/home/eng/.config/Virelo/registry.ini");
  Env.Set("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(TRegistry::DefaultUserFile(), "/home/eng/.config/Virelo/registry.ini") << "a relative folder is ignored";
  Env.Set("XDG_CONFIG_HOME", "/srv/config");
  EXPECT_EQ(TRegistry::DefaultUserFile(), "/srv/config/Virelo/registry.ini");
  EXPECT_EQ(TRegistry::DefaultSystemFile(), "/etc/xdg/Virelo/registry.ini");

  Env.Set("KTP_REGISTRY_USER", "/tmp/u.ini");
  Env.Set("KTP_REGISTRY_SYSTEM", "/tmp/s.ini");
  EXPECT_EQ(TRegistry::DefaultUserFile(), "/tmp/u.ini");
  EXPECT_EQ(TRegistry::DefaultSystemFile(), "/tmp/s.ini");
}

// ReadCompanionProgram given only a name builds its registry from the default files, which the
// environment here points at the fixture's files.
TEST_F(RegistryTest, DefaultConstructionReadsTheFilesTheEnvironmentNames) {
  WriteFile(FUser, "[Software\\Virelo_Refirm]\nInstall_Dir=/home/eng/refirm\n");
  WriteFile(FSystem, "[Software\\Virelo_Flash_Programmer]\nInstall_Dir=/opt/fp\n");
  TEnvironment Env;
  Env.Set("KTP_REGISTRY_USER", FUser);
  Env.Set("KTP_REGISTRY_SYSTEM", FSystem);
  EXPECT_EQ(ReadCompanionProgram("Virelo_Refirm").InstallDir, "/home/eng/refirm");
  EXPECT_EQ(ReadCompanionProgram("Virelo_Flash_Programmer").InstallDir, "/opt/fp");
}

}  // namespace
