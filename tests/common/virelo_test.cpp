/*
 * Tests the shared helpers: hexadecimal parsing, bit access in a byte, string splitting, the
 * running program's version lookup, the per-user data folder, and locale-independent float
 * formatting. Most checks are parameterised tables run through gtest. TempFolder and ScopedEnv
 * give a test a private folder and a changed environment that are undone when they go out of
 * scope, so one test does not leak state into the next.
 */
#include "common/Virelo.h"

#include "BuildVersion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct THexCase {
  std::string Text;
  int Value;
};

class HexToIntValid : public ::testing::TestWithParam<THexCase> {};

TEST_P(HexToIntValid, ReadsTheTextAsHexadecimal) { EXPECT_EQ(HexToInt(GetParam().Text), GetParam().Value); }

// Upper and lower case digits are both read, leading zeros are accepted even past eight digits,
// and 7FFFFFFF, INT_MAX, is the largest value.
INSTANTIATE_TEST_SUITE_P(Virelo, HexToIntValid,
                         ::testing::Values(THexCase{"0", 0}, THexCase{"9", 9}, THexCase{"A", 10}, THexCase{"f", 15},
                                           THexCase{"7F", 127}, THexCase{"7f", 127}, THexCase{"00FF", 255},
                                           THexCase{"1a2B", 0x1A2B}, THexCase{"EEEE", 0xEEEE},
                                           THexCase{"7FFFFFFF", INT_MAX}, THexCase{"000000000010", 16}));

class HexToIntInvalid : public ::testing::TestWithParam<std::string> {};

TEST_P(HexToIntInvalid, ThrowsEConvertError) { EXPECT_THROW(HexToInt(GetParam()), EConvertError); }

// No prefix, sign, suffix or space is accepted anywhere, an empty text fails, and 80000000 fails
// because it exceeds INT_MAX rather than wrapping to a negative int.
INSTANTIATE_TEST_SUITE_P(Virelo, HexToIntInvalid,
                         ::testing::Values("", "G", "0x1F", "$1F", "-1", "+1", " 1F", "1F ", "1 F", "12h",
                                           "80000000", "FFFFFFFFFF"));

TEST(Virelo, BitIsSetReadsEachBitOfAByte) {
  const uint8_t Value = 0xA5;  // 1010 0101
  const bool Expected[8] = {true, false, true, false, false, true, false, true};
  for (uint8_t Bit = 0; Bit < 8; ++Bit) EXPECT_EQ(BitIsSet(Value, Bit), Expected[Bit]) << "bit " << int(Bit);
}

TEST(Virelo, BitSetAndBitClearChangeOnlyTheirBit) {
  for (uint8_t Bit = 0; Bit < 8; ++Bit) {
    const uint8_t Mask = static_cast<uint8_t>(1u << Bit);
    uint8_t Value = 0xA5;
    BitSet(Value, Bit);
    EXPECT_EQ(Value, 0xA5 | Mask) << "bit " << int(Bit);
    BitSet(Value, Bit);
    EXPECT_EQ(Value, 0xA5 | Mask) << "setting twice, bit " << int(Bit);
    BitClear(Value, Bit);
    EXPECT_EQ(Value, 0xA5 & ~Mask) << "bit " << int(Bit);
    BitClear(Value, Bit);
    EXPECT_EQ(Value, 0xA5 & ~Mask) << "clearing twice, bit " << int(Bit);
  }
}

// Bit positions of 8 or more are out of the byte: they read as clear, and neither setting nor
// clearing them changes the value.
TEST(Virelo, BitsBeyondSevenAreNotPartOfAByte) {
  uint8_t Value = 0xFF;
  EXPECT_FALSE(BitIsSet(Value, 8));
  BitClear(Value, 8);
  BitClear(Value, 200);
  EXPECT_EQ(Value, 0xFF);
  Value = 0;
  BitSet(Value, 8);
  BitSet(Value, 31);
  EXPECT_EQ(Value, 0);
}

struct TSplitCase {
  std::string Text;
  char Separator;
  std::vector<std::string> Pieces;
};

class SplitStringCases : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitStringCases, GivesThePiecesInOrder) {
  EXPECT_EQ(SplitString(GetParam().Text, GetParam().Separator), GetParam().Pieces);
}

// An empty text gives one empty piece, and empty pieces at either end or between two separators
// are kept.
INSTANTIATE_TEST_SUITE_P(
    Virelo, SplitStringCases,
    ::testing::Values(TSplitCase{"a,b,c", ',', {"a", "b", "c"}}, TSplitCase{"", ',', {""}},
                      TSplitCase{",", ',', {"", ""}}, TSplitCase{"a,,b", ',', {"a", "", "b"}},
                      TSplitCase{",a,", ',', {"", "a", ""}}, TSplitCase{"no separator", ';', {"no separator"}},
                      TSplitCase{"KTP830;0x0C;16", ';', {"KTP830", "0x0C", "16"}},
                      TSplitCase{"x\ty\t", '\t', {"x", "y", ""}}, TSplitCase{"a b", ',', {"a b"}}));

// A text made of N separators only gives N + 1 empty pieces, for N from 0 to 5.
TEST(Virelo, SplitStringGivesOneMorePieceThanSeparators) {
  for (int Separators = 0; Separators < 6; ++Separators) {
    const std::string Text(static_cast<std::size_t>(Separators), '|');
    EXPECT_EQ(SplitString(Text, '|').size(), static_cast<std::size_t>(Separators + 1));
  }
}

