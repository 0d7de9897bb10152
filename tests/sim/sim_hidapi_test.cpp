// hidapi's functions over the process-wide simulated bus, as the HID layer calls them.

#include <array>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "SimCtHarness.h"
#include "link/CtIds.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

// Plugs one CT and one plain device on the shared bus for the test and unplugs them after.
class SimHidApiTest : public testing::Test {
protected:
  // Runs the simulated hidapi functions the same way the HID layer calls them, against the
  // process-wide simulated bus. Each test gets one CT and one plain device that SetUp plugs in and
  // TearDown unplugs. Enumeration, report exchange, string queries and unplug failures all go
  // through the THidApi table that SimHidApi() returns. Opening by IDs and serial goes through
  // simhid::Open instead, but the handle it returns is still closed with Api.close. Paths take the
  // form "sim:ct<n>" for a CT and "sim:hid<n>" for a plain device, where n is the number the bus
  // gives back when the device is plugged.
  void SetUp() override {
    Ct = TSimBus::Instance().PlugCT(TCtHarness::ManualOptions());
    Plain = TSimBus::Instance().PlugDevice(0x1234, 0x5678, "Tastatur \xC3\xA4", "K-1");
    CtPath = "sim:ct" + std::to_string(Ct);
  }
  void TearDown() override {
    // The bus is shared by the whole process and enumerate(0, 0) lists every device on it, so
    // devices left plugged would show up in later tests.
    TSimBus::Instance().Unplug(Ct);
    TSimBus::Instance().Unplug(Plain);
  }

  // A reference to the hidapi-shaped function table. Every test goes through it rather than
  // calling the bus directly.
  const THidApi& Api = SimHidApi();
  int Ct = -1;
  int Plain = -1;
  std::string CtPath;
};

TEST_F(SimHidApiTest, EnumerateListsDevicesAndFilters) {
  ASSERT_EQ(Api.init(), 0);
  // Vendor and product 0 match any device, as in hidapi, so both devices plugged in SetUp must
  // appear in the list.
  hid_device_info* all = Api.enumerate(0, 0);
  std::set<std::string> paths;
  bool sawCt = false, sawPlain = false;
  for (hid_device_info* d = all; d; d = d->next) {
    paths.insert(d->path);
    if (d->path == CtPath) {
      sawCt = true;
      EXPECT_EQ(d->vendor_id, kSimCtVendorID);
      EXPECT_EQ(d->product_id, kSimCtProductID);
      EXPECT_EQ(std::wstring(d->product_string), L"Virelo CT210");
      // The serial is "SIM" followed by the CT number padded to four digits. For example, CT 7
      // gives "SIM0007".
      EXPECT_EQ(std::wstring(d->serial_number), L"SIM" + std::wstring(4 - std::to_string(Ct).size(), L'0') +
                                                    std::wstring(std::to_wstring(Ct)));
    }
    if (d->path == "sim:hid" + std::to_string(Plain)) {
      sawPlain = true;
      EXPECT_EQ(std::wstring(d->product_string), L"Tastatur \u00E4");
      EXPECT_EQ(std::wstring(d->serial_number), L"K-1");
    }
  }
  // The caller owns the list and frees it once the walk is over. The flags are checked after it is
  // freed.
  Api.free_enumeration(all);
  EXPECT_TRUE(sawCt);
  EXPECT_TRUE(sawPlain);

  hid_device_info* cts = Api.enumerate(kSimCtVendorID, kSimCtProductID);
  // Filtering by the CT's IDs must leave the plain device out, because it was plugged as
  // 0x1234:0x5678.
  for (hid_device_info* d = cts; d; d = d->next) EXPECT_NE(std::string(d->path), "sim:hid" + std::to_string(Plain));
  Api.free_enumeration(cts);
  // No device matches that pair, so enumeration returns null rather than an empty list.
  EXPECT_EQ(Api.enumerate(0x1234, 0x0001), nullptr);
}

TEST_F(SimHidApiTest, WriteThenReadTheReply) {
  hid_device* dev = Api.open_path(CtPath.c_str());
  ASSERT_NE(dev, nullptr);
  // Byte 0 is the report ID and stays 0. Byte 1 is echoed in byte 1 of the reply, and byte 2 holds
  // the command.
  std::array<unsigned char, 65> out{};
  out[1] = 0x21;
  out[2] = ctcmd::GetVersion;
  // The count returned includes the report-ID byte, so all 65 bytes are reported as written.
  EXPECT_EQ(Api.write(dev, out.data(), out.size()), 65);
  std::array<unsigned char, 65> in{};
  // With a timeout of 0 the queued reply comes back as 64 bytes, starting with its first data
  // byte.
  EXPECT_EQ(Api.read_timeout(dev, in.data(), in.size(), 0), 64);
  EXPECT_EQ(in[0], 0x01) << "no report-ID byte in front";
  EXPECT_EQ(in[1], 0x21);
  EXPECT_EQ(in[2], 11);
  // Each command queued exactly one reply, so a second read finds nothing and returns 0 without
  // waiting.
  EXPECT_EQ(Api.read_timeout(dev, in.data(), in.size(), 0), 0);
  Api.close(dev);
}

