/*
 * Wraps the session's CT link with the checks and result handling that register accesses share.
 * Each CT call stores its code in ComRes, and HandleRes turns a nonzero code into an error item in
 * the session's message list. WriteRegisters and WriteLongBuffer only store the code, so their
 * callers decide whether to report it. StopStreaming and RestartStreaming bracket a transfer only
 * while the session is Running. EndCommsWindow writes the close frame and, when the controller
 * refuses it, switches the CT to event mode and writes it once more.
 */
#include "session/RegisterAccess.h"

#include <algorithm>
#include <array>
#include <string>

#include "session/Session.h"

namespace {

constexpr const char* kPowerOffText = "Device power is off!";
constexpr const char* kReplayText = "A recording is being replayed: nothing is sent to the chip.";

// The register whose write closes the controller's communication window, and the data written.
constexpr uint16_t kCloseWindowRegister = 0xEEEE;
constexpr std::array<uint8_t, 2> kCloseWindowData{0x00, 0x01};

// Event mode: the CT polls the DUT; the parameters belong to the CT firmware and are sent unchanged.
constexpr uint16_t kEventModeParam2 = 60;
constexpr uint16_t kEventModeParam3 = 1000;
constexpr uint16_t kEventModeParam4 = 10;

constexpr int kRegisterAddressBytes = 2;
// The CT's answer to a stop when its stream is not running.
constexpr uint16_t kResNotStreaming = 0x0D01;

uint8_t High(uint16_t Value) { return static_cast<uint8_t>(Value >> 8); }
uint8_t Low(uint16_t Value) { return static_cast<uint8_t>(Value & 0xFF); }

}  // namespace

bool TRegisterAccess::CommsChecks() {
  // Replay is checked before power, so a replaying session refuses every access with the replay
  // message.
  if (FSession.Replaying()) {
    FSession.MessageBox.VrlAddItem(kReplayText, TVrlItemType::aError);
    return false;
  }
  if (FSession.PowerOn()) return true;
  FSession.MessageBox.VrlAddItem(kPowerOffText, TVrlItemType::aError);
  return false;
}

bool TRegisterAccess::HandleRes() {
  // While a long read is collecting, every result passes unreported.
  if (ComRes == 0 || FSession.Transfer.Reading()) return true;
  FSession.MessageBox.VrlAddItem(ErrorCodeToText(ComRes), TVrlItemType::aError);
  return false;
}

bool TRegisterAccess::StopStreaming() {
  // Only a Running stream is stopped; when paused or idle there is nothing to stop and the call
  // succeeds.
  if (FSession.State() != TSessionState::Running) return true;
  FSession.Host().StreamPaused();
  ComRes = FSession.KTP640Device1.StopStreaming();
  // A CT that is not streaming has what the stop asks for: a stop that timed out on this side may
  // well have reached it (the next access must not fail for that).
  if (ComRes == kResNotStreaming) ComRes = 0;
  return HandleRes();
}

bool TRegisterAccess::RestartStreaming() {
  if (FSession.State() != TSessionState::Running) return true;
  // Settling restarts before the stream starts, so the first frames after the restart are dropped.
  FSession.Settling.Restart();
  if (!StartStream()) return false;
  FSession.Host().StreamRestarted();
  return true;
}

bool TRegisterAccess::StartStream() {
  const TStreamLayout& Stream = FSession.Settings().StreamLayout();
  // The second length is kStreamEntryLength bytes per address change, so three changes give 3 *
  // kStreamEntryLength; both values are cut to 16 bits.
  ComRes = FSession.VireloHidTool1.SetLongStreamingLength(
      static_cast<uint16_t>(Stream.FStreamLength), static_cast<uint16_t>(kStreamEntryLength * Stream.NoOfAdrChanges));
  // The stream is not started when its lengths were refused.
  if (!HandleRes()) return false;
  ComRes = FSession.VireloHidTool1.StartLongStreaming(Stream.FStreamBytes);
  return HandleRes();
}

