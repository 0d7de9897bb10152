/*
 * Converts CT ID rules between text and TCtIdRule: ParseCtIdRules splits at commas and whitespace
 * and sorts each nonempty piece into the rules or into Bad, and CtIdRuleText prints a rule back in
 * that form, in lowercase hex.
 */
#include "link/CtIds.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

namespace {

std::optional<uint16_t> Hex4(const std::string& Text) {
  // Exactly four hex digits, so from_chars below cannot fail and the value fits uint16_t.
  if (Text.size() != 4 || !std::all_of(Text.begin(), Text.end(), [](unsigned char C) { return std::isxdigit(C) != 0; }))
    return std::nullopt;
  uint16_t Value = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), Value, 16);
  return Value;
}

std::optional<TCtIdRule> ParseRule(const std::string& Entry) {
  const size_t Colon = Entry.find(':');
  if (Colon == std::string::npos) return std::nullopt;
  std::string Product = Entry.substr(Colon + 1);
  const bool Family = Product.size() == 4 && Product.compare(2, 2, "??") == 0;
  if (Family) Product.replace(2, 2, "00");
  const auto Vendor = Hex4(Entry.substr(0, Colon));
  const auto ProductID = Hex4(Product);
  if (!Vendor || !ProductID) return std::nullopt;
  return TCtIdRule{*Vendor, *ProductID, Family};
}

}  // namespace

std::vector<TCtIdRule> ParseCtIdRules(const std::string& Text, std::vector<std::string>& Bad) {
  std::vector<TCtIdRule> Rules;
  std::string Entry;
  const auto Take = [&] {
    if (Entry.empty()) return;
    if (const auto Rule = ParseRule(Entry))
      Rules.push_back(*Rule);
    else
      Bad.push_back(Entry);
    Entry.clear();
  };
  for (const char C : Text) {
    if (C == ',' || std::isspace(static_cast<unsigned char>(C)))
      Take();
    else
      Entry += C;
  }
  // Takes the last entry, which no separator follows.
  Take();
  return Rules;
}

std::string CtIdRuleText(const TCtIdRule& Rule) {
  char Text[16];
  if (Rule.WholeFamily)
    std::snprintf(Text, sizeof Text, "%04x:%02x??", Rule.VendorID, Rule.ProductID >> 8);
  else
    std::snprintf(Text, sizeof Text, "%04x:%04x", Rule.VendorID, Rule.ProductID);
  return Text;
}
