#pragma once
// The hidapi functions the HID layer uses, as a table, so that the same layer runs on the
// system's hidapi (real CTs) or on the simulated CTs.

#include <hidapi/hidapi.h>

struct THidApi {
  int (*init)();
  int (*exit)();
  hid_device_info* (*enumerate)(unsigned short vendor_id, unsigned short product_id);
  void (*free_enumeration)(hid_device_info* devs);
  hid_device* (*open_path)(const char* path);
  int (*write)(hid_device* dev, const unsigned char* data, size_t length);
  int (*read_timeout)(hid_device* dev, unsigned char* data, size_t length, int milliseconds);
  int (*read)(hid_device* dev, unsigned char* data, size_t length);
  int (*set_nonblocking)(hid_device* dev, int nonblock);
  int (*get_product_string)(hid_device* dev, wchar_t* string, size_t maxlen);
  int (*get_serial_number_string)(hid_device* dev, wchar_t* string, size_t maxlen);
  void (*close)(hid_device* dev);
  const wchar_t* (*error)(hid_device* dev);
  // hidapi 0.14's report-descriptor read; null when the library has none (the HID layer then
  // reads a hidraw node's descriptor itself).
  int (*get_report_descriptor)(hid_device* dev, unsigned char* buf, size_t buf_size) = nullptr;
};

// The system's hidapi (hidraw backend).
const THidApi& SystemHidApi();
