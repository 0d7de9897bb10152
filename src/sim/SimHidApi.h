#pragma once
// hidapi's functions over the simulated bus (TSimBus::Instance()), with hidapi's semantics: a
// hid_device* is an open TSimHandle, reads return 64-byte reports without the report-ID byte.

#include "link/HidApi.h"

const THidApi& SimHidApi();

// The parts of hidapi's C interface that the table leaves out, for libktpsimhid.so.
namespace simhid {
hid_device* Open(unsigned short VendorID, unsigned short ProductID, const wchar_t* SerialNumber);
int GetManufacturerString(hid_device* Device, wchar_t* String, size_t MaxLength);
}  // namespace simhid