uint16_t TRegisterAccess::WriteRegisters(uint16_t Address, std::span<const uint8_t> Data) {
  // Address 0x1234 with two data bytes gives the four-byte frame 0x12, 0x34, data[0], data[1].
  FTransferBuffer[0] = High(Address);
  FTransferBuffer[1] = Low(Address);
  std::copy(Data.begin(), Data.end(), FTransferBuffer.begin() + kRegisterAddressBytes);
  ComRes = FSession.VireloHidTool1.CommsWrite(static_cast<uint16_t>(kRegisterAddressBytes + Data.size()),
                                              FTransferBuffer);
  return ComRes;
}

uint16_t TRegisterAccess::WriteLongBuffer(uint16_t Address, uint16_t Count) {
  // The data must already be in TransferBuffer; the address is sent as kRegisterAddressBytes
  // bytes.
  ComRes = FSession.VireloHidTool1.WriteLongBuffer(kRegisterAddressBytes, Address, FTransferBuffer, Count);
  return ComRes;
}

bool TRegisterAccess::ReadRegisters(uint16_t Address, uint8_t Count, bool Report) {
  ComRes = FSession.VireloHidTool1.I2CRead(Address, Count, FReadBuffer);
  return Report ? HandleRes() : ComRes == 0;
}

bool TRegisterAccess::EndCommsWindow() {
  // During a settings load nothing is written and the call succeeds.
  if (FSession.Transfer.Loading()) return true;
  if (!CommsChecks()) return false;
  if (WriteRegisters(kCloseWindowRegister, kCloseWindowData) == 0) return true;
  // The controller did not take the close frame: talk to it in event mode from now on.
  if (!SwitchToEventMode()) return true;
  // The second close's result is reported and decides the return value.
  WriteRegisters(kCloseWindowRegister, kCloseWindowData);
  HandleRes();
  return ComRes == 0;
}

bool TRegisterAccess::SwitchToEventMode() {
  TVireloHidTool& Tool = FSession.VireloHidTool1;
  // Each step stores and reports its result; the || chain skips the steps after the first failure.
  const auto Step = [this](uint16_t Result) {
    ComRes = Result;
    return HandleRes();
  };
  if (!Step(Tool.SetupComms(TCommsType::ctI2CPolling, TCommsSpeed::csFast)) ||
      !Step(Tool.EventMode(1, kEventModeParam2, kEventModeParam3, kEventModeParam4)) ||
      !Step(Tool.WaitForRdy(false))) {
    FSession.ShutDownSession();
    return false;
  }
  // Set only when all three steps succeeded.
  FEventMode = true;
  return true;
}

void TRegisterAccess::LeaveEventMode() {
  TVireloHidTool& Tool = FSession.VireloHidTool1;
  // Every step runs and reports even after an earlier one failed, and FEventMode is cleared either
  // way.
  ComRes = Tool.EventMode(false);
  HandleRes();
  ComRes = Tool.SetupComms(TCommsType::ctI2C, TCommsSpeed::csFast);
  HandleRes();
  ComRes = Tool.WaitForRdy(false);
  HandleRes();
  FEventMode = false;
}

bool TRegisterAccess::RegisterKnown(std::string_view FieldName) {
  if (RegisterAddress(FSession.Addresses, FieldName) != kAddressNotFound) return true;
  FSession.MessageBox.VrlAddItem("Register " + std::string(FieldName) + " is not in the memory map",
                                 TVrlItemType::aError);
  return false;
}

void TRegisterAccess::UpdateI2CSetup() {
  const TKTP640Device& Device = FSession.KTP640Device1;
  // Registers always use 16-bit addresses, matching the two address bytes of each frame; ComRes is
  // stored but not reported.
  ComRes = FSession.VireloHidTool1.ConfigI2C(Device.I2CType(), Device.I2CPullUpResistors(), Device.I2CAddressValue(),
                                             Device.I2CReadyPin(), Device.I2CStopCommand(), Device.I2CPolling(),
                                             TI2CAddressSize::as16Bit);
}
