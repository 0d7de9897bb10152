// The message table of the CT result codes and ErrorCodeToText.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "link/VireloHIDTool.h"

namespace {

TEST(HidToolErrorTable, HoldsOneHundredThreeFilledEntriesFollowedByFortyEightEmptyOnes) {
  const TErrorRecord* table = HIDToolsErrorCodes();
  for (int i = 0; i < 103; ++i) {
    EXPECT_NE(table[i].ErrorCode, 0) << "entry " << i;
    EXPECT_STRNE(table[i].Text, "") << "entry " << i;
  }
  for (int i = 103; i < kErrorTableSize; ++i) {
    EXPECT_EQ(table[i].ErrorCode, 0) << "entry " << i;
    EXPECT_STREQ(table[i].Text, "") << "entry " << i;
  }
}

TEST(HidToolErrorTable, KeepsTheListedOrderAndGivesEveryCodeItsOwnEntry) {
  const TErrorRecord* table = HIDToolsErrorCodes();
  EXPECT_EQ(table[0].ErrorCode, 0x0001);
  EXPECT_EQ(table[15].ErrorCode, 0x00FD);
  EXPECT_EQ(table[17].ErrorCode, 0x00FF);
  EXPECT_EQ(table[69].ErrorCode, 0xC101);
  EXPECT_EQ(table[72].ErrorCode, 0x8101);
  EXPECT_EQ(table[102].ErrorCode, 0x5102);
  std::set<uint16_t> codes;
  for (int i = 0; i < 103; ++i) codes.insert(table[i].ErrorCode);
  EXPECT_EQ(codes.size(), 103u);
}

struct TTextCase {
  uint16_t Code;
  const char* Text;
};

class HidToolErrorText : public ::testing::TestWithParam<TTextCase> {};

TEST_P(HidToolErrorText, GivesTheMessageOfTheCode) {
  EXPECT_EQ(ErrorCodeToText(GetParam().Code), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, HidToolErrorText,
    ::testing::Values(
        // Low bytes 0xFD, 0xFE and 0xFF mean the same for every command.
        TTextCase{0x07FF, "Invalid Command"}, TTextCase{0x12FE, "Invalid Parameter"},
        TTextCase{0x16FD, "RF Comms Timeout"}, TTextCase{0x00FE, "Invalid Parameter"},
        // Codes of the exchange and of the CT.
        TTextCase{0x0003, "Timeout during operation"}, TTextCase{0x0B04, "VRL311 in wrong test state"},
        TTextCase{0x0701, "Not a valid DUT voltage"}, TTextCase{0x0C04, "Streaming not supported for device"},
        TTextCase{0x1202, "No of Bytes exceed maximum"}, TTextCase{0x0A02, "No. of Bytes exceed maximum"},
        TTextCase{0x5102, "Error finishing programming session"},
        // Shared texts, each code its own entry.
        TTextCase{0x0004, "Device did not enter debug mode"}, TTextCase{0x0405, "Device did not enter debug mode"},
        // No entry, or only an empty one.
        TTextCase{0x0700, "Unknown error code"}, TTextCase{0x0000, "Unknown error code"},
        TTextCase{0x0010, "Unknown error code"}, TTextCase{0xFFFC, "Unknown error code"}));

}  // namespace
