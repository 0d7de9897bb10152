/*
 * Computes the report lengths a HID report descriptor declares, and finds a hidraw node's
 * descriptor and kernel device name through sysfs. ParseReportLengths walks the descriptor item by
 * item, keeping the current global Report Size, Report Count and Report ID, with a small Push/Pop
 * stack. Each Input or Output item adds its bits to that report ID's total, and the longest total
 * is rounded up to bytes. The descriptor is read from sysfs first, and through the node's ioctls
 * only when that yields nothing.
 */
#include "link/HidReportDescriptor.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Item prefixes (tag and type; the size bits masked off).
constexpr uint8_t kLongItem = 0xFE;
// These are compared against prefix & 0xFC, so an item matches whatever its size bits say.
constexpr uint8_t kInput = 0x80, kOutput = 0x90;
constexpr uint8_t kReportSize = 0x74, kReportID = 0x84, kReportCount = 0x94, kPush = 0xA4, kPop = 0xB4;
// A Push beyond this depth is ignored, and so is a Pop on an empty stack.
constexpr int kGlobalStackDepth = 8;

struct TGlobals {
  uint32_t ReportSize = 0;
  uint32_t ReportCount = 0;
  uint8_t ReportID = 0;
};

// Item data is little-endian: the bytes 0x08 0x01 give 0x0108, which is 264. Size 0 gives 0.
uint32_t ItemData(const uint8_t* Data, int Size) {
  uint32_t value = 0;
  for (int i = Size - 1; i >= 0; --i) value = value << 8 | Data[i];
  return value;
}

// Accepts only "/dev/hidraw…" with no further slash. "/dev/hidraw3" gives "hidraw3"; a bare
// "/dev/hidraw" gives empty.
std::string HidrawName(const std::string& Path) {
  constexpr const char* kPrefix = "/dev/";
  if (Path.rfind(kPrefix, 0) != 0) return {};
  std::string name = Path.substr(std::strlen(kPrefix));
  if (name.rfind("hidraw", 0) != 0 || name.size() == 6 || name.find('/') != std::string::npos) return {};
  return name;
}

}  // namespace

THidReportLengths ParseReportLengths(const uint8_t* Descriptor, size_t Size) {
  THidReportLengths out;
  if (!Descriptor) return out;
  std::array<uint64_t, 256> inputBits{}, outputBits{};
  std::array<TGlobals, kGlobalStackDepth> stack{};
  int depth = 0;
  TGlobals g;
  bool any = false;
  size_t pos = 0;
  while (pos < Size) {
    const uint8_t prefix = Descriptor[pos];
    if (prefix == kLongItem) {
      // A long item is skipped as prefix, size byte, tag byte and that many data bytes. A jump
      // past Size ends the loop.
      if (pos + 1 >= Size) return out;
      pos += 3 + Descriptor[pos + 1];
      continue;
    }
    // Size bits 0, 1, 2 and 3 mean 0, 1, 2 and 4 data bytes.
    const int dataSize = (prefix & 3) == 3 ? 4 : prefix & 3;
    if (pos + 1 + dataSize > Size) return out;  // cut short
    const uint32_t data = ItemData(Descriptor + pos + 1, dataSize);
    switch (prefix & 0xFC) {
      case kReportSize: g.ReportSize = data; break;
      case kReportCount: g.ReportCount = data; break;
      case kReportID:
        // Truncated to 8 bits, the ID always indexes the 256-entry totals.
        g.ReportID = static_cast<uint8_t>(data);
        out.Numbered = true;
        break;
      case kPush:
        if (depth < kGlobalStackDepth) stack[depth++] = g;
        break;
      case kPop:
        if (depth > 0) g = stack[--depth];
        break;
      case kInput:
        // Report Size 8 and Report Count 64 under ID 1 add 512 bits. The product is taken in 64
        // bits, so 32-bit values cannot overflow.
        inputBits[g.ReportID] += static_cast<uint64_t>(g.ReportSize) * g.ReportCount;
        any = true;
        break;
      case kOutput:
        outputBits[g.ReportID] += static_cast<uint64_t>(g.ReportSize) * g.ReportCount;
        any = true;
        break;
      default: break;
    }
    pos += 1 + dataSize;
  }
  const auto longest = [](const std::array<uint64_t, 256>& Bits) {
    const uint64_t bits = *std::max_element(Bits.begin(), Bits.end());
    // Rounds up to whole bytes and caps at 1 MiB: 257 bits give 33 bytes.
    return static_cast<int>(std::min<uint64_t>((bits + 7) / 8, 1 << 20));
  };
  out.Input = longest(inputBits);
  out.Output = longest(outputBits);
  // A descriptor cut short returns earlier with Valid still false, though Numbered may already be
  // set.
  out.Valid = any;
  return out;
}

int ReadHidrawReportDescriptor(const std::string& Path, const std::string& SysfsRoot, uint8_t* Buffer, size_t Length) {
  const std::string name = HidrawName(Path);
  if (name.empty() || !Buffer) return -1;
  int fd = open((SysfsRoot + "/" + name + "/device/report_descriptor").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    size_t total = 0;
    ssize_t n;
    while (total < Length && (n = read(fd, Buffer + total, Length - total)) > 0) total += static_cast<size_t>(n);
    close(fd);
    // An empty or unreadable sysfs file falls through to the ioctl path.
    if (total > 0) return static_cast<int>(total);
  }
  fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  int size = 0;
  hidraw_report_descriptor desc{};
  int result = -1;
  if (ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0) {
    // The request is clamped to what hidraw_report_descriptor can hold, and the copy below to
    // Length.
    desc.size = static_cast<uint32_t>(std::min<int>(size, HID_MAX_DESCRIPTOR_SIZE));
    if (ioctl(fd, HIDIOCGRDESC, &desc) == 0) {
      result = static_cast<int>(std::min<size_t>(desc.size, Length));
      std::memcpy(Buffer, desc.value, static_cast<size_t>(result));
    }
  }
  close(fd);
  return result;
}

std::string HidrawDeviceInstance(const std::string& Path, const std::string& SysfsRoot) {
  const std::string name = HidrawName(Path);
  if (name.empty()) return {};
  char target[512];
  // readlink writes no terminator, so one byte is kept free for it.
  const ssize_t n = readlink((SysfsRoot + "/" + name + "/device").c_str(), target, sizeof target - 1);
  if (n <= 0) return {};
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  // Keeps the last path component of the link target, or the whole target when it has no slash.
  return slash ? slash + 1 : target;
}
