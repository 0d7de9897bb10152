#pragma once
// The register names of the memory-map file, as the simulated chip reads them.
//
// The file is the one the program ships ("Memory Map/memorymapFinal.csv"): a ";"-separated
// table whose header row is followed by one row per register byte from address 0 up; a
// carriage return ends a row and line feeds are ignored. Map column k is the cell after the
// (k + 1)-th ";" of a row; a name's address is the first row whose cell in the chosen column
// equals it. The chip reads the file itself, because the simulator also lives in the preloaded
// HID library, which carries no session code; a test checks that both readers agree on every
// named register of the shipped map.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

inline constexpr uint16_t kSimNoAddress = 0xFFFF;

class TSimRegisterLayout {
public:
  // Reads the file; false when it cannot be read.
  bool Load(const std::filesystem::path& FileName, int MapIndex = 0);
  void Parse(std::string_view Bytes, int MapIndex = 0);

  // The address of Name in the chosen column, or kSimNoAddress.
  uint16_t Address(std::string_view Name) const;

  // "Memory Map/memorymapFinal.csv" beside the running program.
  static std::filesystem::path ShippedMapFile();

private:
  std::unordered_map<std::string, uint16_t> FAddresses;
};
