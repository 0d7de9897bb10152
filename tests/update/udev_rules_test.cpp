// The udev rule file shipped beside the program grants access to exactly the CTs of the ID table.

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "link/CtIds.h"

namespace {

struct TRule {
  std::string Vendor;
  std::string Product;
};

// Every rule line of the file; a line that is neither a comment, blank nor a well-formed rule fails.
std::vector<TRule> ReadRules(const std::string& File) {
  std::ifstream In(File);
  EXPECT_TRUE(In.good()) << File;
  const std::regex Rule(
      R"re(^KERNEL=="hidraw\*", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f?*]{1,4})", TAG\+="uaccess"$)re");
  std::vector<TRule> Rules;
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line[0] == '#') continue;
    std::smatch Match;
    if (!std::regex_match(Line, Match, Rule)) {
      ADD_FAILURE() << "not a rule: " << Line;
      continue;
    }
    Rules.push_back({Match[1], Match[2]});
  }
  return Rules;
}

std::string Hex4(unsigned Value) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "%04x", Value);
  return Text;
}

// What udev does with the sysfs values: lower-case hex, glob patterns.
bool RulesGrant(const std::vector<TRule>& Rules, uint16_t Vendor, uint16_t Product) {
  for (const TRule& Rule : Rules)
    if (fnmatch(Rule.Vendor.c_str(), Hex4(Vendor).c_str(), 0) == 0 &&
        fnmatch(Rule.Product.c_str(), Hex4(Product).c_str(), 0) == 0)
      return true;
  return false;
}

TEST(WebUpdateUdevRules, GrantExactlyTheConfigurationToolsOfTheIdTable) {
  // The tests run in the program's folder, where the data files are copied.
  const std::vector<TRule> Rules = ReadRules(kCtUdevRule);
  ASSERT_EQ(Rules.size(), std::size(kCtIdTable));
  std::set<uint16_t> Vendors = {0x0000, 0xffff};
  for (const TCtIdRule& Id : kCtIdTable) Vendors.insert(Id.VendorID);
  for (uint16_t Vendor : Vendors) {
    for (unsigned Product = 0; Product <= 0xffff; ++Product) {
      const bool Granted = RulesGrant(Rules, Vendor, static_cast<uint16_t>(Product));
      ASSERT_EQ(Granted, IsAcceptedCT(Vendor, static_cast<uint16_t>(Product)))
          << Hex4(Vendor) << ":" << Hex4(Product);
    }
  }
}

}  // namespace