TEST_F(SimHidApiTest, ReadHonoursNonblocking) {
  hid_device* dev = Api.open_path(CtPath.c_str());
  ASSERT_NE(dev, nullptr);
  ASSERT_EQ(Api.set_nonblocking(dev, 1), 0);
  std::array<unsigned char, 64> in{};
  // In nonblocking mode an empty queue gives 0 instead of waiting.
  EXPECT_EQ(Api.read(dev, in.data(), in.size()), 0);
  std::array<unsigned char, 65> out{};
  out[1] = 5;
  out[2] = ctcmd::PowerOff;
  ASSERT_EQ(Api.write(dev, out.data(), out.size()), 65);
  ASSERT_EQ(Api.set_nonblocking(dev, 0), 0);
  EXPECT_EQ(Api.read(dev, in.data(), in.size()), 64);  // queued already, so a blocking read returns
  EXPECT_EQ(in[0], 0x0E);
  // Bytes 3 and 4 form a big-endian 16-bit value.
  EXPECT_EQ((in[3] << 8) | in[4], 0x0301);
  Api.close(dev);
}

TEST_F(SimHidApiTest, ProductAndSerialStrings) {
  hid_device* dev = Api.open_path(CtPath.c_str());
  ASSERT_NE(dev, nullptr);
  wchar_t text[64];
  ASSERT_EQ(Api.get_product_string(dev, text, 64), 0);
  EXPECT_EQ(std::wstring(text), L"Virelo CT210");
  // A buffer of 7 wide characters holds 6 characters plus the terminator, so "Virelo CT210" is cut
  // to "Virelo".
  ASSERT_EQ(Api.get_product_string(dev, text, 7), 0);
  EXPECT_EQ(std::wstring(text), L"Virelo") << "cut to the buffer, terminator included";
  ASSERT_EQ(Api.get_serial_number_string(dev, text, 64), 0);
  EXPECT_EQ(std::wstring(text).substr(0, 3), L"SIM");
  Api.close(dev);
}

TEST_F(SimHidApiTest, OpenFailsForAnUnpluggedDevice) {
  TSimBus::Instance().Unplug(Ct);
  EXPECT_EQ(Api.open_path(CtPath.c_str()), nullptr);
  // Without a handle, error() reports the failure of the last open.
  EXPECT_NE(std::wstring(Api.error(nullptr)), L"Success");
}

TEST_F(SimHidApiTest, UnplugFailsReadAndWrite) {
  hid_device* dev = Api.open_path(CtPath.c_str());
  ASSERT_NE(dev, nullptr);
  TSimBus::Instance().Unplug(Ct);
  std::array<unsigned char, 65> buffer{};
  // A timeout of -1 would wait indefinitely, but the unplugged device makes the read fail at once
  // with -1.
  EXPECT_EQ(Api.read_timeout(dev, buffer.data(), 64, -1), -1);
  EXPECT_EQ(Api.write(dev, buffer.data(), buffer.size()), -1);
  EXPECT_NE(std::wstring(Api.error(dev)), L"Success");
  Api.close(dev);
}

TEST_F(SimHidApiTest, OpenByIdsAndSerial) {
  const std::wstring serial = L"SIM" + std::wstring(4 - std::to_string(Ct).size(), L'0') + std::to_wstring(Ct);
  hid_device* dev = simhid::Open(kSimCtVendorID, kSimCtProductID, serial.c_str());
  ASSERT_NE(dev, nullptr);
  wchar_t text[16];
  ASSERT_EQ(simhid::GetManufacturerString(dev, text, 16), 0);
  EXPECT_EQ(std::wstring(text), L"Virelo");
  // The bus counts open handles per device, and closing this one brings the count back to 0.
  EXPECT_EQ(TSimBus::Instance().OpenHandles(Ct), 1);
  Api.close(dev);
  EXPECT_EQ(TSimBus::Instance().OpenHandles(Ct), 0);
  // A serial that no plugged CT has makes the open fail.
  EXPECT_EQ(simhid::Open(kSimCtVendorID, kSimCtProductID, L"nope"), nullptr);
}

}  // namespace
