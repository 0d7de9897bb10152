#pragma once
// Control functions of the simulated HID bus that libktpsimhid.so exports beside hidapi's C
// interface. Tests that preload the library look them up with dlsym(RTLD_DEFAULT, ...).

#ifdef __cplusplus
extern "C" {
#endif

// Plugs a simulated CT; returns its number (>= 0).
int ktpsim_plug_ct(void);
// Plugs a HID device that is not a CT (it never answers).
int ktpsim_plug_device(unsigned short vendor_id, unsigned short product_id, const char* product, const char* serial);
// Unplugs device `number`; 0 on success, -1 when there is no such device.
int ktpsim_unplug(int number);
// Makes CT `number` send `frames` stream frames now (when it streams); returns the count sent.
int ktpsim_emit_frames(int number, int frames);
// Reports dropped by full per-handle queues (hidraw keeps 64 reports per handle).
unsigned long ktpsim_dropped_reports(void);
// Number of open handles on device `number`.
int ktpsim_open_handles(int number);

#ifdef __cplusplus
}
#endif
