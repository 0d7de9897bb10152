#pragma once
// The device under test behind a simulated CT, as the CT sees it over I2C: a 16-bit register
// space read and written in blocks, a cycle of its own for every stream frame, and its supply.

#include <cstddef>
#include <cstdint>
#include <vector>

class TSimDut {
public:
  virtual ~TSimDut() = default;

  // Reads Count bytes from register Address on into Out; addresses wrap from 0xFFFF to 0.
  // False when the DUT does not answer (the CT then reports "device not ready").
  virtual bool Read(uint16_t Address, size_t Count, uint8_t* Out) = 0;
  // Writes Count bytes from register Address on, wrapping like Read. False when not answered.
  virtual bool Write(uint16_t Address, const uint8_t* Data, size_t Count) = 0;
  // One cycle of the DUT, run by the CT before it reads the blocks of each stream frame.
  virtual void OnStreamCycle() = 0;
  // The CT switched the DUT's supply on or off.
  virtual void OnPowerChanged(bool On) {}
  // The rate in Hz at which the DUT reports, which the CT then streams at; 0: no rate of its own.
  virtual int ReportRateHz() const { return 0; }
};

// A DUT that is nothing but 64 KiB of registers: reads give back what was written (0 at first).
class TSimRegisterDut : public TSimDut {
public:
  static constexpr size_t kSize = 0x10000;

  TSimRegisterDut();
  bool Read(uint16_t Address, size_t Count, uint8_t* Out) override;
  bool Write(uint16_t Address, const uint8_t* Data, size_t Count) override;
  void OnStreamCycle() override {}

  // One register, for setting up and checking the DUT directly.
  uint8_t& operator[](uint16_t Address) { return FRegisters[Address]; }
  uint8_t operator[](uint16_t Address) const { return FRegisters[Address]; }

private:
  std::vector<uint8_t> FRegisters;
};
