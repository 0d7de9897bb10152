// The version list's format, version texts and the comparison that decides what is offered.

#include <gtest/gtest.h>

#include "common/IniFile.h"
#include "common/Virelo.h"
#include "update/UpdateArchive.h"
#include "update/WebCheckUnit.h"

namespace {

struct TVersionCase {
  const char* Text;
  bool Valid;
  TVersion Expected;
};

TEST(WebUpdateVersionText, ParsesOneLeadingCharacterAndFourNumbers) {
  const TVersionCase Cases[] = {
      {"V1.0.0.5", true, {1, 0, 0, 5}},
      {"V1.10.0.0", true, {1, 10, 0, 0}},
      {"x12.3.45.678", true, {12, 3, 45, 678}},
      {"V01.002.0.9", true, {1, 2, 0, 9}},
      {"", false, {}},
      {"V", false, {}},
      {"1.0.0.5", false, {}},  // the first character is not read, leaving ".0.0.5"
      {"V1.0.0", false, {}},
      {"V1.0.0.5.6", false, {}},
      {"V1..0.5", false, {}},
      {"V1.a.0.5", false, {}},
      {"V1.0.0.5 ", false, {}},
      {"V1.0.0.5\r", false, {}},
      {"V-1.0.0.5", false, {}},
      {"V+1.0.0.5", false, {}},
      {"V99999999999.0.0.0", false, {}},
  };
  for (const TVersionCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const auto Version = ParseVersion(Case.Text);
    // ASSERT stops this case on a mismatch, so the dereference below only runs on a value that is
    // present.
    ASSERT_EQ(Version.has_value(), Case.Valid);
    if (Case.Valid) {
      EXPECT_EQ(*Version, Case.Expected);
    }
  }
}

// IsNewer compares the four numbers from the first onward and is strict. For 1.10 against 1.2, the
// second numbers 10 and 2 decide it, although the text "1.1" sorts before "1.2". Equal versions
// give false.
TEST(WebUpdateVersionText, NewerComparesNumbersInOrder) {
  struct TCase {
    const char* A;
    const char* B;
    bool Newer;
  } const Cases[] = {
      {"V1.10.0.0", "V1.2.0.0", true},   // numbers, not text
      {"V1.2.0.0", "V1.10.0.0", false},
      {"V2.0.0.0", "V1.9.9.9", true},
      {"V1.0.0.5", "V1.0.0.4", true},
      {"V1.0.1.0", "V1.0.0.9", true},
      {"V1.0.0.4", "V1.0.0.4", false},
      {"V1.0.0.4", "V1.0.0.5", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.A) + " vs " + Case.B);
    // The result of ParseVersion is dereferenced without a check, so every text in this table must
    // parse.
    EXPECT_EQ(IsNewer(*ParseVersion(Case.A), *ParseVersion(Case.B)), Case.Newer);
  }
}

TEST(WebUpdateCompareVersions, OffersByInstalledOfferedAndDownloaded) {
  struct TCase {
    const char* Name;
    const char* Current;
    const char* Web;
    const char* Local;
    bool Required, InstallOnly, NotAvailable;
  } const Cases[] = {
      {"offered newer", "V1.0.0.4", "V1.0.0.5", "", true, false, false},
      {"offered equal", "V1.0.0.5", "V1.0.0.5", "", false, false, true},
      {"offered older", "V1.0.0.6", "V1.0.0.5", "", false, false, true},
      {"downloaded same text", "V1.0.0.4", "V1.0.0.5", "V1.0.0.5", true, true, false},
      {"downloaded newer than offered", "V1.0.0.4", "V1.0.0.5", "V1.0.0.7", true, true, false},
      {"downloaded between", "V1.0.0.4", "V1.0.0.6", "V1.0.0.5", true, false, false},
      {"downloaded same numbers other text", "V1.0.0.4", "V1.0.0.5", "V1.0.0.05", true, false, false},
      {"offered not newer, downloaded newer", "V1.0.0.5", "V1.0.0.5", "V1.0.0.9", false, false, true},
      {"only downloaded, newer", "V1.0.0.4", "", "V1.0.0.5", true, true, false},
      {"only downloaded, older", "V1.0.0.4", "", "V1.0.0.3", false, false, true},
      {"neither", "V1.0.0.4", "", "", false, false, true},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // One record is enough. Fields left unset keep their defaults, so the three flags start false.
    std::vector<TUpdateRecord> Records(1);
    Records[0].CurrentVersion = Case.Current;
    Records[0].WebVersion = Case.Web;
    Records[0].LocalVersion = Case.Local;
    CompareVersions(Records);
    EXPECT_EQ(Records[0].UpdateRequired, Case.Required);
    EXPECT_EQ(Records[0].InstallOnly, Case.InstallOnly);
    EXPECT_EQ(Records[0].NotAvailable, Case.NotAvailable);
  }
}

