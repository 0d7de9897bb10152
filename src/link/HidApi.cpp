#include "link/HidApi.h"

const THidApi& SystemHidApi() {
  static const THidApi api{
      hid_init,      hid_exit,  hid_enumerate,          hid_free_enumeration, hid_open_path,
      hid_write,     hid_read_timeout, hid_read,        hid_set_nonblocking,  hid_get_product_string,
      hid_get_serial_number_string, hid_close, hid_error,
  };
  return api;
}
