#pragma once
// What a simulated trackpad controller is: its identification block, firmware version,
// bootloader, the seed of its live data and the register map it follows.

#include <cstdint>
#include <filesystem>

#include "sim/SimFaults.h"
#include "sim/SimTrackpadModel.h"

inline constexpr uint16_t kSimProductKTP810 = 40;
inline constexpr uint16_t kSimProductKTP820 = 52;
inline constexpr uint16_t kSimProductKTP830 = 58;
inline constexpr uint16_t kSimProjectStandard = 15;
inline constexpr uint16_t kSimProjectVandor = 17;  // KTP830 customer variants
inline constexpr uint16_t kSimProjectQuell = 18;

// The bootloader status byte.
inline constexpr uint8_t kSimBootloaderPresent = 0xA5;
inline constexpr uint8_t kSimBootloaderAbsent = 0xEE;

enum class TSimDevice { KTP810, KTP820, KTP830, Vandor, Quell };

struct TSimChipConfig {
  // The identification block: product and project number, firmware major and minor version.
  // Any pair may be given, also one the program does not support (58/16).
  uint16_t ProductNumber = kSimProductKTP810;
  uint16_t ProjectNumber = kSimProjectStandard;
  uint8_t MajorVersion = 2;
  uint8_t MinorVersion = 2;
  // Firmware with the older identification layout: byte 0 the product number alone, bytes 1-2
  // the project number (0 for the R100 generation), bytes 3-4 major and minor version.
  bool OldLayout = false;
  uint8_t Bootloader = kSimBootloaderPresent;
  // Seed of the live data: the same seed gives the same frames cycle by cycle after power-on.
  uint64_t Seed = 1;
  // The memory-map file ("" = "Memory Map/memorymapFinal.csv" beside the running program) and
  // the map column the chip's registers follow.
  std::filesystem::path MemoryMapFile;
  int MapIndex = 0;
  // The module's faults and noise (SimFaults.h).
  TSimFaults Faults;
  // The gesture script's fingers touch the pad; false: the module lies untouched, as on a test
  // fixture.
  bool Touching = true;
  // What the touching user does: the gesture script, or a sweep over every channel.
  TSimTouchMode TouchMode = TSimTouchMode::Script;
  // How the firmware turns its threshold bytes into deltas (SimTrackpadModel.h).
  TSimThresholdScale ThresholdScale = TSimThresholdScale::Reference;

  // A known device with the firmware version shipped for it (2.2; Vandor 0.2; Quell 0.1).
  static TSimChipConfig For(TSimDevice Device) {
    switch (Device) {
      case TSimDevice::Vandor: return For(Device, 0, 2);
      case TSimDevice::Quell: return For(Device, 0, 1);
      default: return For(Device, 2, 2);
    }
  }

  static TSimChipConfig For(TSimDevice Device, uint8_t Major, uint8_t Minor) {
    TSimChipConfig config;
    config.MajorVersion = Major;
    config.MinorVersion = Minor;
    switch (Device) {
      case TSimDevice::KTP810: config.ProductNumber = kSimProductKTP810; break;
      case TSimDevice::KTP820: config.ProductNumber = kSimProductKTP820; break;
      case TSimDevice::KTP830: config.ProductNumber = kSimProductKTP830; break;
      case TSimDevice::Vandor:
        config.ProductNumber = kSimProductKTP830;
        config.ProjectNumber = kSimProjectVandor;
        break;
      case TSimDevice::Quell:
        config.ProductNumber = kSimProductKTP830;
        config.ProjectNumber = kSimProjectQuell;
        break;
    }
    return config;
  }

  // The Vandor variant, whose gesture bytes and gesture settings have their own layout.
  bool VandorGestures() const { return ProductNumber == kSimProductKTP830 && ProjectNumber == kSimProjectVandor; }
};
