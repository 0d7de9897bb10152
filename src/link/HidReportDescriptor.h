#pragma once
// Report lengths declared by a HID report descriptor, and reading a hidraw node's descriptor.

#include <cstddef>
#include <cstdint>
#include <string>

struct THidReportLengths {
  bool Valid = false;     // the descriptor parsed and declares at least one input or output item
  bool Numbered = false;  // the device uses report IDs
  int Input = 0;          // bytes of its longest input report, report-ID byte not counted
  int Output = 0;         // bytes of its longest output report, report-ID byte not counted
};

// Sums Report Size x Report Count of the Input and Output main items per report ID (global
// items follow Push and Pop); long items are skipped.
THidReportLengths ParseReportLengths(const uint8_t* Descriptor, size_t Size);

// Reads the report descriptor of the hidraw node Path ("/dev/hidrawN"): from
// <SysfsRoot>/hidrawN/device/report_descriptor, else through the node's HIDIOCGRDESC ioctl.
// Returns the bytes read, or -1.
int ReadHidrawReportDescriptor(const std::string& Path, const std::string& SysfsRoot, uint8_t* Buffer, size_t Length);

// The kernel's name of the HID device behind the hidraw node Path ("0003:VVVV:PPPP.NNNN", whose
// sequence number the kernel does not reuse while it runs), from <SysfsRoot>/hidrawN/device.
// Empty when Path is no hidraw node or the link cannot be read.
std::string HidrawDeviceInstance(const std::string& Path, const std::string& SysfsRoot);
