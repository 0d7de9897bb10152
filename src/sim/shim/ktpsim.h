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
// Takes device `number` off the bus as a dropped USB link does (its handles fail, it leaves the
// enumeration), keeping its path and serial number; 0 on success, -1 when there is no such device.
int ktpsim_detach(int number);
// Brings detached CT `number` back on its old path as a freshly reset CT; 0 on success, -1 when
// it is not detached.
int ktpsim_reattach(int number);
// Makes CT `number` send `frames` stream frames now (when it streams); returns the count sent.
int ktpsim_emit_frames(int number, int frames);
// Reports dropped by full per-handle queues (hidraw keeps 64 reports per handle).
unsigned long ktpsim_dropped_reports(void);
// Number of open handles on device `number`.
int ktpsim_open_handles(int number);
// Number of reads, on any handle, that are waiting for a report right now.
int ktpsim_waiting_reads(void);

// Manual clocking of CT `number` (`manual` non-zero): its stream frames go out only through
// ktpsim_emit_frames. 0 on success, -1 when there is no such CT.
int ktpsim_set_manual_clock(int number, int manual);
// Stream frames per second of CT `number` while the bus clocks it. 0 on success, -1 when there
// is no such CT.
int ktpsim_set_report_rate(int number, int frames_per_second);
// CT `number` stops answering commands (`on` non-zero) or answers again. 0 on success, -1 when
// there is no such CT.
int ktpsim_set_no_answer(int number, int on);

#ifdef __cplusplus
}
#endif
