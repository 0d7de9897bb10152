#pragma once
// The data bytes of an Intel HEX file by their 16-bit address, read independently of the program's
// own code; every record's checksum is checked on the way.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace hextest {

inline std::map<uint16_t, uint8_t> ReadHex(const std::filesystem::path& File) {
  std::map<uint16_t, uint8_t> Bytes;
  std::ifstream In(File);
  for (std::string Line; std::getline(In, Line);) {
    if (Line.empty() || Line[0] != ':') continue;
    const auto Byte = [&](size_t i) { return static_cast<uint8_t>(std::stoi(Line.substr(1 + 2 * i, 2), nullptr, 16)); };
    const int Count = Byte(0), Type = Byte(3);
    const uint16_t Address = static_cast<uint16_t>(Byte(1) << 8 | Byte(2));
    uint8_t Sum = 0;
    for (int i = 0; i < Count + 5; ++i) Sum = static_cast<uint8_t>(Sum + Byte(i));
    EXPECT_EQ(Sum, 0) << "checksum of " << Line;
    if (Type == 0)
      for (int i = 0; i < Count; ++i) Bytes[static_cast<uint16_t>(Address + i)] = Byte(4 + i);
  }
  return Bytes;
}

}  // namespace hextest
