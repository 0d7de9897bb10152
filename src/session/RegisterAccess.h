#pragma once
// The rules every register access of the session follows: the power check, result reporting,
// pausing and restarting the stream around a transfer, closing the controller's communication
// window (with the fall-back to event mode), and the register frames themselves.

#include <cstdint>
#include <span>
#include <string_view>

#include "common/Virelo.h"

class TSession;

class TRegisterAccess {
public:
  explicit TRegisterAccess(TSession& Session) : FSession(Session) {}
  TRegisterAccess(const TRegisterAccess&) = delete;
  TRegisterAccess& operator=(const TRegisterAccess&) = delete;

  uint16_t ComRes = 0;  // result code of the last CT operation

  // False, with an error item, when the DUT is not powered.
  bool CommsChecks();
  // True when ComRes is 0 (or a long read runs); otherwise its message becomes an error item.
  bool HandleRes();
  // The stream paused for a transfer (not while paused by the user or not streaming).
  bool StopStreaming();
  // The stream definition sent again and the stream restarted; the first frames are dropped.
  bool RestartStreaming();
  // The current stream definition to the CT and the stream started, without settling.
  bool StartStream();
  // Closes the controller's communication window; a refused close switches to event mode.
  bool EndCommsWindow();
  // Event (polling) mode of the CT; a failing step shuts the session down (false).
  bool SwitchToEventMode();
  void LeaveEventMode();
  bool EventMode() const { return FEventMode; }
  // The link is back in its normal mode without a word to the CT (it is gone or powered off).
  void ForgetEventMode() { FEventMode = false; }

  // False, with an error item naming the register, when FieldName ("adr_Bootloader") has no address
  // in the memory map; nothing may then be sent to it.
  bool RegisterKnown(std::string_view FieldName);
  // One register frame in one CommsWrite: Address high, low, then Data. ComRes := the CT's result,
  // which is returned and not reported.
  uint16_t WriteRegisters(uint16_t Address, std::span<const uint8_t> Data);
  // Count registers from Address into ReadBuffer; a failure is reported unless Report is false.
  bool ReadRegisters(uint16_t Address, uint8_t Count, bool Report = true);
  // Count bytes from TransferBuffer written through the CT's long buffer at Address.
  uint16_t WriteLongBuffer(uint16_t Address, uint16_t Count);
  // The CT's I2C set-up from the device component's settings.
  void UpdateI2CSetup();

  const TVrlByteArray& ReadBuffer() const { return FReadBuffer; }
  TVrlByteArray& TransferBuffer() { return FTransferBuffer; }

private:
  TSession& FSession;
  bool FEventMode = false;
  TVrlByteArray FTransferBuffer{};  // register frames to write
  TVrlByteArray FReadBuffer{};      // register data read
};