class TempFolder {
public:
  // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable buffer; the destructor
  // removes the created folder with everything in it.
  TempFolder() {
    std::string Pattern = (fs::temp_directory_path() / "virelo_test_XXXXXX").string();
    FPath = mkdtemp(Pattern.data());
  }
  ~TempFolder() { fs::remove_all(FPath); }
  const fs::path& Path() const { return FPath; }

private:
  fs::path FPath;
};

// Joins the four build version numbers with points, the text expected back for this program.
std::string OwnVersion() {
  return std::to_string(KTP_VERSION_MAJOR) + "." + std::to_string(KTP_VERSION_MINOR) + "." +
         std::to_string(KTP_VERSION_RELEASE) + "." + std::to_string(KTP_VERSION_BUILD);
}

TEST(Virelo, GetFileVersionStringOfTheRunningProgramIsItsVersion) {
  // The canonical path, the /proc link, a symlink in a temp folder and a path relative to the
  // working directory must all be recognised as the running program.
  const fs::path Self = fs::canonical("/proc/self/exe");
  EXPECT_EQ(GetFileVersionString(Self.string()), OwnVersion());
  EXPECT_EQ(GetFileVersionString("/proc/self/exe"), OwnVersion());

  // Another name of the same file is still this program.
  TempFolder Folder;
  const fs::path Link = Folder.Path() / "linked-program";
  fs::create_symlink(Self, Link);
  EXPECT_EQ(GetFileVersionString(Link.string()), OwnVersion());
  const fs::path Relative = fs::relative(Self, fs::current_path());
  EXPECT_EQ(GetFileVersionString(Relative.string()), OwnVersion());
}

// Another file, a folder, a missing file and an empty path all give an empty string.
TEST(Virelo, GetFileVersionStringOfAnyOtherFileIsEmpty) {
  TempFolder Folder;
  const fs::path Other = Folder.Path() / "other.exe";
  std::ofstream(Other) << "not this program";
  EXPECT_EQ(GetFileVersionString(Other.string()), "");
  EXPECT_EQ(GetFileVersionString(Folder.Path().string()), "");
  EXPECT_EQ(GetFileVersionString((Folder.Path() / "missing.exe").string()), "");
  EXPECT_EQ(GetFileVersionString(""), "");
}

// Sets an environment variable for the life of the object and puts the old value back after.
class ScopedEnv {
public:
  // A null Value unsets the variable. The old value is kept only if the variable existed, so the
  // destructor unsets it again if it did not.
  ScopedEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    if (Value != nullptr)
      setenv(Name, Value, 1);
    else
      unsetenv(Name);
  }
  ~ScopedEnv() {
    if (FOld)
      setenv(FName.c_str(), FOld->c_str(), 1);
    else
      unsetenv(FName.c_str());
  }

private:
  std::string FName;
  std::optional<std::string> FOld;
};

// A null pointer here means the variable is unset for the test.
struct TDataFolderCase {
  const char* DataHome;
  const char* Home;
  std::string Folder;
};

class LocalAppDataFolder : public ::testing::TestWithParam<TDataFolderCase> {};

TEST_P(LocalAppDataFolder, FollowsTheXdgRulesWithoutTrailingSeparator) {
  ScopedEnv DataHome("XDG_DATA_HOME", GetParam().DataHome);
  ScopedEnv Home("HOME", GetParam().Home);
  EXPECT_EQ(GetLocalAppDataFolder(), GetParam().Folder);
}

// XDG_DATA_HOME is used when it is absolute, with any trailing slash dropped. When it is unset,
// empty or relative, the folder is HOME plus .local/share, again without a trailing slash.
INSTANTIATE_TEST_SUITE_P(Virelo, LocalAppDataFolder,
                         ::testing::Values(TDataFolderCase{"/data/home", "/home/eng", "/data/home"},
                                           TDataFolderCase{"/data/home/", "/home/eng", "/data/home"},
                                           TDataFolderCase{nullptr, "/home/eng", "/home/eng/.local/share"},
                                           TDataFolderCase{"", "/home/eng/", "/home/eng/.local/share"},
                                           TDataFolderCase{"relative/data", "/home/eng", "/home/eng/.local/share"}));

// A locale that writes numbers with a decimal comma, as many users' systems do.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(Virelo, FormatFloatAlwaysUsesAPoint) {
  // Installs the comma locale globally and puts the old one back at the end; failed EXPECTs do not
  // leave the loop, so the restore is always reached.
  const std::locale Old = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // Rounds to nearest, so 0.049 at one place is 0.0 and -1234.5678 is -1234.57, while -1 decimals
  // gives 7 for 7.25, the same as 0.
  const struct {
    double Value;
    int Decimals;
    std::string Text;
  } Cases[] = {{3.14159, 2, "3.14"}, {-0.5, 1, "-0.5"}, {2.0, 0, "2"},   {1.3, 3, "1.300"},
               {1500, 1, "1500.0"},  {0.049, 1, "0.0"}, {7.25, -1, "7"}, {-1234.5678, 2, "-1234.57"}};
  for (const auto& Case : Cases) EXPECT_EQ(FormatFloat(Case.Value, Case.Decimals), Case.Text) << Case.Value;
  std::locale::global(Old);
}

}  // namespace
