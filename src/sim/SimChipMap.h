#pragma once
// Where the simulated chip keeps what it reports and what it is told: the named registers of
// the memory map, resolved once, and the settings bytes the chip acts on, each as a place in
// one of those registers.

#include <array>
#include <cstdint>
#include <string_view>

#include "sim/SimRegisterLayout.h"

enum class TSimRegister : uint8_t {
  // Identification.
  ProductNumber, Bootloader,
  // Live data.
  MaxTouchLocation, ProxStatusStart, TouchStatusStart, SnapStatusStart, CountStart, ReferenceStart, DeltaStart,
  LP_ProxStatus, LPIntegratedCount, LPLTAStart,
  // The settings image.
  SystemControl0, ConfigSettings0, SnapThreshold, ProxDebounce, LPATIC, SuspectDecrThreshold, ActiveModeReportRate,
  FilterSettings0, XYConfig0, HardwareSettings0, GestureParameterStart, ActiveChannelStart, SnapEnabledChannelStart,
  ATIC, ATICAdjustStart, ATICompensationStart, TTAdjustStart, LPATICompensationStart, TotalRxs,
  CustomerSettingsVersion,
};
inline constexpr int kSimRegisterCount = 32;

struct TSimRegisterInfo {
  std::string_view Name;  // the name in the memory map
  uint16_t Size;          // bytes the chip owns from its address on
};
const TSimRegisterInfo& SimRegisterInfo(TSimRegister Register);

// Settings bytes the chip reads (multi-byte values high byte first).
enum class TSimSetting : uint8_t {
  SystemControl0,        // mode bits 2-0, reseed bit 3, redo ATI bit 5, acknowledge reset bit 7
  SystemControl1,        // suspend bit 0, software reset bit 1
  ConfigSettings0,       // manual control bit 7
  SnapThreshold,         // delta, 16 bits
  ProxThreshold,         // delta
  AlpProxThreshold,      // delta of the ALP count against its LTA
  TouchSetThreshold,     // x reference / 256
  TouchClearThreshold,   // x reference / 256
  TrackpadAtiTarget,     // counts, 16 bits
  AlpAtiTarget,          // counts, 16 bits
  ActiveReportRate,      // ms per cycle, 16 bits; the four modes after it likewise
  IdleTouchReportRate,
  IdleReportRate,
  LP1ReportRate,
  LP2ReportRate,
  ActiveTimeout,         // s
  IdleTimeout,           // s
  LP1Timeout,            // x 20 s, 255 = never
  XYFlags,               // flip X bit 0, flip Y bit 1, switch XY bit 2
  MaxMultiTouches,       // 0..5
  XResolution,           // 16 bits
  YResolution,           // 16 bits
  HoldScrollTime,        // ms, 16 bits (Vandor)
  SingleFingerGestures,  // enable bits, the layout of the single-finger event byte
  MultiFingerGestures,   // enable bits, the layout of the multi-finger event byte
  TapTime,               // ms, 16 bits
  HoldTime,              // ms, 16 bits
  HoldScrollDirections,  // direction bits 2-5 (Vandor)
  RxCount,               // 1..10
  TxCount,               // 1..15
  AlpChannel,            // ALP channel enabled bit 4
  AlpRxSelect,           // bit r: Rx r belongs to the ALP channel, 16 bits
  SettingsVersionMajor,
  SettingsVersionMinor,
};
inline constexpr int kSimSettingCount = 34;

struct TSimSettingPlace {
  TSimRegister Register;
  uint8_t Offset;  // from the register's address
  uint8_t Width;   // 1 or 2 bytes
};
const TSimSettingPlace& SimSettingPlace(TSimSetting Setting);

class TSimChipMap {
public:
  // Resolves every register; false when the layout lacks one.
  bool Resolve(const TSimRegisterLayout& Layout);

  uint16_t operator[](TSimRegister Register) const { return FAddresses[static_cast<size_t>(Register)]; }
  uint16_t At(TSimSetting Setting) const;

private:
  std::array<uint16_t, kSimRegisterCount> FAddresses{};
};
