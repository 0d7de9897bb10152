#pragma once
// Report descriptors and a stand-in for sysfs's hidraw class directory, for tests of the HID
// layer's report lengths and device identity.

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hidtest {

// A vendor-defined collection with one input report of In bytes and one output report of Out
// bytes (8-bit fields), numbered with ReportID when it is not negative.
inline std::vector<uint8_t> VendorDescriptor(int In, int Out, int ReportID = -1) {
  std::vector<uint8_t> d{0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};
  if (ReportID >= 0) d.insert(d.end(), {0x85, static_cast<uint8_t>(ReportID)});
  const auto count = [&d](int N) {
    d.insert(d.end(), {0x96, static_cast<uint8_t>(N), static_cast<uint8_t>(N >> 8), 0x09, 0x01});
  };
  count(In);
  d.insert(d.end(), {0x81, 0x02});
  count(Out);
  d.insert(d.end(), {0x91, 0x02, 0xC0});
  return d;
}

class TFakeSysfs {
public:
  TFakeSysfs() {
    std::string dir = (std::filesystem::temp_directory_path() / "ktp-sysfs-XXXXXX").string();
    Root = mkdtemp(dir.data()) ? dir : std::string();
  }
  ~TFakeSysfs() {
    std::error_code ec;
    std::filesystem::remove_all(Root, ec);
  }
  TFakeSysfs(const TFakeSysfs&) = delete;
  TFakeSysfs& operator=(const TFakeSysfs&) = delete;

  // Node's device link points at the HID device Instance, whose report descriptor is Descriptor.
  void Node(const std::string& Node, const std::string& Instance, const std::vector<uint8_t>& Descriptor) {
    namespace fs = std::filesystem;
    const fs::path device = fs::path(Root) / "devices" / Instance;
    fs::create_directories(device);
    std::ofstream(device / "report_descriptor", std::ios::binary)
        .write(reinterpret_cast<const char*>(Descriptor.data()), static_cast<std::streamsize>(Descriptor.size()));
    fs::create_directories(fs::path(Root) / Node);
    fs::remove(fs::path(Root) / Node / "device");
    fs::create_directory_symlink(device, fs::path(Root) / Node / "device");
  }

  std::string Root;
};

}  // namespace hidtest
