// libktpsimhid.so: hidapi's C interface over the simulated bus, plus the bus controls of
// ktpsim.h. Preloaded in place of the system's hidapi, it is all that the program sees of USB.
// On load it plugs as many CTs as KTPSIM_CTS says (default 1).

#pragma GCC visibility push(default)
#include <hidapi/hidapi.h>

#include "sim/shim/ktpsim.h"
#pragma GCC visibility pop

#include <cstdlib>

#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

// Exports hidapi's C functions and the ktpsim_ bus controls from one preloaded library. Almost
// every hidapi call is forwarded to the THidApi table that SimHidApi returns. hid_open and
// hid_get_manufacturer_string go to simhid functions instead, and the two feature-report calls
// answer -1 without reaching the bus. Every control is forwarded to the TSimBus singleton, and a
// bool result becomes the 0 or -1 that ktpsim.h declares. A load-time constructor plugs the
// configured CTs, so the program's first enumeration already sees them.
#define KTPSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Returns the simulated hidapi table by reference; each forwarder below calls through it at the
// time of its own call.
const THidApi& Api() { return SimHidApi(); }

// Runs when the library is loaded. With KTPSIM_CTS unset, one CT is plugged. "3" plugs three CTs.
// "0", a negative value or text that atoi cannot read gives 0 or less, so the loop plugs none.
__attribute__((constructor)) void PlugConfiguredCTs() {
  const char* text = std::getenv("KTPSIM_CTS");
  const int count = text ? std::atoi(text) : 1;
  for (int i = 0; i < count; ++i) TSimBus::Instance().PlugCT();
}

}  // namespace

// ---- hidapi ----------------------------------------------------------------------------------

KTPSIM_EXPORT int hid_init(void) { return Api().init(); }
KTPSIM_EXPORT int hid_exit(void) { return Api().exit(); }
KTPSIM_EXPORT hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
  return Api().enumerate(vendor_id, product_id);
}
KTPSIM_EXPORT void hid_free_enumeration(hid_device_info* devs) { Api().free_enumeration(devs); }
// Opening by vendor, product and serial goes through simhid::Open, not through the table.
KTPSIM_EXPORT hid_device* hid_open(unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number) {
  return simhid::Open(vendor_id, product_id, serial_number);
}
KTPSIM_EXPORT hid_device* hid_open_path(const char* path) { return Api().open_path(path); }
KTPSIM_EXPORT int hid_write(hid_device* dev, const unsigned char* data, size_t length) {
  return Api().write(dev, data, length);
}
KTPSIM_EXPORT int hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
  return Api().read_timeout(dev, data, length, milliseconds);
}
KTPSIM_EXPORT int hid_read(hid_device* dev, unsigned char* data, size_t length) { return Api().read(dev, data, length); }
KTPSIM_EXPORT int hid_set_nonblocking(hid_device* dev, int nonblock) { return Api().set_nonblocking(dev, nonblock); }
KTPSIM_EXPORT int hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  // The manufacturer string also bypasses the table and goes through simhid.
  return simhid::GetManufacturerString(dev, string, maxlen);
}
KTPSIM_EXPORT int hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  return Api().get_product_string(dev, string, maxlen);
}
KTPSIM_EXPORT int hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen) {
  return Api().get_serial_number_string(dev, string, maxlen);
}
// The CT has no feature reports.
KTPSIM_EXPORT int hid_send_feature_report(hid_device*, const unsigned char*, size_t) { return -1; }
KTPSIM_EXPORT int hid_get_feature_report(hid_device*, unsigned char*, size_t) { return -1; }
// hidapi 0.14's descriptor read, which the HID layer uses when the library has it.
KTPSIM_EXPORT int hid_get_report_descriptor(hid_device* dev, unsigned char* buf, size_t buf_size) {
  return Api().get_report_descriptor(dev, buf, buf_size);
}
KTPSIM_EXPORT void hid_close(hid_device* dev) { Api().close(dev); }
KTPSIM_EXPORT const wchar_t* hid_error(hid_device* dev) { return Api().error(dev); }
KTPSIM_EXPORT const hid_api_version* hid_version(void) {
  // The struct is static so the pointer stays valid after the call returns. It reports the version
  // of the hidapi header this library is compiled against.
  static const hid_api_version version{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
  return &version;
}
KTPSIM_EXPORT const char* hid_version_str(void) { return HID_API_VERSION_STR; }

// ---- Bus controls ----------------------------------------------------------------------------

KTPSIM_EXPORT int ktpsim_plug_ct(void) { return TSimBus::Instance().PlugCT(); }
KTPSIM_EXPORT int ktpsim_plug_device(unsigned short vendor_id, unsigned short product_id, const char* product,
                                     const char* serial) {
  // A null product or serial becomes an empty string, so the bus never receives a null pointer.
  return TSimBus::Instance().PlugDevice(vendor_id, product_id, product ? product : "", serial ? serial : "");
}
// Unplug, Detach and Reattach report success as bool; true becomes 0 and false becomes -1.
KTPSIM_EXPORT int ktpsim_unplug(int number) { return TSimBus::Instance().Unplug(number) ? 0 : -1; }
KTPSIM_EXPORT int ktpsim_detach(int number) { return TSimBus::Instance().Detach(number) ? 0 : -1; }
KTPSIM_EXPORT int ktpsim_reattach(int number) { return TSimBus::Instance().Reattach(number) ? 0 : -1; }
KTPSIM_EXPORT int ktpsim_emit_frames(int number, int frames) { return TSimBus::Instance().EmitFrames(number, frames); }
KTPSIM_EXPORT unsigned long ktpsim_dropped_reports(void) {
  // Converts the bus's count to the unsigned long that the C declaration returns.
  return static_cast<unsigned long>(TSimBus::Instance().DroppedReports());
}
KTPSIM_EXPORT int ktpsim_open_handles(int number) { return TSimBus::Instance().OpenHandles(number); }
KTPSIM_EXPORT int ktpsim_waiting_reads(void) { return TSimBus::Instance().WaitingReads(); }
KTPSIM_EXPORT int ktpsim_set_manual_clock(int number, int manual) {
  // Any non-zero int from C turns manual clocking on.
  return TSimBus::Instance().SetManualClock(number, manual != 0) ? 0 : -1;
}
KTPSIM_EXPORT int ktpsim_set_report_rate(int number, int frames_per_second) {
  return TSimBus::Instance().SetReportRate(number, frames_per_second) ? 0 : -1;
}
KTPSIM_EXPORT int ktpsim_set_no_answer(int number, int on) {
  // WithCT runs the lambda on CT `number` only if there is one; its bool result decides between 0
  // and -1. The lambda sets or clears the CT's NoAnswer fault flag.
  return TSimBus::Instance().WithCT(number, [on](TSimCT& Ct) { Ct.Faults().NoAnswer = on != 0; }) ? 0 : -1;
}