// A record marked NotAvailable is passed over even with an unreadable version. The first
// unreadable version elsewhere stops the comparison. That record and every later one keep both
// flags false, so OfferOf gives None for them, while earlier records are already decided.
TEST(WebUpdateCompareVersions, UnreadableVersionEndsTheComparisonAtItsRecord) {
  std::vector<TUpdateRecord> Records(4);
  for (auto& Record : Records) {
    Record.CurrentVersion = "V1.0.0.0";
    Record.WebVersion = "V2.0.0.0";
  }
  Records[1].NotAvailable = true;      // skipped: not installed
  Records[1].WebVersion = "garbage";
  Records[2].WebVersion = "Vnew.1.2.3";  // ends it here
  CompareVersions(Records);
  EXPECT_TRUE(Records[0].UpdateRequired);
  EXPECT_FALSE(Records[2].UpdateRequired);
  EXPECT_FALSE(Records[2].NotAvailable);
  EXPECT_FALSE(Records[3].UpdateRequired);
  EXPECT_FALSE(Records[3].NotAvailable);
  EXPECT_EQ(OfferOf(Records[0]), TUpdateOffer::Download);
  EXPECT_EQ(OfferOf(Records[2]), TUpdateOffer::None);
  EXPECT_EQ(OfferOf(Records[3]), TUpdateOffer::None);
}

TEST(WebUpdateVersionList, FieldsLieBetweenTheMarkersWithLineFeedsRemoved) {
  // Everything up to and including the first "VSTART" is dropped, and the text ends at the first
  // "VEND", so "GVEND" yields "G". Splitting on '~' keeps blank and empty fields. Line feeds are
  // removed ("\nA" becomes "A") but a CR stays ("B\r").
  const auto Fields = ExtractWebStrings("junk~VSTART1~7~\nA~B\r~ ~~E~F~GVEND~more VEND");
  ASSERT_TRUE(Fields.has_value());
  const std::vector<std::string> Expected = {"1", "7", "A", "B\r", " ", "", "E", "F", "G"};
  EXPECT_EQ(*Fields, Expected);
}

// Each body must give no value: empty, no markers, a missing end marker, end before start, a NUL
// byte, or bytes that aren't UTF-8.
TEST(WebUpdateVersionList, AnswersThatAreNoListGiveNothing) {
  const std::string Cases[] = {
      "",
      "no markers at all",
      "VSTART1~7~a~b~c~d~e~f~g",               // cut before the end marker
      "VEND before VSTART1~7",                 // end marker first
      std::string("VSTART1~7~a\0b~c~d~e~f~gVEND", 28),  // binary
      "VSTART1~7~\xff\xfe~b~c~d~e~f~gVEND",    // not UTF-8
  };
  for (const std::string& Body : Cases) {
    SCOPED_TRACE(Body);
    EXPECT_FALSE(ExtractWebStrings(Body).has_value());
  }
}

// Lets string literals and kOwnRegName be mixed in one braced list.
std::vector<std::string> Fields(std::initializer_list<std::string> Items) { return Items; }

