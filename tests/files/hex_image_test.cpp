/*
 * Unit tests of the HEX merge and naming helpers, run on template text held in memory with no
 * session or chip. Record builds every template line with its own checksum, so expected output
 * does not depend on the code under test. The HexMerge fixture fills the settings image with 1, 2,
 * 3 and so on, so each merged byte shows the offset it came from. The tests cover the settings
 * range 0xBE00 to 0xBFFA taking image bytes, other lines kept as text, the address byte at 0xBFFF,
 * refused templates and records, and the name and address helpers.
 */
#include "files/HexImage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// A record with its checksum, built independently of the code under test.
std::string Record(uint16_t Address, const std::vector<uint8_t>& Data, int Type = 0) {
  // The checksum is the two's complement of the low byte of count, both address bytes, type and
  // data, so all bytes of the record add to 0 mod 256. For example, count 1, address 0xBFFF and
  // data 0x75 sum to 0x234; the low byte is 0x34, and 0x100 - 0x34 gives 0xCC, as expected in the
  // address test below.
  int Sum = static_cast<int>(Data.size()) + (Address >> 8) + (Address & 0xFF) + Type;
  // The header is ":" plus eight digits plus the terminating NUL, ten chars in all; each later
  // call writes only two digits.
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, ":%02X%04X%02X", static_cast<unsigned>(Data.size()), Address, Type);
  std::string Line = Buf;
  for (uint8_t B : Data) {
    std::snprintf(Buf, sizeof Buf, "%02X", B);
    Line += Buf;
    Sum += B;
  }
  // The outer mask turns a sum whose low byte is 0 into the checksum 00 instead of 0x100.
  std::snprintf(Buf, sizeof Buf, "%02X", (0x100 - (Sum & 0xFF)) & 0xFF);
  return Line + Buf;
}

std::vector<uint8_t> Filled(int Count, uint8_t Value) { return std::vector<uint8_t>(Count, Value); }

const std::string kEnd = ":00000001FF";

class HexMerge : public ::testing::Test {
protected:
  HexMerge() : Settings(kHexSettingsLength) { std::iota(Settings.begin(), Settings.end(), uint8_t{1}); }
  // Fails the test with the reported line and error when the merge does not succeed, and returns
  // the output text in either case.
  std::string Merge(const std::string& Template, int Address = kDefaultDutAddress) {
    std::string Out;
    const THexMergeResult R = MergeSettingsIntoHex(Template, Settings, Address, Out);
    EXPECT_TRUE(R.Ok) << R.Line << ": " << R.Error;
    return Out;
  }
  std::vector<uint8_t> Settings;  // byte i of the settings range is i + 1 (mod 256)
};

// The record's offset from 0xBE00 picks the image slice: 0xBE00 takes bytes 0 to 15 and 0xBE20
// takes 0x20 to 0x2F. CRLF and LF endings are kept as given, and a last line without an ending
// gets none.
TEST_F(HexMerge, ARecordInsideTheSettingsRangeTakesTheImageBytes) {
  std::vector<uint8_t> Expected(Settings.begin(), Settings.begin() + 16);
  EXPECT_EQ(Merge(Record(0xBE00, Filled(16, 0xFF)) + "\r\n" + kEnd + "\r\n"),
            Record(0xBE00, Expected) + "\r\n" + kEnd + "\r\n");
  std::vector<uint8_t> AtOffset(Settings.begin() + 0x20, Settings.begin() + 0x30);
  EXPECT_EQ(Merge(Record(0xBE20, Filled(16, 0xFF)) + "\n" + kEnd), Record(0xBE20, AtOffset) + "\n" + kEnd);
}

TEST_F(HexMerge, RecordsOutsideTheRangeKeepTheirText) {
  const std::string Below = ":10BDF000abcdef0123456789abcdef0123456789c3";  // lower-case digits, kept as they are
  const std::string Extended = Record(0x0000, {0x00, 0x00}, 4);
  const std::string Outside = Extended + "\r\n" + Below + "\r\n" + "; a comment\r\n\r\n";
  const std::string Tail = kEnd + "\r\n";
  // The extended address record, the data record ending at 0xBDFF, the comment and the empty line
  // all come out byte for byte; only the one-byte record at 0xBE00 changes.
  EXPECT_EQ(Merge(Outside + Record(0xBE00, {0xFF}) + "\r\n" + Tail), Outside + Record(0xBE00, {Settings[0]}) + "\r\n" + Tail);
}

