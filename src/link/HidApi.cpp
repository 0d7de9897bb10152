#include "link/HidApi.h"

#include <dlfcn.h>

namespace {

using TGetReportDescriptor = int (*)(hid_device*, unsigned char*, size_t);

// hidapi has read report descriptors since 0.14; an older library leaves the entry empty.
TGetReportDescriptor LibraryReportDescriptorRead() {
  return reinterpret_cast<TGetReportDescriptor>(dlsym(RTLD_DEFAULT, "hid_get_report_descriptor"));
}

}  // namespace

const THidApi& SystemHidApi() {
  static const THidApi api{
      hid_init,      hid_exit,  hid_enumerate,          hid_free_enumeration, hid_open_path,
      hid_write,     hid_read_timeout, hid_read,        hid_set_nonblocking,  hid_get_product_string,
      hid_get_serial_number_string, hid_close, hid_error, LibraryReportDescriptorRead(),
  };
  return api;
}