TEST(WebUpdateVersionList, OwnProgramComesFirstWhereverItStands) {
  // This lambda is called at once so Error can be checked inside it while Records_ stays const.
  const auto Records_ = [] {
    std::string Error;
    // The first two fields are the record count and the number of fields per record, here 3 and 8.
    // Each record is read in this order: reg name, app name, web version, link, then Exstra1 to
    // Exstra3. The eighth field is not kept. The record with this reg name moves to index 0, and
    // the others keep their order.
    auto R = ParseWebStrings(Fields({"3", "8",                                                     //
                                     "Other_A", "Other A", "V2.0.0.0", "http://a/a.zip", "da", "", "x", "ignored",  //
                                     "virelo_ktp8xx-r200", "Own", "V1.0.0.5", "http://o/o.zip", "do", "ABC", "y", "ignored",  //
                                     "Other_B", "Other B", "V3.0.0.0", "http://b/b.zip", "db", "temp", "z", "ignored"}),
                             Error);
    EXPECT_TRUE(Error.empty()) << Error;
    return R;
  }();
  ASSERT_TRUE(Records_.has_value());
  const auto& Records = *Records_;
  ASSERT_EQ(Records.size(), 3u);
  EXPECT_EQ(Records[0].RegName, "virelo_ktp8xx-r200");
  EXPECT_EQ(Records[0].AppName, "Own");
  EXPECT_EQ(Records[0].WebVersion, "V1.0.0.5");
  EXPECT_EQ(Records[0].WebLink, "http://o/o.zip");
  EXPECT_EQ(Records[0].Exstra1, "do");
  EXPECT_EQ(Records[0].Exstra2, "ABC");
  EXPECT_EQ(Records[0].Exstra3, "y");
  EXPECT_EQ(Records[1].RegName, "Other_A");
  EXPECT_EQ(Records[2].RegName, "Other_B");
  EXPECT_EQ(Records[2].Exstra2, "temp");
}

TEST(WebUpdateVersionList, RecordCountLimitsTheRecordsTaken) {
  std::string Error;
  // A count of 2 reads only two records. The third record's fields are present but ignored, with
  // no error.
  auto Records = ParseWebStrings(Fields({"2", "7",                                         //
                                         kOwnRegName, "Own", "V1.0.0.5", "l", "d", "", "",  //
                                         "A", "A", "V1.0.0.1", "l", "d", "", "",            //
                                         "B", "B", "V1.0.0.1", "l", "d", "", ""}),
                                 Error);
  ASSERT_TRUE(Records.has_value());
  ASSERT_EQ(Records->size(), 2u);
  EXPECT_EQ((*Records)[1].RegName, "A");
}

TEST(WebUpdateVersionList, WithoutTheOwnProgramTheRecordsStayEmpty) {
  std::string Error;
  // The parse still succeeds with one entry per counted record. Without the own program's record,
  // that entry stays default-constructed.
  auto Records = ParseWebStrings(Fields({"1", "7", "A", "A", "V1.0.0.1", "l", "d", "", ""}), Error);
  ASSERT_TRUE(Records.has_value());
  ASSERT_EQ(Records->size(), 1u);
  EXPECT_EQ((*Records)[0], TUpdateRecord());
}

TEST(WebUpdateVersionList, DamagedListsBuildNoRecords) {
  const std::vector<std::string> Own = {kOwnRegName, "Own", "V1.0.0.5", "l", "d", "", ""};
  // Builds the two count fields, then the own record, then an optional tail of more fields.
  auto With = [&](std::vector<std::string> Head, std::vector<std::string> Tail = {}) {
    Head.insert(Head.end(), Own.begin(), Own.end());
    Head.insert(Head.end(), Tail.begin(), Tail.end());
    return Head;
  };
  // Both counts must be plain decimal numbers, with at least one record of at least seven fields.
  // Count times fields per record must fit in what follows. 400×7 = 2800 is far more than the 7
  // fields given. Every case must return nothing and fill Error.
  const std::pair<const char*, std::vector<std::string>> Cases[] = {
      {"no counts", {"1"}},
      {"count not a number", With({"one", "7"})},
      {"count with a blank", With({"1 ", "7"})},
      {"negative count", With({"-1", "7"})},
      {"zero records", With({"0", "7"})},
      {"fields per record below seven", With({"1", "6"})},
      {"more records than fields", With({"400", "7"})},
      {"own record cut short", {"1", "7", kOwnRegName, "Own", "V1.0.0.5"}},
      {"second record cut short", With({"2", "7"}, {"A", "A", "V1.0.0.1"})},
  };
  for (const auto& [Name, List] : Cases) {
    SCOPED_TRACE(Name);
    std::string Error;
    EXPECT_FALSE(ParseWebStrings(List, Error).has_value());
    EXPECT_FALSE(Error.empty());
  }
}

