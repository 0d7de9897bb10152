#pragma once
// USB vendor and product IDs that identify Configuration Tools (the one table of them), and the CT
// models among them.

#include <cstdint>
#include <string>
#include <vector>

struct TCtIdRule {
  uint16_t VendorID;
  uint16_t ProductID;
  bool WholeFamily;  // true: every product ID whose high byte equals ProductID's high byte
};

inline constexpr uint16_t kVireloVendorID = 0x2E5A;

// The udev rule, shipped with the program, that lets the logged-in user open the hidraw nodes of
// the CTs of this table.
inline constexpr const char* kCtUdevRule = "70-ktp-ct.rules";

inline constexpr TCtIdRule kCtIdTable[] = {
    {kVireloVendorID, 0x0A00, true},   // CT2xx family
    {kVireloVendorID, 0x0B00, true},   // CT3xx family
    {kVireloVendorID, 0x0C01, false},  // single adapters
    {kVireloVendorID, 0x0C02, false},
    {kVireloVendorID, 0x0C05, false},
    {kVireloVendorID, 0x0C10, false},
    {kVireloVendorID, 0x0C11, false},
    {kVireloVendorID, 0x0C20, false},
    {kVireloVendorID, 0x0D01, false},
    {0x2E5B, 0x0001, false},           // earlier adapters under other IDs
    {0x2E5C, 0x0100, false},
};

// CT models that the setup window tells apart, by product ID; every other CT is an unsupported
// model. Each has its current firmware: for UB40, UB40A and UD10 the firmware this program ships,
// against which a CT's firmware is judged; a simulated CT of the model runs it unless told otherwise.
enum class TCtModel { UD10, UB40A, UB40, UB50, Other };

struct TCtModelInfo {
  TCtModel Model;
  const char* Name;        // "UB40"
  uint16_t ProductID;
  const char* UsbProduct;  // the USB product string, the name a CT is listed under
  uint32_t Firmware;       // version (0x0106 is 01.06), build and release of the current firmware
  uint8_t Build;
  uint8_t Release;
};

inline constexpr TCtModelInfo kCtModels[] = {
    {TCtModel::UB40, "UB40", 0x0A01, "Virelo CT210", 0x0106, 19, 12},
    {TCtModel::UB40A, "UB40A", 0x0A02, "Virelo CT210A", 0x0100, 1, 11},
    {TCtModel::UD10, "UD10", 0x0B01, "Virelo CT110", 0x0127, 1, 10},
    {TCtModel::UB50, "UB50", 0x0C05, "Virelo CT310", 0x0100, 1, 12},
};

constexpr const TCtModelInfo* CtModelInfo(TCtModel Model) {
  for (const TCtModelInfo& Info : kCtModels)
    if (Info.Model == Model) return &Info;
  return nullptr;
}

constexpr TCtModel CtModelOf(uint16_t ProductID) {
  for (const TCtModelInfo& Info : kCtModels)
    if (Info.ProductID == ProductID) return Info.Model;
  return TCtModel::Other;
}

// The IDs the simulated CTs report unless told otherwise: a UB40.
inline constexpr uint16_t kSimCtVendorID = kVireloVendorID;
inline constexpr uint16_t kSimCtProductID = CtModelInfo(TCtModel::UB40)->ProductID;

constexpr bool Matches(const TCtIdRule& Rule, uint16_t VendorID, uint16_t ProductID) {
  return Rule.VendorID == VendorID &&
         (Rule.WholeFamily ? (ProductID >> 8) == (Rule.ProductID >> 8) : ProductID == Rule.ProductID);
}

// A CT of the table above.
constexpr bool IsAcceptedCT(uint16_t VendorID, uint16_t ProductID) {
  for (const TCtIdRule& r : kCtIdTable)
    if (Matches(r, VendorID, ProductID)) return true;
  return false;
}

// IDs given as text, as the udev rule writes them: "2e5a:0c30" for one product, "2e5a:0e??" for a
// family (every product ID with the same high byte); hexadecimal digits in either case. The list
// separates entries by commas or blanks. Entries that are not of this form are given back in Bad.
std::vector<TCtIdRule> ParseCtIdRules(const std::string& Text, std::vector<std::string>& Bad);
// "2e5a:0c30" or "2e5a:0e??".
std::string CtIdRuleText(const TCtIdRule& Rule);
