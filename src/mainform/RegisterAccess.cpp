// Register access of the session: the power check, result reporting, pausing and restarting the
// stream around a transfer, closing the controller's communication window (with the fall-back to
// event mode), the shut-down after an unrecoverable failure, the engineering page's manual
// memory-map access, the slave-address dialog and the Send Commands window.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/Virelo.h"
#include "chip/FrameDecoder.h"
#include "chip/StreamLayout.h"
#include "mainform/MainUnit.h"

namespace {

constexpr const char* kPowerOffText = "Device power is off!";
constexpr const char* kSlaveAddressChangedText = "Slave address changed : 0x";

// The register whose write closes the controller's communication window, and the data written.
constexpr uint16_t kCloseWindowRegister = 0xEEEE;
constexpr std::array<uint8_t, 2> kCloseWindowData{0x00, 0x01};
// Indirect access: the pointer register takes the target address, the data register reads from it.
constexpr uint16_t kIndirectPointerRegister = 0xF100;
constexpr uint16_t kIndirectDataRegister = 0xF102;

// Event mode: the CT polls the DUT; the parameters belong to the CT firmware and are sent unchanged.
constexpr uint16_t kEventModeParam2 = 60;
constexpr uint16_t kEventModeParam3 = 1000;
constexpr uint16_t kEventModeParam4 = 10;

// A register frame (2 address bytes and the data) that fits one CommsWrite report.
constexpr int kMaxShortFrame = 32;
constexpr int kRegisterAddressBytes = 2;

// Controls of the settings window's engineering page.
constexpr const char* kMMAddressEdit = "MMAddressEdit";
constexpr const char* kMMDataEdit = "MMDataEdit";
constexpr const char* kMMSizeReadSpin = "MMSizeReadSpin";
constexpr const char* kMMDisTypeRadio = "MMDisTypeRadio";
constexpr int kMMDisplayHex = 1;
constexpr char kDataSeparator = ',';

std::string Trimmed(const std::string& Text) {
  const auto First = Text.find_first_not_of(' ');
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

// Text read in the page's number base; empty when it is no number or above Max.
std::optional<int> ParseNumber(const std::string& Text, bool Hex, int Max) {
  const std::string Digits = Trimmed(Text);
  if (Digits.empty()) return std::nullopt;
  int Value = 0;
  if (Hex) {
    try {
      Value = HexToInt(Digits);
    } catch (const EConvertError&) {
      return std::nullopt;
    }
  } else {
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    if (Error != std::errc() || End != Digits.data() + Digits.size()) return std::nullopt;
  }
  if (Value < 0 || Value > Max) return std::nullopt;
  return Value;
}

std::optional<uint16_t> ParseAddress(const std::string& Text, bool Hex) {
  const auto Value = ParseNumber(Text, Hex, 0xFFFF);
  if (!Value) return std::nullopt;
  return static_cast<uint16_t>(*Value);
}

// The ","-separated data text as bytes; empty when any piece is not a byte.
std::optional<std::vector<uint8_t>> ParseBytes(const std::string& Text, bool Hex) {
  std::vector<uint8_t> Bytes;
  for (const std::string& Piece : SplitString(Text, kDataSeparator)) {
    const auto Value = ParseNumber(Piece, Hex, 0xFF);
    if (!Value) return std::nullopt;
    Bytes.push_back(static_cast<uint8_t>(*Value));
  }
  return Bytes;
}

std::string FormatBytes(const uint8_t* Bytes, int Count, bool Hex) {
  std::string Text;
  for (int i = 0; i < Count; ++i) {
    char Number[4];
    std::snprintf(Number, sizeof Number, Hex ? "%02X" : "%d", Bytes[i]);
    if (i > 0) Text += kDataSeparator;
    Text += Number;
  }
  return Text;
}

uint8_t High(uint16_t Value) { return static_cast<uint8_t>(Value >> 8); }
uint8_t Low(uint16_t Value) { return static_cast<uint8_t>(Value & 0xFF); }

}  // namespace

// Set up at construction: the update wait and the Send Commands window's close.
void TMainForm::InitRegisterAccess() {
  AutoUpdateTimer.setInterval(1000);
  AutoUpdateTimer.setSingleShot(false);
  QObject::connect(&AutoUpdateTimer, &QTimer::timeout, [this] { AutoUpdateTimerTimer(); });
  SendCommands.OnFormClose = [this] { VireloHidTool1.OnSendCommands = nullptr; };
}

// --- Transfer rules ---

bool TMainForm::CommsChecks() {
  if (FPowerOn) return true;
  MessageBox.VrlAddItem(kPowerOffText, TVrlItemType::aError);
  return false;
}

bool TMainForm::HandleRes() {
  if (ComRes == 0 || FLongRead) return true;
  MessageBox.VrlAddItem(ErrorCodeToText(ComRes), TVrlItemType::aError);
  return false;
}

bool TMainForm::StopStreaming() {
  if (!FIsStreaming || FIsPaused) return true;
  UpdateTimer.stop();
  ComRes = KTP640Device1.StopStreaming();
  return HandleRes();
}

bool TMainForm::RestartStreaming() {
  if (!FIsStreaming || FIsPaused) return true;
  FStreamingRestart = true;
  FStreamingRestartCount = kStreamingRestartCount;
  const TStreamLayout& Stream = SettingsForm.Stream;
  ComRes = VireloHidTool1.SetLongStreamingLength(static_cast<uint16_t>(Stream.FStreamLength),
                                                 static_cast<uint16_t>(kStreamEntryLength * Stream.NoOfAdrChanges));
  if (!HandleRes()) return false;
  ComRes = VireloHidTool1.StartLongStreaming(Stream.FStreamBytes);
  if (!HandleRes()) return false;
  if (FDoGestureDemo) UpdateTimer.start();
  return true;
}

uint16_t TMainForm::WriteRegisters(uint16_t Address, std::span<const uint8_t> Data) {
  FTransferBuffer[0] = High(Address);
  FTransferBuffer[1] = Low(Address);
  std::copy(Data.begin(), Data.end(), FTransferBuffer.begin() + kRegisterAddressBytes);
  ComRes = VireloHidTool1.CommsWrite(static_cast<uint16_t>(kRegisterAddressBytes + Data.size()), FTransferBuffer);
  return ComRes;
}

bool TMainForm::EndCommsWindow() {
  if (FLoadingSettings) return true;
  if (!CommsChecks()) return false;
  if (WriteRegisters(kCloseWindowRegister, kCloseWindowData) == 0) return true;
  // The controller did not take the close frame: talk to it in event mode from now on.
  if (!SwitchToEventMode()) return true;
  WriteRegisters(kCloseWindowRegister, kCloseWindowData);
  HandleRes();
  return ComRes == 0;
}

bool TMainForm::SwitchToEventMode() {
  const auto Step = [this](uint16_t Result) {
    ComRes = Result;
    return HandleRes();
  };
  if (!Step(VireloHidTool1.SetupComms(TCommsType::ctI2CPolling, TCommsSpeed::csFast)) ||
      !Step(VireloHidTool1.EventMode(1, kEventModeParam2, kEventModeParam3, kEventModeParam4)) ||
      !Step(VireloHidTool1.WaitForRdy(false))) {
    ShutDownSession();
    return false;
  }
  FEventMode = true;
  return true;
}

void TMainForm::LeaveEventMode() {
  ComRes = VireloHidTool1.EventMode(false);
  HandleRes();
  ComRes = VireloHidTool1.SetupComms(TCommsType::ctI2C, TCommsSpeed::csFast);
  HandleRes();
  ComRes = VireloHidTool1.WaitForRdy(false);
  HandleRes();
  FEventMode = false;
}

void TMainForm::ShutDownSession() {
  UpdateTimer.stop();
  KTP640Device1.StopStreaming();
  KTP640Device1.PowerOff();
  FIsStreaming = false;
  FCTSetup = false;
  FPowerOn = false;
  FIsPaused = false;
  FEventMode = false;
  FLongRead = false;
  FExportNonVol = false;
  FExportNonVolHex = false;
  DoSaveSettings = false;
  FCombineHex = false;
  SettingsForm.Controls.SetEnabled("VoltageCombo", true);
  SettingsForm.Controls.SetEnabled("LoadSettingsButton", false);
}

bool TMainForm::RegisterKnown(std::string_view FieldName) {
  if (RegisterAddress(Addresses, FieldName) != kAddressNotFound) return true;
  MessageBox.VrlAddItem("Register " + std::string(FieldName) + " is not in the memory map", TVrlItemType::aError);
  return false;
}

bool TMainForm::ReadRegisters(uint16_t Address, uint8_t Count) {
  ComRes = VireloHidTool1.I2CRead(Address, Count, FReadBuffer);
  return HandleRes();
}

// --- Manual memory-map access ---

bool TMainForm::ReadMM() { return ReadMemoryMap(false); }
bool TMainForm::ReadIndMM() { return ReadMemoryMap(true); }

// The address is parsed before anything is sent, so that a typing error never leaves the stream
// paused.
bool TMainForm::ReadMemoryMap(bool Indirect) {
  TControlStates& Page = SettingsForm.Controls;
  const std::string AddressText = Page[kMMAddressEdit].Caption;
  if (AddressText.empty()) return true;
  const bool Hex = Page[kMMDisTypeRadio].Value == kMMDisplayHex;
  const auto Address = ParseAddress(AddressText, Hex);
  if (!Address) return false;
  if (!FGuiUpdate) {
    if (!CommsChecks()) return false;
    if (!StopStreaming()) return true;
  }
  const TControlState& Size = Page[kMMSizeReadSpin];
  const uint8_t Count = static_cast<uint8_t>(Size.Caption.empty() ? 1 : std::clamp(Size.Value, 0, 0xFF));
  if (Indirect) {
    const std::array<uint8_t, 2> Pointer{High(*Address), Low(*Address)};
    WriteRegisters(kIndirectPointerRegister, Pointer);
    if (!HandleRes()) return false;
  }
  if (!ReadRegisters(Indirect ? kIndirectDataRegister : *Address, Count)) return false;
  EndCommsWindow();
  Page.SetCaption(kMMDataEdit, FormatBytes(FReadBuffer.data(), Count, Hex));
  if (!FGuiUpdate) RestartStreaming();
  return true;
}

bool TMainForm::WriteMM() {
  if (FLoadingSettings) return true;
  if (!CommsChecks()) return false;
  TControlStates& Page = SettingsForm.Controls;
  const std::string AddressText = Page[kMMAddressEdit].Caption;
  const std::string DataText = Page[kMMDataEdit].Caption;
  if (AddressText.empty() || DataText.empty()) return true;
  const bool Hex = Page[kMMDisTypeRadio].Value == kMMDisplayHex;
  const auto Address = ParseAddress(AddressText, Hex);
  const auto Bytes = ParseBytes(DataText, Hex);
  if (!Address || !Bytes) return false;
  if (kRegisterAddressBytes + static_cast<int>(Bytes->size()) <= kMaxShortFrame) {
    WriteRegisters(*Address, *Bytes);
    HandleRes();
    return ComRes == 0;
  }
  // Too long for one report: the CT buffers the block and writes it in one transaction.
  if (!StopStreaming()) return false;
  std::copy(Bytes->begin(), Bytes->end(), FTransferBuffer.begin());
  ComRes = VireloHidTool1.WriteLongBuffer(kRegisterAddressBytes, *Address, FTransferBuffer,
                                          static_cast<uint16_t>(Bytes->size()));
  if (HandleRes()) RestartStreaming();
  return ComRes == 0;
}

bool TMainForm::WriteIndMM() {
  if (FLoadingSettings) return true;
  if (!CommsChecks()) return false;
  TControlStates& Page = SettingsForm.Controls;
  const std::string AddressText = Page[kMMAddressEdit].Caption;
  const std::string DataText = Page[kMMDataEdit].Caption;
  if (AddressText.empty() || DataText.empty()) return true;
  const bool Hex = Page[kMMDisTypeRadio].Value == kMMDisplayHex;
  const auto Address = ParseAddress(AddressText, Hex);
  const auto Value = ParseNumber(DataText, Hex, 0xFF);
  if (!Address || !Value) return false;
  const std::array<uint8_t, 3> Frame{High(*Address), Low(*Address), static_cast<uint8_t>(*Value)};
  WriteRegisters(kIndirectPointerRegister, Frame);
  HandleRes();
  return ComRes == 0;
}

void TMainForm::UpdateI2CSetup() {
  ComRes = VireloHidTool1.ConfigI2C(KTP640Device1.I2CType(), KTP640Device1.I2CPullUpResistors(),
                                    KTP640Device1.I2CAddressValue(), KTP640Device1.I2CReadyPin(),
                                    KTP640Device1.I2CStopCommand(), KTP640Device1.I2CPolling(), TI2CAddressSize::as16Bit);
}

// --- Slave address ---

void TMainForm::SetdeviceICslaveaddress1Click() {
  FHost.ShowForm(TFormId::AddressDialog, true);
  switch (AddressDialog.ModalResult()) {
    case TModalResult::mrOk:
      KTP640Device1.SetI2CAddress(AddressDialog.AddressEdit);
      MessageBox.VrlAddItem(kSlaveAddressChangedText + KTP640Device1.I2CAddress(), TVrlItemType::aInfo);
      break;
    case TModalResult::mrCancel:
      AddressDialog.AddressEdit = AddressDialog.Adress;
      break;
    default:
      break;
  }
}

// --- Send Commands window ---

void TMainForm::ShowSendCommands() {
  FHost.ShowForm(TFormId::SendCommands, false);
  VireloHidTool1.OnSendCommands = [this](const TVrlByteArray& Command) { SendCommandsReceive(Command); };
}

void TMainForm::SendCommandsReceive(const TVrlByteArray& Command) { SendCommands.Receive(Command); }