// A template that gives the settings no place would give a firmware image without them, which
// might then be programmed: it is refused, and so is one whose lines end in a carriage return
// alone (all its records one line, copied as it is) and one far larger than any firmware image.
TEST_F(HexMerge, ATemplateWithoutAPlaceForTheSettingsIsRefused) {
  const std::string InRange = Record(0xBE00, Filled(16, 0xFF));
  struct TCase {
    const char* Why;
    std::string Template;
    const char* ErrorPart;
  } Cases[] = {
      {"no record in the range", Record(0xBDF0, Filled(16, 0)) + "\n" + Record(0xBFFF, {0x74}) + "\n" + kEnd + "\n",
       "no data record in the settings range"},
      {"only other record types there", Record(0xBE00, {0, 0}, 4) + "\n" + kEnd + "\n", "no data record"},
      {"the range only in the last line", Record(0xBDF0, {1}) + "\n" + InRange, "no data record"},
      {"CR-only line ends", InRange + "\r" + kEnd + "\r", "carriage return alone"},
      {"a lone CR inside", InRange + "\r\n" + Record(0xBE10, {1}) + "\r" + "\n\r" + kEnd, "carriage return alone"},
      {"empty", "", "no data record"},
      {"larger than any firmware image", InRange + "\n" + std::string(kMaxHexTemplateBytes, ';') + "\n" + kEnd,
       "larger than 1 MB"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Why);
    // Out starts as "left", so the check below accepts output that is untouched or emptied, never
    // a partial image.
    std::string Out = "left";
    const THexMergeResult R = MergeSettingsIntoHex(C.Template, Settings, 0x74, Out);
    EXPECT_FALSE(R.Ok);
    EXPECT_NE(R.Error.find(C.ErrorPart), std::string::npos) << R.Error;
    EXPECT_TRUE(Out.empty() || Out == "left") << "no image without its settings";
  }
}

// TemplateAddress gives the byte found at 0xBFFF in the template (0x76 here, while 0x75 is
// entered), and is empty when the template has no record there.
TEST_F(HexMerge, TheTemplatesOwnAddressIsReported) {
  std::string Out;
  const std::string Settings16 = Record(0xBE00, Filled(16, 0xFF)) + "\n";
  EXPECT_EQ(MergeSettingsIntoHex(Settings16 + Record(0xBFFF, {0x76}) + "\n" + kEnd, Settings, 0x75, Out).TemplateAddress,
            std::optional<uint8_t>(0x76));
  EXPECT_EQ(MergeSettingsIntoHex(Settings16 + kEnd, Settings, 0x75, Out).TemplateAddress, std::nullopt);
}

TEST_F(HexMerge, ARecordReachingPastTheRangeKeepsItsTemplateBytesThere) {
  // The record at 0xBFF0 spans 0xBFF0 to 0xBFFF. Its first 11 bytes take image offsets 0xBFF0 -
  // 0xBE00 = 0x1F0 through 0x1FA, and its last five keep the template's bytes.
  std::vector<uint8_t> Template = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                   0x99, 0xAA, 0xBB, 0xC1, 0xC2, 0xC3, 0xC4, 0x74};
  std::vector<uint8_t> Expected(Settings.begin() + 0x1F0, Settings.begin() + 0x1FB);  // 0xBFF0..0xBFFA
  Expected.insert(Expected.end(), Template.begin() + 11, Template.end());               // 0xBFFB..0xBFFF
  EXPECT_EQ(Merge(Record(0xBFF0, Template) + "\n" + kEnd), Record(0xBFF0, Expected) + "\n" + kEnd);
}

TEST_F(HexMerge, TheAddressRecordCarriesAnAddressOtherThan74) {
  const std::string Head = Record(0xBE00, {Settings[0]}) + "\r\n";
  const std::string Template = Head + Record(0xBFFF, {0x74}) + "\r\n" + kEnd + "\r\n";
  // With 0x75 entered, the record at 0xBFFF is rewritten with a new checksum. With 0x74, the whole
  // template comes back unchanged, because its range record already holds Settings[0].
  EXPECT_EQ(Merge(Template, 0x75), Head + ":01BFFF0075CC\r\n" + kEnd + "\r\n");
  EXPECT_EQ(Merge(Template, 0x74), Template);
}

