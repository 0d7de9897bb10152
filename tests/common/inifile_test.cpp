/*
 * Tests for TIniFile, an ini file held in memory as its lines: loading a missing, zero-byte or
 * unreadable file, reading typed values with defaults, and saving edits through UpdateFile. Each
 * test gets its own fresh temporary folder from the fixture, writes raw text with WriteFile and
 * checks the exact bytes saved with FileText, so both the reading rules and the layout of saved
 * text are pinned down. Names match without case, edits leave untouched lines as they were, and
 * saving replaces the file whole instead of rewriting it in place.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
protected:
  // mkdtemp replaces the six X characters in the buffer itself and returns the new folder, so
  // Pattern must be writable; each test thus works in a folder no other test shares.
  void SetUp() override {
    std::string Pattern = (fs::temp_directory_path() / "inifile_test_XXXXXX").string();
    FFolder = mkdtemp(Pattern.data());
    // The ini file is only named here, never created; tests that need one write it, and the
    // missing-file tests rely on it being absent.
    FPath = (FFolder / "VireloKTP8XX-R200.ini").string();
  }
  // remove_all also clears what a test put in place of the file, such as the folder made at its
  // path.
  void TearDown() override { fs::remove_all(FFolder); }

  // Binary mode keeps the text byte for byte, so CR characters and zero bytes reach the file
  // unchanged.
  void WriteFile(const std::string& Content) const { std::ofstream(FPath, std::ios::binary) << Content; }
  static std::string ReadFile(const fs::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Content;
    Content << In.rdbuf();
    return Content.str();
  }
  std::string FileText() const { return ReadFile(FPath); }
  // Sorted so the listing can be compared with a fixed list whatever order the directory yields.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(FFolder)) Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
  }

  fs::path FFolder;
  std::string FPath;
};

// A path with no file is not a load failure: reads give their defaults and ReadSections is empty.
TEST_F(IniFileTest, MissingFileIsEmptyAndNotAnError) {
  TIniFile Ini(FPath);
  EXPECT_FALSE(Ini.LoadFailed());
  EXPECT_EQ(Ini.ErrorText(), "");
  EXPECT_TRUE(Ini.ReadSections().empty());
  EXPECT_EQ(Ini.ReadString("MainForm", "State", "Nor"), "Nor");
  EXPECT_EQ(Ini.ReadInteger("MainForm", "Width", 640), 640);
  EXPECT_TRUE(Ini.ReadBool("MainForm", "Updates1", true));
  EXPECT_FALSE(fs::exists(FPath)) << "nothing is written before UpdateFile";
}

TEST_F(IniFileTest, WritesPlainIniTextAndReadsItBack) {
  {
    TIniFile Ini(FPath);
    Ini.WriteInteger("MainForm", "Width", 800);
    Ini.WriteInteger("MainForm", "Left", -8);
    Ini.WriteString("MainForm", "State", "Max");
    Ini.WriteBool("MainForm", "Updates", true);
    Ini.WriteBool("MainForm", "Updates1", false);
    Ini.WriteString("SettingsForm", "Recent0", "/home/eng/settings/KTP8XX board 2.ini");
    Ini.WriteFloat("View", "Scale", 1.3);
    ASSERT_TRUE(Ini.UpdateFile()) << Ini.ErrorText();
  }
  // Booleans are saved as -1 and 0, sections follow in the order first written, and every section
  // after the first is preceded by one blank line.
  EXPECT_EQ(FileText(),
            "[MainForm]\nWidth=800\nLeft=-8\nState=Max\nUpdates=-1\nUpdates1=0\n"
            "\n[SettingsForm]\nRecent0=/home/eng/settings/KTP8XX board 2.ini\n"
            "\n[View]\nScale=1.3\n");

  // A second object reading the same path shows the saved text parses back to the same typed
  // values.
  const TIniFile Ini(FPath);
  EXPECT_FALSE(Ini.LoadFailed());
  EXPECT_EQ(Ini.ReadInteger("MainForm", "Width", 0), 800);
  EXPECT_EQ(Ini.ReadInteger("MainForm", "Left", 0), -8);
  EXPECT_EQ(Ini.ReadString("MainForm", "State", "Nor"), "Max");
  EXPECT_TRUE(Ini.ReadBool("MainForm", "Updates", false));
  EXPECT_FALSE(Ini.ReadBool("MainForm", "Updates1", true));
  EXPECT_EQ(Ini.ReadString("SettingsForm", "Recent0", ""), "/home/eng/settings/KTP8XX board 2.ini");
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("View", "Scale", 0), 1.3);
}

TEST_F(IniFileTest, EditingKeepsOrderCommentsAndUntouchedLines) {
  // Hand-written text with a comment before the first section, blanks around one '=', a comment
  // closing a section and a blank line between sections.
  WriteFile(
      "; written by hand\n"
      "[Zeta]\n"
      "b = 2\n"
      "a=1\n"
      "; end of Zeta\n"
      "\n"
      "[Alpha]\n"
      "z=26\n");
  TIniFile Ini(FPath);
  EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"Zeta", "Alpha"}));
  EXPECT_EQ(Ini.ReadSection("Zeta"), (std::vector<std::string>{"b", "a"}));
  // Changing a key rewrites only its own line; a new key goes after the last key of its section,
  // ahead of the comment that ends it; a new section goes at the end of the file, after a blank
  // line.
  Ini.WriteString("Zeta", "a", "one");
  Ini.WriteString("Zeta", "c", "3");
  Ini.WriteString("Alpha", "y", "25");
  Ini.WriteString("Middle", "m", "13");
  ASSERT_TRUE(Ini.UpdateFile());
  // "b = 2" keeps its blanks because it was never written; only "a=1" changed, to "a=one".
  EXPECT_EQ(FileText(),
            "; written by hand\n"
            "[Zeta]\n"
            "b = 2\n"
            "a=one\n"
            "c=3\n"
            "; end of Zeta\n"
            "\n"
            "[Alpha]\n"
            "z=26\n"
            "y=25\n"
            "\n"
            "[Middle]\n"
            "m=13\n");
}

TEST_F(IniFileTest, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
  WriteFile("[MainForm]\nWidth=800\n");
  TIniFile Ini(FPath);
  EXPECT_EQ(Ini.ReadInteger("mainform", "WIDTH", 0), 800);
  EXPECT_TRUE(Ini.SectionExists("MAINFORM"));
  EXPECT_TRUE(Ini.ValueExists("mainForm", "width"));
  // The write finds the existing key whatever case it is given in and keeps the spelling already
  // in the file, so "Width" stays "Width"; the new key "State" takes the spelling of the call.
  Ini.WriteInteger("MAINFORM", "width", 1024);
  Ini.WriteString("mainform", "State", "Nor");
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_EQ(FileText(), "[MainForm]\nWidth=1024\nState=Nor\n");
}

// A key written in one section must neither change nor hide the key of the same name in another,
// and DeleteKey removes it from the named section only.
TEST_F(IniFileTest, SectionsKeepTheirOwnKeysOfTheSameName) {
  WriteFile("[ATI]\nSetup0=10\nSetup1=11\n[XY]\nSetup0=20\n");
  TIniFile Ini(FPath);
  Ini.WriteInteger("XY", "Setup1", 21);
  EXPECT_EQ(Ini.ReadInteger("ATI", "Setup0", -1), 10);
  EXPECT_EQ(Ini.ReadInteger("ATI", "Setup1", -1), 11);
  EXPECT_EQ(Ini.ReadInteger("XY", "Setup0", -1), 20);
  EXPECT_EQ(Ini.ReadInteger("XY", "Setup1", -1), 21);
  Ini.DeleteKey("ATI", "Setup0");
  EXPECT_FALSE(Ini.ValueExists("ATI", "Setup0"));
  EXPECT_TRUE(Ini.ValueExists("XY", "Setup0"));
}

TEST_F(IniFileTest, BooleansAreWrittenAsMinusOneAndZero) {
  TIniFile Ini(FPath);
  Ini.WriteBool("B", "On", true);
  Ini.WriteBool("B", "Off", false);
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_EQ(FileText(), "[B]\nOn=-1\nOff=0\n");
}

// One ReadBool case: the value text in the file, the default passed, and the result expected.
struct TBoolCase {
  std::string Text;
  bool Default;
  bool Value;
};

class IniReadBool : public IniFileTest, public ::testing::WithParamInterface<TBoolCase> {};

TEST_P(IniReadBool, UsesTheUsualTextToBooleanConversion) {
  WriteFile("[B]\nKey=" + GetParam().Text + "\n");
  EXPECT_EQ(TIniFile(FPath).ReadBool("B", "Key", GetParam().Default), GetParam().Value) << GetParam().Text;
}

// A number reads as true unless it is zero, and blanks around it are dropped; "true" and "false"
// count in any case; any other text, empty included, gives the default, so "yes" follows the
// default in both of its rows.
INSTANTIATE_TEST_SUITE_P(IniFile, IniReadBool,
                         ::testing::Values(TBoolCase{"-1", false, true}, TBoolCase{"1", false, true},
                                           TBoolCase{"2", false, true}, TBoolCase{"0", true, false},
                                           TBoolCase{" 0 ", true, false}, TBoolCase{"true", false, true},
                                           TBoolCase{"TRUE", false, true}, TBoolCase{"False", true, false},
                                           TBoolCase{"yes", false, false}, TBoolCase{"yes", true, true},
                                           TBoolCase{"", true, true}, TBoolCase{"", false, false}));

struct TIntCase {
  std::string Text;
  int Value;
};

class IniReadInteger : public IniFileTest, public ::testing::WithParamInterface<TIntCase> {};

TEST_P(IniReadInteger, ReadsDecimalTextOrGivesTheDefault) {
  WriteFile("[I]\nKey=" + GetParam().Text + "\n");
  EXPECT_EQ(TIniFile(FPath).ReadInteger("I", "Key", -999), GetParam().Value) << GetParam().Text;
}

// Only optionally signed decimal digits within int range are read: "007" gives 7, 2147483647 is
// the largest accepted and one more gives the default, as do hex, a fraction, trailing letters, a
// doubled sign and an empty value.
INSTANTIATE_TEST_SUITE_P(IniFile, IniReadInteger,
                         ::testing::Values(TIntCase{"42", 42}, TIntCase{" 42 ", 42}, TIntCase{"-7", -7},
                                           TIntCase{"+5", 5}, TIntCase{"0", 0}, TIntCase{"007", 7},
                                           TIntCase{"2147483647", 2147483647}, TIntCase{"4x", -999},
                                           TIntCase{"", -999}, TIntCase{"0x10", -999}, TIntCase{"1.5", -999},
                                           TIntCase{"2147483648", -999}, TIntCase{"+-1", -999},
                                           TIntCase{"Max", -999}));

TEST_F(IniFileTest, MissingSectionsAndKeysGiveTheDefault) {
  WriteFile("[MainForm]\nWidth=800\n");
  const TIniFile Ini(FPath);
  EXPECT_EQ(Ini.ReadString("MainForm", "State", "Nor"), "Nor");
  EXPECT_EQ(Ini.ReadString("Other", "Width", "none"), "none");
  EXPECT_EQ(Ini.ReadInteger("MainForm", "Height", 600), 600);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("MainForm", "Scale", 1.5), 1.5);
  EXPECT_FALSE(Ini.SectionExists("Other"));
  EXPECT_FALSE(Ini.ValueExists("MainForm", "Height"));
  EXPECT_TRUE(Ini.ReadSection("Other").empty());
}

// A locale that writes numbers with a decimal comma, as many users' systems do.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST_F(IniFileTest, FloatsUseAPointWhateverTheLocale) {
  // The comma locale is made global for the whole program, so a WriteFloat or ReadFloat that
  // followed the global locale would write or expect "0,5"; Old is put back at the end.
  const std::locale Old = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  {
    TIniFile Ini(FPath);
    Ini.WriteFloat("F", "Half", 0.5);
    Ini.WriteFloat("F", "Big", -1234.25);
    ASSERT_TRUE(Ini.UpdateFile());
  }
  EXPECT_EQ(FileText(), "[F]\nHalf=0.5\nBig=-1234.25\n");
  // "2,25" is not a number in the file, so ReadFloat gives the default -1, while exponent form is
  // read: 1e3 gives 1000.
  WriteFile("[F]\nPoint=2.25\nComma=2,25\nExp=1e3\n");
  const TIniFile Ini(FPath);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("F", "Point", 0), 2.25);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("F", "Comma", -1), -1);
  EXPECT_DOUBLE_EQ(Ini.ReadFloat("F", "Exp", 0), 1000);
  std::locale::global(Old);
}

TEST_F(IniFileTest, TheBlanksAroundKeysAndValuesAreDropped) {
  // Each line tests one rule: blanks and tabs around key and value are dropped, a second '='
  // belongs to the value, the CR of a CRLF ending is no part of the value, and an empty value
  // still makes the key exist.
  WriteFile("[S]\n  Path  =  /a b/c.ini  \nEq=a=b\r\nEmpty=\nTab=\tx y\t\n");
  const TIniFile Ini(FPath);
  EXPECT_EQ(Ini.ReadString("S", "Path", ""), "/a b/c.ini") << "blanks inside a value stay";
  EXPECT_EQ(Ini.ReadString("S", "Tab", ""), "x y");
  EXPECT_EQ(Ini.ReadString("S", "Eq", ""), "a=b") << "the first '=' ends the key; CR of CRLF files is no part of the value";
  EXPECT_TRUE(Ini.ValueExists("S", "Empty"));
  EXPECT_EQ(Ini.ReadString("S", "Empty", "default"), "");
}

TEST_F(IniFileTest, SectionListsAndRemoval) {
  // The GUI section holds Setup0 twice, once with 1 and once with 9.
  WriteFile("[GUI]\nSetup0=1\nSetup1=0\nSetup0=9\n[Memory Map]\nMM0=12\n[IC]\nDevice=KTP8XX-R200\n");
  TIniFile Ini(FPath);
  EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"GUI", "Memory Map", "IC"}));
  EXPECT_EQ(Ini.ReadSection("gui"), (std::vector<std::string>{"Setup0", "Setup1"})) << "a repeated key counts once";
  const auto Values = Ini.ReadSectionValues("GUI");
  ASSERT_EQ(Values.size(), 2u);
  EXPECT_EQ(Values[0].Key, "Setup0");
  EXPECT_EQ(Values[0].Value, "1") << "the first of repeated keys is the one read";
  EXPECT_EQ(Values[1].Key, "Setup1");
  EXPECT_EQ(Values[1].Value, "0");

  // Erasing and deleting match names without case too; deleting from a section that does not
  // exist, or erasing one, does nothing.
  Ini.EraseSection("memory map");
  Ini.DeleteKey("GUI", "Setup0");
  Ini.DeleteKey("Nowhere", "Setup0");
  Ini.EraseSection("Nowhere");
  EXPECT_FALSE(Ini.SectionExists("Memory Map"));
  EXPECT_EQ(Ini.ReadSection("GUI"), (std::vector<std::string>{"Setup1"}));
  ASSERT_TRUE(Ini.UpdateFile());
  // The saved text has neither Setup0 line, so DeleteKey removes every line of a repeated key, and
  // EraseSection removes the header with all its lines.
  EXPECT_EQ(FileText(), "[GUI]\nSetup1=0\n[IC]\nDevice=KTP8XX-R200\n");
}

TEST_F(IniFileTest, ASectionNamedTwiceGoesOnWhereItStarted) {
  // "[a]" matches "[A]" without case, so its key joins the first section instead of starting a
  // third.
  WriteFile("[A]\nx=1\n[B]\ny=2\n[a]\nz=3\n");
  TIniFile Ini(FPath);
  EXPECT_EQ(Ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Ini.ReadSection("A"), (std::vector<std::string>{"x", "z"}));
  EXPECT_EQ(Ini.ReadInteger("A", "z", 0), 3);
}

TEST_F(IniFileTest, MalformedLinesAreKeptButNeverRead) {
  // The orphan key before any header, a line with no '=', a line whose key is empty and the
  // unclosed header are all kept in the text but read as nothing.
  const std::string Text =
      "orphan=before any section\n"
      "[MainForm]\n"
      "this line has no equals sign\n"
      "=no key\n"
      "[unclosed section\n"
      "Width=800\n"
      "\x01\x7f\xff garbage=\n"
      "[]\n"
      "Height=600\n";
  WriteFile(Text);
  TIniFile Ini(FPath);
  EXPECT_FALSE(Ini.LoadFailed());
  EXPECT_FALSE(Ini.ValueExists("", "orphan"));
  EXPECT_EQ(Ini.ReadInteger("MainForm", "Width", 0), 800);
  // "Width=800" after the unclosed header still belongs to MainForm, and the line of odd bytes
  // counts as a key because it has an '=' with text before it.
  EXPECT_EQ(Ini.ReadSection("MainForm"), (std::vector<std::string>{"Width", "\x01\x7f\xff garbage"}));
  // "[]" is a header with an empty name, so Height is read from the section named "", while the
  // orphan line before the first header belongs to no section at all.
  EXPECT_EQ(Ini.ReadInteger("", "Height", 0), 600);
  ASSERT_TRUE(Ini.UpdateFile());
  // Saving with no edits writes back exactly the text loaded, the unreadable lines included.
  EXPECT_EQ(FileText(), Text);
}

// A line break in a value would start a new line in the file and could add a section; each CR and
// LF becomes one blank, so "\r\n" gives two, and a key of only blanks is not written.
TEST_F(IniFileTest, WrittenNamesAndValuesStayOnOneLine) {
  TIniFile Ini(FPath);
  Ini.WriteString("S", "Key", "first\nsecond\r\n[Injected]");
  Ini.WriteString("S", "  ", "a key of blanks is not written");
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_EQ(FileText(), "[S]\nKey=first second  [Injected]\n");
  EXPECT_FALSE(TIniFile(FPath).SectionExists("Injected"));
}

TEST_F(IniFileTest, AFileOfZeroBytesIsReportedAsDamagedAndReplaced) {
  // Sixty-four zero bytes load as a damaged file: LoadFailed is set, yet the object works as
  // empty, and UpdateFile replaces the damage with only the new key.
  WriteFile(std::string(64, '\0'));
  TIniFile Ini(FPath);
  EXPECT_TRUE(Ini.LoadFailed());
  EXPECT_NE(Ini.ErrorText(), "");
  EXPECT_EQ(Ini.ReadInteger("MainForm", "Width", 640), 640);
  Ini.WriteInteger("MainForm", "Width", 800);
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_EQ(FileText(), "[MainForm]\nWidth=800\n");
}

TEST_F(IniFileTest, AFolderInPlaceOfTheFileIsAnUnreadableFile) {
  // A folder at the path can be neither read nor replaced: UpdateFile fails, the folder stays, and
  // the folder listing shows no temporary file was left beside it.
  fs::create_directory(FPath);
  std::ofstream(fs::path(FPath) / "inside") << "x";
  TIniFile Ini(FPath);
  EXPECT_TRUE(Ini.LoadFailed());
  EXPECT_NE(Ini.ErrorText(), "");
  Ini.WriteInteger("MainForm", "Width", 800);
  EXPECT_FALSE(Ini.UpdateFile());
  EXPECT_TRUE(fs::is_directory(FPath));
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"VireloKTP8XX-R200.ini"})) << "no temporary file is left";
}

TEST_F(IniFileTest, UpdateFileFailsWhenTheFolderIsMissing) {
  // With no folder to write into, UpdateFile fails and sets an error text.
  TIniFile Ini((FFolder / "missing" / "x.ini").string());
  Ini.WriteInteger("A", "B", 1);
  EXPECT_FALSE(Ini.UpdateFile());
  EXPECT_NE(Ini.ErrorText(), "");
}

TEST_F(IniFileTest, UpdateFileReplacesTheFileInOneStep) {
  WriteFile("[MainForm]\nWidth=800\n");
  // Mode 0640 differs from a usual default, so the check below shows the new file took the old
  // file's permissions.
  chmod(FPath.c_str(), 0640);
  // A second name of the old file shows whether it was rewritten in place or replaced whole.
  const fs::path OldName = FFolder / "old.ini";
  // The hard link shares the old file's contents; had UpdateFile written into that file, old.ini
  // would show the new width.
  fs::create_hard_link(FPath, OldName);

  TIniFile Ini(FPath);
  Ini.WriteInteger("MainForm", "Width", 1024);
  ASSERT_TRUE(Ini.UpdateFile());

  EXPECT_EQ(FileText(), "[MainForm]\nWidth=1024\n");
  EXPECT_EQ(ReadFile(OldName), "[MainForm]\nWidth=800\n") << "the old file was never written to";
  EXPECT_EQ(fs::status(FPath).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"VireloKTP8XX-R200.ini", "old.ini"}));
}

// Saving through a symbolic link must write the file it points to and leave the link a link, not
// put a plain file where the link was.
TEST_F(IniFileTest, UpdateFileThroughALinkReplacesTheLinkedFile) {
  const fs::path Target = FFolder / "target.ini";
  std::ofstream(Target) << "[A]\nx=1\n";
  const std::string LinkPath = (FFolder / "link.ini").string();
  fs::create_symlink(Target, LinkPath);
  TIniFile Ini(LinkPath);
  EXPECT_EQ(Ini.ReadInteger("A", "x", 0), 1);
  Ini.WriteInteger("A", "x", 2);
  ASSERT_TRUE(Ini.UpdateFile());
  EXPECT_TRUE(fs::is_symlink(LinkPath));
  EXPECT_EQ(ReadFile(Target), "[A]\nx=2\n");
}

}  // namespace
