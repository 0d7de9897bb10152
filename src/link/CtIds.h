#pragma once
// USB vendor and product IDs that identify Configuration Tools. The one table of them.

#include <cstdint>

struct TCtIdRule {
  uint16_t VendorID;
  uint16_t ProductID;
  bool WholeFamily;  // true: every product ID whose high byte equals ProductID's high byte
};

inline constexpr uint16_t kVireloVendorID = 0x2E5A;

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

// The IDs the simulated CTs report.
inline constexpr uint16_t kSimCtVendorID = kVireloVendorID;
inline constexpr uint16_t kSimCtProductID = 0x0A01;

constexpr bool IsAcceptedCT(uint16_t VendorID, uint16_t ProductID) {
  for (const TCtIdRule& r : kCtIdTable) {
    if (r.VendorID != VendorID) continue;
    if (r.WholeFamily ? (ProductID >> 8) == (r.ProductID >> 8) : ProductID == r.ProductID) return true;
  }
  return false;
}
