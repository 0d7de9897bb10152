/*
 * Holds two constant tables indexed by enum value: each register's memory-map name and byte size,
 * and each setting's register, byte offset and width. Resolve looks every register name up in a
 * layout and caches the addresses in FAddresses; operator[] and At read that cache, so until
 * Resolve runs they give 0 for every register and each setting's bare offset.
 */
#include "sim/SimChipMap.h"

namespace {

using R = TSimRegister;

// Entries must stay in the order of TSimRegister, because SimRegisterInfo indexes this array by
// the enum's value; reordering the enum without this table would pair registers with the wrong
// names and sizes.
constexpr std::array<TSimRegisterInfo, kSimRegisterCount> kRegisters = {{
    {"ProductNumber", 6},
    {"Bootloader", 1},
    {"MaxTouchLocation", 11 + 7 * 5},
    {"ProxStatusStart", 30},
    {"TouchStatusStart", 30},
    {"SnapStatusStart", 30},
    {"CountStart", 300},
    {"ReferenceStart", 300},
    {"DeltaStart", 300},
    {"LP_ProxStatus", 2},
    {"LPIntegratedCount", 22},
    {"LPLTAStart", 2},
    {"SystemControl0", 2},
    {"ConfigSettings0", 2},
    {"SnapThreshold", 6},
    {"ProxDebounce", 2},
    {"LPATIC", 12},
    {"SuspectDecrThreshold", 1},
    {"ActiveModeReportRate", 17},
    {"FilterSettings0", 9},
    {"XYConfig0", 13},
    {"HardwareSettings0", 7},
    {"GestureParameterStart", 25},
    {"ActiveChannelStart", 30},
    {"SnapEnabledChannelStart", 30},
    {"ATIC", 1},
    {"ATICAdjustStart", 150},
    {"ATICompensationStart", 150},
    {"TTAdjustStart", 150},
    {"LPATICompensationStart", 10},
    {"TotalRxs", 34},
    {"CustomerSettingsVersion", 2},
}};

// Ordered as TSimSetting, which SimSettingPlace indexes by value; for example TouchSetThreshold is
// entry 6, byte 4 of SnapThreshold. Each offset plus width stays inside the register's size, e.g.
// AlpRxSelect covers bytes 28-29 of the 34 owned by TotalRxs.
constexpr std::array<TSimSettingPlace, kSimSettingCount> kSettings = {{
    {R::SystemControl0, 0, 1},
    {R::SystemControl0, 1, 1},
    {R::ConfigSettings0, 0, 1},
    {R::SnapThreshold, 0, 2},
    {R::SnapThreshold, 2, 1},
    {R::SnapThreshold, 3, 1},
    {R::SnapThreshold, 4, 1},
    {R::SnapThreshold, 5, 1},
    {R::LPATIC, 1, 2},
    {R::LPATIC, 3, 2},
    {R::ActiveModeReportRate, 0, 2},
    {R::ActiveModeReportRate, 2, 2},
    {R::ActiveModeReportRate, 4, 2},
    {R::ActiveModeReportRate, 6, 2},
    {R::ActiveModeReportRate, 8, 2},
    {R::ActiveModeReportRate, 10, 1},
    {R::ActiveModeReportRate, 12, 1},
    {R::ActiveModeReportRate, 13, 1},
    {R::XYConfig0, 0, 1},
    {R::XYConfig0, 1, 1},
    {R::XYConfig0, 5, 2},
    {R::XYConfig0, 7, 2},
    {R::XYConfig0, 10, 2},
    {R::GestureParameterStart, 0, 1},
    {R::GestureParameterStart, 1, 1},
    {R::GestureParameterStart, 2, 2},
    {R::GestureParameterStart, 6, 2},
    {R::GestureParameterStart, 24, 1},
    {R::TotalRxs, 0, 1},
    {R::TotalRxs, 1, 1},
    {R::TotalRxs, 27, 1},
    {R::TotalRxs, 28, 2},
    {R::CustomerSettingsVersion, 0, 1},
    {R::CustomerSettingsVersion, 1, 1},
}};

}  // namespace

const TSimRegisterInfo& SimRegisterInfo(TSimRegister Register) { return kRegisters[static_cast<size_t>(Register)]; }

const TSimSettingPlace& SimSettingPlace(TSimSetting Setting) { return kSettings[static_cast<size_t>(Setting)]; }

bool TSimChipMap::Resolve(const TSimRegisterLayout& Layout) {
  bool complete = true;
  for (size_t i = 0; i < kRegisters.size(); ++i) {
    FAddresses[i] = Layout.Address(kRegisters[i].Name);
    // The loop fills every address even after a miss, so unresolved registers hold kSimNoAddress
    // instead of a stale value, while the result still reports that one was missing.
    complete = complete && FAddresses[i] != kSimNoAddress;
  }
  return complete;
}

uint16_t TSimChipMap::At(TSimSetting Setting) const {
  const TSimSettingPlace& place = SimSettingPlace(Setting);
  // Example: a register resolved to 0x0200 and a setting at offset 5 gives 0x0205; the cast keeps
  // the sum in 16 bits, wrapping past 0xFFFF.
  return static_cast<uint16_t>((*this)[place.Register] + place.Offset);
}
