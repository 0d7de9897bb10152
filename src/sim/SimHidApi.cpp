/*
 * Implements hidapi's C functions against the simulated bus and packs them into a THidApi table,
 * with two more entry points in simhid. Every call goes through TSimBus::Instance(). A hid_device*
 * is only a reinterpreted TSimHandle* handed out by the bus, so this code keeps no per-device
 * state of its own. Device strings are held as UTF-8 and widened to wchar_t on the way out. Errors
 * without a device go to one process-wide pointer, which Enumerate, OpenPath and simhid::Open
 * overwrite.
 */
#include "sim/SimHidApi.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "sim/SimBus.h"

namespace {

// Holds only pointers to string literals, which live for the whole program, so a pointer returned
// by Error stays valid after later calls replace it. Being atomic, a store and a load on different
// threads do not race.
std::atomic<const wchar_t*> GlobalError{L"Success"};

TSimBus& Bus() { return TSimBus::Instance(); }
// Undoes the cast in OpenPath: the bus hands out TSimHandle pointers, and callers only ever see
// them as hid_device*.
TSimHandle* Handle(hid_device* Device) { return reinterpret_cast<TSimHandle*>(Device); }

// UTF-8 to wide characters; a malformed byte stands for itself.
std::wstring Widen(const std::string& Text) {
  std::wstring wide;
  for (size_t i = 0; i < Text.size();) {
    const auto lead = static_cast<unsigned char>(Text[i]);
    // The high bits of the lead byte give the number of continuation bytes. A byte from 0x80 to
    // 0xBF in lead position counts as having none, so a stray continuation byte passes through as
    // itself.
    const size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // 0x3F >> extra keeps the lead's payload bits: 0x1F, 0x0F or 0x07. Example: 0xC3 0xA9 gives
    // 0x03 << 6 | 0x29 = 0xE9.
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    size_t k = 1;
    for (; k <= extra && i + k < Text.size() && (static_cast<unsigned char>(Text[i + k]) & 0xC0) == 0x80; ++k)
      code = code << 6 | (static_cast<unsigned char>(Text[i + k]) & 0x3F);
    // A truncated or broken sequence emits only its lead byte and resumes at the next byte, which
    // is then decoded on its own.
    if (k != extra + 1) {
      code = lead;
      k = 1;
    }
    wide.push_back(static_cast<wchar_t>(code));
    i += k;
  }
  return wide;
}

wchar_t* WideCopy(const std::string& Text) {
  const std::wstring wide = Widen(Text);
  // calloc zeroes the extra element, which becomes the terminator; the block is released with free
  // in FreeEnumeration, and a failed allocation leaves the string null.
  auto* copy = static_cast<wchar_t*>(std::calloc(wide.size() + 1, sizeof(wchar_t)));
  if (copy) std::wmemcpy(copy, wide.c_str(), wide.size());
  return copy;
}

// As hidapi does: at most MaxLength characters, the last one always the terminator.
int CopyString(const std::string& Text, wchar_t* String, size_t MaxLength) {
  if (!String || MaxLength == 0) return -1;
  const std::wstring wide = Widen(Text);
  // wcsncpy zero-pads up to MaxLength, and the next line cuts anything longer; MaxLength 1 yields
  // an empty string.
  std::wcsncpy(String, wide.c_str(), MaxLength);
  String[MaxLength - 1] = L'\0';
  return 0;
}

int Init() { return 0; }
int Exit() { return 0; }

hid_device_info* Enumerate(unsigned short VendorID, unsigned short ProductID) {
  hid_device_info* head = nullptr;
  hid_device_info** tail = &head;
  for (const TSimDeviceInfo& device : Bus().Devices()) {
    // Zero in VendorID or ProductID matches any value, so (0, 0) lists every bus device.
    if ((VendorID != 0 && device.VendorID != VendorID) || (ProductID != 0 && device.ProductID != ProductID)) continue;
    auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
    // When allocation fails the list stops early, and the entries already linked are still
    // returned.
    if (!info) break;
    info->path = strdup(device.Path.c_str());
    info->vendor_id = device.VendorID;
    info->product_id = device.ProductID;
    info->serial_number = WideCopy(device.Serial);
    info->release_number = 0x0100;
    info->manufacturer_string = WideCopy(device.Manufacturer);
    info->product_string = WideCopy(device.Product);
    info->usage_page = 0xFF00;
    info->usage = 0x0001;
    info->bus_type = HID_API_BUS_USB;
    *tail = info;
    tail = &info->next;
  }
  GlobalError = head ? L"Success" : L"No HID devices with requested VID/PID found in the system.";
  return head;
}

void FreeEnumeration(hid_device_info* Devices) {
  while (Devices) {
    hid_device_info* next = Devices->next;
    std::free(Devices->path);
    std::free(Devices->serial_number);
    std::free(Devices->manufacturer_string);
    std::free(Devices->product_string);
    std::free(Devices);
    Devices = next;
  }
}

hid_device* OpenPath(const char* Path) {
  TSimHandle* handle = Path ? Bus().Open(Path) : nullptr;
  GlobalError = handle ? L"Success" : L"No such device";
  return reinterpret_cast<hid_device*>(handle);
}

int Write(hid_device* Device, const unsigned char* Data, size_t Length) {
  return Bus().Write(Handle(Device), Data, Length);
}

int ReadTimeout(hid_device* Device, unsigned char* Data, size_t Length, int Milliseconds) {
  return Bus().Read(Handle(Device), Data, Length, Milliseconds);
}

int Read(hid_device* Device, unsigned char* Data, size_t Length) {
  // The timeout follows the handle's nonblocking flag: 0 returns at once and -1 waits, the same
  // values hidapi's hid_read_timeout takes.
  return Bus().Read(Handle(Device), Data, Length, TSimBus::Nonblocking(Handle(Device)) ? 0 : -1);
}

int SetNonblocking(hid_device* Device, int Nonblock) {
  TSimBus::SetNonblocking(Handle(Device), Nonblock != 0);
  return 0;
}

int GetProductString(hid_device* Device, wchar_t* String, size_t MaxLength) {
  return CopyString(TSimBus::Info(Handle(Device)).Product, String, MaxLength);
}

int GetSerialNumberString(hid_device* Device, wchar_t* String, size_t MaxLength) {
  return CopyString(TSimBus::Info(Handle(Device)).Serial, String, MaxLength);
}

void Close(hid_device* Device) {
  if (Device) Bus().Close(Handle(Device));
}

// With a device, the message is the bus's per-handle error; without one, it is the last message
// set by enumerating or opening.
const wchar_t* Error(hid_device* Device) { return Device ? TSimBus::LastError(Handle(Device)) : GlobalError.load(); }

// A vendor-defined collection with one unnumbered input and one output report of
// kSimReportSize bytes; a plain device has a small input-only report.
int GetReportDescriptor(hid_device* Device, unsigned char* Buffer, size_t Size) {
  // The report size appears in the descriptor as a single count byte, so it must stay below 256.
  static_assert(kSimReportSize < 256);
  constexpr auto n = static_cast<unsigned char>(kSimReportSize);
  static const unsigned char ct[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
                                     0x75, 0x08, 0x95, n,    0x09, 0x01, 0x81, 0x02, 0x95, n,    0x09, 0x01,
                                     0x91, 0x02, 0xC0};
  static const unsigned char plain[] = {0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x75, 0x08,
                                        0x95, 0x08, 0x09, 0x02, 0x81, 0x02, 0xC0};
  if (!Device || !Buffer) return -1;
  const bool isCT = TSimBus::Info(Handle(Device)).IsCT;
  const unsigned char* descriptor = isCT ? ct : plain;
  const size_t length = isCT ? sizeof ct : sizeof plain;
  // A Size smaller than the descriptor truncates it without error; the return value is the number
  // of bytes actually copied.
  const size_t copied = std::min(length, Size);
  std::memcpy(Buffer, descriptor, copied);
  return static_cast<int>(copied);
}

}  // namespace

const THidApi& SimHidApi() {
  // Built once, on the first call. Aggregate initialization assigns these functions to THidApi's
  // members in the order the members are declared.
  static const THidApi api{Init, Exit, Enumerate, FreeEnumeration, OpenPath, Write, ReadTimeout, Read,
                           SetNonblocking, GetProductString, GetSerialNumberString, Close, Error,
                           GetReportDescriptor};
  return api;
}

namespace simhid {

hid_device* Open(unsigned short VendorID, unsigned short ProductID, const wchar_t* SerialNumber) {
  for (const TSimDeviceInfo& device : Bus().Devices()) {
    if ((VendorID != 0 && device.VendorID != VendorID) || (ProductID != 0 && device.ProductID != ProductID)) continue;
    // The widened serial must equal the caller's string in full; a null SerialNumber skips this
    // check, and the first device that matches is opened.
    if (SerialNumber && Widen(device.Serial) != SerialNumber) continue;
    return OpenPath(device.Path.c_str());
  }
  GlobalError = L"No such device";
  return nullptr;
}

int GetManufacturerString(hid_device* Device, wchar_t* String, size_t MaxLength) {
  return CopyString(TSimBus::Info(Handle(Device)).Manufacturer, String, MaxLength);
}

}  // namespace simhid
