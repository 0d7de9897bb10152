/*
 * Keeps the register DUT's 64 KiB in a zero-filled vector; Read and Write copy byte by byte,
 * wrapping addresses through a 16-bit cast, and always succeed.
 */
#include "sim/SimDut.h"

TSimRegisterDut::TSimRegisterDut() : FRegisters(kSize, 0) {}

bool TSimRegisterDut::Read(uint16_t Address, size_t Count, uint8_t* Out) {
  for (size_t i = 0; i < Count; ++i) Out[i] = FRegisters[static_cast<uint16_t>(Address + i)];
  return true;
}

bool TSimRegisterDut::Write(uint16_t Address, const uint8_t* Data, size_t Count) {
  for (size_t i = 0; i < Count; ++i) FRegisters[static_cast<uint16_t>(Address + i)] = Data[i];
  return true;
}
