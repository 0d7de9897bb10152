#pragma once
// The simulated trackpad controller behind a simulated CT: the identification block, the
// bootloader byte, the 676-byte settings image from SystemControl0 on with the defaults of the
// shipped firmware images, and live data recomputed every stream cycle (TSimTrackpadModel).
//
// Registers follow the memory-map file. Besides them:
// - 0xEEEE: any write to it, and the one-byte read of it that ends every stream cycle, closes
//   the communication window. The chip carries out the command bits written to the system
//   control bytes when the window closes: software reset (byte 1 bit 1), acknowledge reset
//   (byte 0 bit 7), reseed (bit 3), redo ATI (bit 5); it then clears them.
// - 0xF100: writing two bytes sets the indirect pointer (high byte first); further bytes of the
//   same write go to the registers from the pointer on. 0xF102: a read returns the registers
//   from the pointer on.
// Writes to the identification block, the bootloader byte and the live-data blocks are
// ignored; the settings image and unnamed registers keep what is written.
//
// The chip answers nothing while its supply is off; power-on (and a software reset) bring back
// the power-on state: default settings, the reset flag set until acknowledged, the live data
// from the start of the seeded script.

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/SimChipConfig.h"
#include "sim/SimChipMap.h"
#include "sim/SimDut.h"
#include "sim/SimTrackpadModel.h"

inline constexpr uint16_t kSimCloseRegister = 0xEEEE;
inline constexpr uint16_t kSimIndirectPointer = 0xF100;
inline constexpr uint16_t kSimIndirectData = 0xF102;
inline constexpr int kSimSettingsImageLength = 676;
inline constexpr uint8_t kSimCompensationMax = 255;  // a channel's ATI compensation byte

// The storage is the register DUT's: a plain register file where the chip has nothing of its own.
class TSimTrackpad : public TSimRegisterDut {
public:
  // Reads the configured memory map; null when it cannot be read or lacks a register the chip needs.
  static std::unique_ptr<TSimTrackpad> Create(const TSimChipConfig& Config);
  // Starts powered, in the power-on state.
  TSimTrackpad(const TSimChipConfig& Config, const TSimChipMap& Map);

  bool Read(uint16_t Address, size_t Count, uint8_t* Out) override;
  bool Write(uint16_t Address, const uint8_t* Data, size_t Count) override;
  void OnStreamCycle() override;
  void OnPowerChanged(bool On) override;
  // The Active-mode report rate in Hz.
  int ReportRateHz() const override;

  const TSimChipMap& Map() const { return FMap; }
  // Stream cycles since power-on, and windows closed.
  uint64_t Cycles() const { return FModel.Cycles(); }
  uint64_t WindowCloses() const { return FWindowCloses; }
  uint16_t IndirectPointer() const { return FIndirectPointer; }
  bool Powered() const { return FPowered; }

  // The default settings image of this chip (what a read after power-on gives).
  std::vector<uint8_t> DefaultSettingsImage() const;

  // Controls for tests and demonstrations.
  void SetTouching(bool Touching) { FModel.SetTouching(Touching); }
  // Kept over power-on and resets.
  void SetTouchMode(TSimTouchMode Mode) {
    FConfig.TouchMode = Mode;
    FModel.SetTouchMode(Mode);
  }
  void RestartSweep() { FModel.RestartSweep(); }
  // The module's faults and noise from the next power-on (or software reset) on.
  void SetFaults(const TSimFaults& Faults) { FConfig.Faults = Faults; }
  void SetThresholdScale(TSimThresholdScale Scale) { FConfig.ThresholdScale = Scale; }
  // The counts' noise per channel as a peak-to-peak amplitude (TSimTrackpadModel::SetNoise).
  void SetNoise(const std::array<int, kSimChannels>& PeakToPeak) { FModel.SetNoise(PeakToPeak); }
  void ClearNoise() { FModel.ClearNoise(); }
  // An unexpected reset: the power-on state, with the supply left on.
  void RequestReset() { PowerOnReset(); }
  void RequestFlag(TSimStatusFlag Flag, int Cycles) { FModel.RequestFlag(Flag, Cycles); }

private:
  void PowerOnReset();
  void WriteIdentification();
  void WriteDefaultSettings();
  void CloseWindow();
  void Store(uint16_t Address, const uint8_t* Data, size_t Count);
  bool ReadOnly(uint16_t Address) const;
  TSimChipSettings ReadSettings() const;
  void PublishLive();

  int Setting(TSimSetting Setting) const;
  uint8_t& At(TSimRegister Register, int Offset = 0) {
    return (*this)[static_cast<uint16_t>(FMap[Register] + Offset)];
  }
  void PutWord(uint16_t Address, uint16_t Value);

  TSimChipConfig FConfig;
  TSimChipMap FMap;
  TSimTrackpadModel FModel;
  bool FPowered = true;
  uint16_t FIndirectPointer = 0;
  uint64_t FWindowCloses = 0;
  struct TRange {
    uint16_t Start;
    uint16_t Length;
  };
  std::vector<TRange> FReadOnly;
};