TEST_F(HexMerge, TheLastLineIsCopiedEvenWhenItIsNotARecord) {
  // "garbage" has no line end and is not a record, yet it is copied unchanged after the merged
  // record.
  const std::string Template = Record(0xBE00, Filled(1, 0)) + "\n" + "garbage";
  EXPECT_EQ(Merge(Template), Record(0xBE00, {Settings[0]}) + "\n" + "garbage");
}

TEST_F(HexMerge, AnUnusableRecordStopsTheMergeNamingItsLine) {
  struct TCase {
    const char* Why;
    std::string Line;
  } Cases[] = {
      {"bad digit", ":10BE0000XX"},
      {"count does not match", ":02BE000001C3"},
      {"wrong checksum", ":01BE000001FF"},
      {"odd length", ":01BE00000140F"},
  };
  for (const TCase& C : Cases) {
    std::string Out;
    // Each bad line follows a valid record at 0xBDF0, so R.Line being 2 shows that lines are
    // counted from 1.
    const THexMergeResult R = MergeSettingsIntoHex(Record(0xBDF0, {1}) + "\n" + C.Line + "\n" + kEnd, Settings, 0x74, Out);
    EXPECT_FALSE(R.Ok) << C.Why;
    EXPECT_EQ(R.Line, 2) << C.Why;
    EXPECT_FALSE(R.Error.empty()) << C.Why;
  }
}

TEST_F(HexMerge, ATooShortImageIsRefused) {
  std::string Out;
  // The image is one byte short of kHexSettingsLength. It is refused even though the template's
  // range record needs only the first byte.
  const std::vector<uint8_t> Short(kHexSettingsLength - 1);
  EXPECT_FALSE(MergeSettingsIntoHex(Record(0xBE00, {0}) + "\n" + kEnd, Short, 0x74, Out).Ok);
}

TEST(HexNames, SuggestedNames) {
  // The expected names show the pattern: chip and revision, then either a chip block or "Custom"
  // for a custom template, then "Settings", then the version only when asked for. The non-custom
  // names end in "_BL" or "_FL" by type.
  EXPECT_EQ(SuggestedHexName(THexChip::KTP810, false, true, 1, 3, THexType::Bootloader),
            "KTP810_R200_40_15_2_2_Settings_V1.3_BL");
  EXPECT_EQ(SuggestedHexName(THexChip::KTP820, false, false, 1, 3, THexType::Flash), "KTP820_R200_52_15_2_2_Settings_FL");
  EXPECT_EQ(SuggestedHexName(THexChip::KTP830, true, true, 2, 10, THexType::Flash), "KTP830_R200_Custom_Settings_V2.10");
}

TEST(HexNames, AnEditedNameGetsItsVersionRenewed) {
  // Only a version suffix in the file name is renewed, the folder's "_Vx" stays, and "_v2" counts
  // as one. A name without a suffix gets one. The extension's case is kept, and only ".hex" in any
  // case counts as a suggested name.
  EXPECT_EQ(RenewHexVersion("MyPad_V9.9.hex", 1, 3), "MyPad_V1.3.hex");
  EXPECT_EQ(RenewHexVersion("/home/u/out_Vx/MyPad_v2.hex", 1, 3), "/home/u/out_Vx/MyPad_V1.3.hex");
  EXPECT_EQ(RenewHexVersion("MyPad.HEX", 0, 255), "MyPad_V0.255.HEX");
  EXPECT_TRUE(IsSuggestedHexName("/tmp/KTP8.Hex", "KTP8"));
  EXPECT_FALSE(IsSuggestedHexName("/tmp/KTP8.hx", "KTP8"));
}

TEST(HexNames, DutAddress) {
  // Accepted: two hex digits from 08 to 77, so "08" is 8 and "77" is 119. Refused: empty, out of
  // range, non-hex, three digits, or a trailing blank.
  EXPECT_EQ(ParseDutAddress("74"), 0x74);
  EXPECT_EQ(ParseDutAddress("08"), 8);
  EXPECT_EQ(ParseDutAddress("77"), 119);
  for (const char* Bad : {"", "07", "78", "zz", "123", "7 "}) EXPECT_FALSE(ParseDutAddress(Bad)) << Bad;
}

}  // namespace
