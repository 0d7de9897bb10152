// CT IDs as text: the form the udev rule and the application-state file write them in.

#include <gtest/gtest.h>

#include "link/CtIds.h"

namespace {

// Compares the three rule fields one by one.
bool Same(const TCtIdRule& A, const TCtIdRule& B) {
  return A.VendorID == B.VendorID && A.ProductID == B.ProductID && A.WholeFamily == B.WholeFamily;
}

TEST(CtIdRules, OneProductOrAFamilyInEitherCase) {
  std::vector<std::string> Bad;
  const std::vector<TCtIdRule> Rules = ParseCtIdRules("2e5a:0C30, 1234:56??\t abcd:EF01,,", Bad);
  ASSERT_EQ(Rules.size(), 3u);
  EXPECT_TRUE(Same(Rules[0], {0x2E5A, 0x0C30, false}));
  EXPECT_TRUE(Same(Rules[1], {0x1234, 0x5600, true}));
  EXPECT_TRUE(Same(Rules[2], {0xABCD, 0xEF01, false}));
  EXPECT_TRUE(Bad.empty());
  EXPECT_TRUE(Matches(Rules[1], 0x1234, 0x56FF));
  EXPECT_FALSE(Matches(Rules[1], 0x1234, 0x5700));
}

TEST(CtIdRules, EntriesOfAnotherFormAreGivenBack) {
  std::vector<std::string> Bad;
  const std::vector<TCtIdRule> Rules =
      ParseCtIdRules("2e5a-0c30 2e5a:c30 2e5a:0c3g 2e5a:0?30 2e5a:??30 0x2e5a:0c30 2e5a: :0c30 2e5a:0c30", Bad);
  ASSERT_EQ(Rules.size(), 1u);
  EXPECT_EQ(Bad, (std::vector<std::string>{"2e5a-0c30", "2e5a:c30", "2e5a:0c3g", "2e5a:0?30", "2e5a:??30", "0x2e5a:0c30",
                                            "2e5a:", ":0c30"}));
  Bad.clear();
  EXPECT_TRUE(ParseCtIdRules("", Bad).empty());
  EXPECT_TRUE(Bad.empty());
}

TEST(CtIdRules, TextAsTheUdevRuleWritesIt) {
  EXPECT_EQ(CtIdRuleText({0x2E5A, 0x0C30, false}), "2e5a:0c30");
  EXPECT_EQ(CtIdRuleText({0x2E5A, 0x0A00, true}), "2e5a:0a??");
  for (const TCtIdRule& Rule : kCtIdTable) {
    std::vector<std::string> Bad;
    // Each table rule must come back unchanged from its own text.
    const std::vector<TCtIdRule> Back = ParseCtIdRules(CtIdRuleText(Rule), Bad);
    ASSERT_EQ(Back.size(), 1u);
    EXPECT_TRUE(Same(Back[0], Rule)) << CtIdRuleText(Rule);
  }
}

}  // namespace
