// Report lengths read from HID report descriptors, and the hidraw node's identity and
// descriptor as sysfs shows them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "HidDescriptorSupport.h"
#include "link/HidReportDescriptor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One parse case: the expected Valid and Numbered flags and the longest input and output report in
// bytes. When nothing usable is found, Valid is false and both lengths are zero.
struct TDescriptorCase {
  const char* Name;
  Bytes Descriptor;
  bool Valid, Numbered;
  int Input, Output;
};

class HidReportLengths : public ::testing::TestWithParam<TDescriptorCase> {};

// Every field of the parsed result is compared, so a case fails if either flag or either length
// differs.
TEST_P(HidReportLengths, LongestInputAndOutputReport) {
  const TDescriptorCase& c = GetParam();
  const THidReportLengths l = ParseReportLengths(c.Descriptor.data(), c.Descriptor.size());
  EXPECT_EQ(l.Valid, c.Valid);
  EXPECT_EQ(l.Numbered, c.Numbered);
  EXPECT_EQ(l.Input, c.Input);
  EXPECT_EQ(l.Output, c.Output);
}

// Concatenates byte vectors in order. It puts a long item in front of an ordinary vendor
// descriptor, whose lengths must come through unchanged.
Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes all;
  for (const Bytes& p : Parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The Name member becomes each case's test name, so a failure names its case, such as NoReports or
// CutShort.
INSTANTIATE_TEST_SUITE_P(
    Descriptors, HidReportLengths,
    ::testing::Values(
        TDescriptorCase{"SixtyFourEach", hidtest::VendorDescriptor(64, 64), true, false, 64, 64},
        TDescriptorCase{"ThirtyTwoEach", hidtest::VendorDescriptor(32, 32), true, false, 32, 32},
        TDescriptorCase{"LongInputShortOutput", hidtest::VendorDescriptor(512, 64), true, false, 512, 64},
        TDescriptorCase{"Numbered", hidtest::VendorDescriptor(64, 64, 2), true, true, 64, 64},
        // 16-bit fields: Report Size 16 x Report Count 32 = 64 bytes; an odd bit count rounds up.
        TDescriptorCase{"WideFields", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x10, 0x95, 0x20, 0x81, 0x02,
                                       0x75, 0x01, 0x95, 0x09, 0x91, 0x02, 0xC0}, true, false, 64, 2},
        // Push keeps Report Size 8 across a 1-bit field; Pop brings it back for the second input.
        TDescriptorCase{"PushAndPop", {0x75, 0x08, 0x95, 0x04, 0xA4, 0x75, 0x01, 0x81, 0x02, 0xB4, 0x81, 0x02},
                        true, false, 5, 0},
        TDescriptorCase{"LongItemSkipped", Join({{0xFE, 0x02, 0x10, 0x81, 0x02}, hidtest::VendorDescriptor(64, 64)}),
                        true, false, 64, 64},
        TDescriptorCase{"NoReports", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0}, false, false, 0, 0},
        TDescriptorCase{"CutShort", {0x75, 0x08, 0x96, 0x40}, false, false, 0, 0},
        TDescriptorCase{"Empty", {}, false, false, 0, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(HidrawSysfs, InstanceAndDescriptorOfANode) {
  hidtest::TFakeSysfs sysfs;
  const Bytes descriptor = hidtest::VendorDescriptor(128, 64);
  sysfs.Node("hidraw3", "0003:2E5A:0A01.0007", descriptor);

  // The instance string given to the fake node comes back for its /dev path, so callers can tell
  // which device sits behind the node.
  EXPECT_EQ(HidrawDeviceInstance("/dev/hidraw3", sysfs.Root), "0003:2E5A:0A01.0007");
  uint8_t buffer[4096];
  // The return value is the number of bytes copied. The 4096-byte buffer leaves room, and the
  // bytes must equal the descriptor given to the node.
  const int n = ReadHidrawReportDescriptor("/dev/hidraw3", sysfs.Root, buffer, sizeof buffer);
  ASSERT_EQ(n, static_cast<int>(descriptor.size()));
  EXPECT_EQ(Bytes(buffer, buffer + n), descriptor);

  // The node taken by the next device: a new instance behind the same path.
  sysfs.Node("hidraw3", "0003:2E5A:0A01.0008", descriptor);
  // Registering the node again changes the instance while the path stays, which is how a replaced
  // device behind the same path shows.
  EXPECT_EQ(HidrawDeviceInstance("/dev/hidraw3", sysfs.Root), "0003:2E5A:0A01.0008");
}

TEST(HidrawSysfs, PathsThatAreNoHidrawNodeHaveNeither) {
  hidtest::TFakeSysfs sysfs;
  uint8_t buffer[64];
  // Covers a non-device path, a node name without a number, a node the fake sysfs lacks, a
  // non-hidraw device, a bare name and the empty string. Each gives an empty instance and -1.
  for (const char* path : {"sim:ct1", "/dev/hidraw", "/dev/hidraw9", "/dev/input/event3", "hidraw1", ""}) {
    EXPECT_EQ(HidrawDeviceInstance(path, sysfs.Root), "") << path;
    EXPECT_EQ(ReadHidrawReportDescriptor(path, sysfs.Root, buffer, sizeof buffer), -1) << path;
  }
}

}  // namespace