TEST(WebUpdateServerAddress, HttpsIsTheDefaultSchemeAndOnlyWebSchemesAreUsed) {
  // The address is trimmed of blanks, and https is assumed when no scheme is given. Only http and
  // https are kept. The fixed path is joined with a single slash, so "base/" gives no "//". An
  // empty address, another scheme, or a scheme with no host gives "".
  const std::pair<const char*, const char*> Cases[] = {
      {"www.virelo.example", "https://www.virelo.example/images/stories/software/web_version_check_v3.txt"},
      {"https://www.virelo.example/", "https://www.virelo.example/images/stories/software/web_version_check_v3.txt"},
      {"http://127.0.0.1:8123", "http://127.0.0.1:8123/images/stories/software/web_version_check_v3.txt"},
      {" mirror.example/base/ ", "https://mirror.example/base/images/stories/software/web_version_check_v3.txt"},
      {"", ""},
      {"ftp://www.virelo.example", ""},
      {"file:///etc/passwd", ""},
      {"https://", ""},
  };
  for (const auto& [Address, Url] : Cases) {
    SCOPED_TRACE(Address);
    EXPECT_EQ(VersionListUrl(Address), Url);
  }
}

TEST(WebUpdateServerAddress, ComesFromTheApplicationStateFileWithTheVendorSiteAsDefault) {
  // A path that doesn't exist gives an empty state, so the vendor site is returned until a value
  // is written.
  TIniFile Ini("/nonexistent/state.ini");
  EXPECT_EQ(ReadUpdateServer(Ini), kVendorSite);
  Ini.WriteString(kUpdateServerSection, kUpdateServerKey, "http://127.0.0.1:9");
  EXPECT_EQ(ReadUpdateServer(Ini), "http://127.0.0.1:9");
}

TEST(WebUpdateDownloadFolder, OnlyPlainNamesFromTheListBecomeFolders) {
  // The folder is the data path plus "Updates/" plus the name. A name that is empty, "." or "..",
  // or that holds either slash or a colon, gives "".
  EXPECT_EQ(DownloadFolder("/data/Virelo/", "Virelo_Tool"), "/data/Virelo/Updates/Virelo_Tool");
  for (const char* Name : {"", ".", "..", "../x", "a/b", "a\\b", "C:x"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(DownloadFolder("/data/Virelo/", Name), "");
  }
}

TEST(WebUpdateArchiveEntries, NamesThatLeaveTheFolderAreUnsafe) {
  // A name is safe only if it is relative and has no ".." part. ".." counts only as a whole part,
  // so "..a/b.." and "a/./b" pass. Backslash splits parts like slash does. A leading slash or
  // backslash, a drive prefix or an empty name is unsafe.
  const std::pair<const char*, bool> Cases[] = {
      {"setup.run", true},        {"bin/setup.run", true},   {"a/./b", true},       {"..a/b..", true},
      {"../setup.run", false},    {"a/../../b", false},      {"..", false},         {"a\\..\\b", false},
      {"/tmp/setup.run", false},  {"\\setup.run", false},    {"C:/setup.run", false}, {"", false},
  };
  for (const auto& [Name, Safe] : Cases) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(IsSafeEntryName(Name), Safe);
  }
}

}  // namespace
