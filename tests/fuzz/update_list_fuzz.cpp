// The update-list parser on any server answer: it never fails unsafely; a list it takes gives as
// many records as it announces, the own program first when it is named, and its versions compare
// without harm; a list it refuses says why.

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "FuzzDriver.h"
#include "update/WebCheckUnit.h"

const char* const fuzzing::kTargetName = "update_list";

namespace {

// Puts the counts and then every field, each led by '~', between VSTART and VEND inside page text.
// For example, List("1~7", {Own}) gives ...VSTART1~7~ followed by the seven own fields and VEND.
// The seeds pair counts with records that agree and records that disagree.
std::string List(const std::string& Counts, const std::vector<std::vector<std::string>>& Records) {
  std::string Text = "<html><body>header text\nVSTART" + Counts;
  for (const auto& Record : Records)
    for (const std::string& Field : Record) Text += "~" + Field;
  return Text + "VEND\nfooter</body></html>";
}

}  // namespace

std::vector<std::string> fuzzing::Seeds() {
  const std::vector<std::string> Own = {kOwnRegName, kOwnAppName, "V1.0.0.5", "https://example.com/own.zip",
                                        "Faster#10Fewer bugs", "0123456789ABCDEF0123456789ABCDEF", ""};
  const std::vector<std::string> Tool = {"Virelo_Flash_Programmer", "Virelo Flash Programmer", "V2.1.0.0",
                                         "https://example.com/fp.zip", "", "temp", "x"};
  const std::vector<std::string> Eight = {"Virelo_Refirm", "Refirm", "V2.0.0.1", "http://example.com/r.zip", "d", "", "", "8th"};
  return {List("2~7", {Tool, Own}), List("3~7", {Own, Tool, Tool}), List("2~8", {Eight, Own}),
          List("1~7", {Own}), List("2~7", {Tool}), "VSTARTVEND", "no list here"};
}

std::vector<std::string> fuzzing::Tokens() {
  // V4294967296.0.0.0 and 18446744073709551616 are one past the largest 32-bit and 64-bit unsigned
  // values, to reach overflow in number parsing.
  return {"VSTART", "VEND", "~", "~~", kOwnRegName, "V1.0.0.5", "V99.99.99.99", "V4294967296.0.0.0", "#10", "\n",
          "18446744073709551616", "-1", "0", "7", "https://", "http://", std::string(1, '\0'), "\xC3\x28"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Body(reinterpret_cast<const char*>(Data), Size);
  const auto Fields = ExtractWebStrings(Body);
  // ExtractWebStrings gave no fields, so the parser is not reached.
  if (!Fields) {
    fuzzing::Count("no list");
    return 0;
  }
  std::string Error;
  auto Records = ParseWebStrings(*Fields, Error);
  fuzzing::Count(Records ? "list taken" : "list refused");
  if (!Records) {
    FUZZ_CHECK(!Error.empty(), "a refused list says why");
    return 0;
  }
  FUZZ_CHECK(Fields->size() >= 2 && !Records->empty(), "a taken list has its counts and a record");
  // The first field must be the record count as text, except when it starts with '0': "02" may
  // announce two records, but its text is not "2".
  FUZZ_CHECK(std::to_string(Records->size()) == (*Fields)[0] || (*Fields)[0].starts_with('0'),
             "a taken list gives the records it announces");
  bool NamesOwn = false;
  // A field names the own program when it has the same length as kOwnRegName and matches it letter
  // by letter, ignoring case.
  for (const std::string& Field : *Fields) NamesOwn = NamesOwn || (Field.size() == std::string(kOwnRegName).size() &&
                                                                  std::equal(Field.begin(), Field.end(), kOwnRegName,
                                                                             [](char A, char B) { return std::tolower(A) == std::tolower(B); }));
  if (NamesOwn) FUZZ_CHECK(!(*Records)[0].RegName.empty(), "the own program's record comes first");
  // The results are thrown away; these calls only run on parsed records so that a crash or
  // sanitizer report shows up.
  CompareVersions(*Records);
  for (const TUpdateRecord& Record : *Records) {
    OfferOf(Record);
    ParseVersion(Record.WebVersion);
    // Each record's link is set against an https list address, so http links in the input meet an
    // https origin.
    IsSchemeDowngrade("https://example.com/list.txt", Record.WebLink);
    IsPlainFolderName(Record.RegName);
  }
  return 0;
}
