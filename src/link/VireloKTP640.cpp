// The device component: DUT-side settings applied to the CT in one set-up sequence, DUT power,
// streaming and the stream events passed on to the owner.

#include "link/VireloKTP640.h"

#include <cstdio>

namespace {

constexpr uint16_t kResNoHardware = 2;  // no tool linked: no CT can be reached

// IO line 2 of the CT, switched around the DUT power-on.
constexpr uint8_t kPowerIO = 2;
constexpr uint8_t kPowerIOBefore = 1;
constexpr uint8_t kPowerIOAfter = 2;

// The DUT's version registers (high byte, low byte) and the register read over CommsWrite.
constexpr uint8_t kVersionHighRegister = 182;
constexpr uint8_t kVersionLowRegister = 183;
constexpr uint8_t kRegisterReadCommand = 0x30;

constexpr double kMaxAdjustableVoltage = 5.5;
constexpr uint8_t kMaxI2CAddress = 0x7F;

// The fixed stream definition of StartStreaming: 0x01, 28 × 0xFE, then 0xFF, 0x00, 0xFE.
constexpr int kFixedDefinitionLength = 32;
TVrlByteArray FixedStreamDefinition() {
  TVrlByteArray definition{};
  definition[0] = 0x01;
  std::fill_n(definition.begin() + 1, 28, 0xFE);
  definition[29] = 0xFF;
  definition[30] = 0x00;
  definition[31] = 0xFE;
  return definition;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TVRL317Class

TVRL317Class::~TVRL317Class() { SetHIDTool(nullptr); }

void TVRL317Class::SetHIDTool(TVireloHidTool* Tool) {
  if (Tool == FVRL317HidTool) return;
  if (FVRL317HidTool) {  // the old tool must not call into this component any more
    FVRL317HidTool->OnStreaming = nullptr;
    FVRL317HidTool->OnStreamingError = nullptr;
    FVRL317HidTool->OnStreamingDataMissed = nullptr;
  }
  FVRL317HidTool = Tool;
  if (!Tool) return;
  Tool->OnStreaming = [this](uint16_t Size, uint8_t ID, const uint8_t* Data) { HidToolStreaming(Size, ID, Data); };
  Tool->OnStreamingError = [this](uint16_t Code) { HidToolStreamingError(Code); };
  Tool->OnStreamingDataMissed = [this](uint8_t ID) { HidToolDataMissed(ID); };
}

void TVRL317Class::HidToolStreaming(uint16_t Size, uint8_t HIDToolID, const uint8_t* Data) {
  if (OnStreaming) OnStreaming(Size, HIDToolID, Data);
}

void TVRL317Class::HidToolStreamingError(uint16_t Code) {
  if (FVRL317HidTool && FVRL317HidTool->OnStreamingError && OnStreamingError) OnStreamingError(Code);
}

void TVRL317Class::HidToolDataMissed(uint8_t HidToolID) {
  if (FVRL317HidTool && FVRL317HidTool->OnStreamingDataMissed && OnStreamingDataMissed) OnStreamingDataMissed(HidToolID);
}

uint16_t TVRL317Class::SetupCT() { return RunSetup(nullptr); }

uint16_t TVRL317Class::SetupCT(double& SelectedAdjustableVoltage) { return RunSetup(&SelectedAdjustableVoltage); }

// IC type, DUT voltage, level-shifter voltage, comms type and speed, and for I2C the bus details;
// the first failing step ends the sequence.
uint16_t TVRL317Class::RunSetup(double* SelectedAdjustableVoltage) {
  FRes = 0;
  if (!FVRL317HidTool) return FRes = kResNoHardware;
  TVireloHidTool& tool = *FVRL317HidTool;
  FRes = tool.SetICType(TICType::itChipB);
  if (FRes == 0) {
    if (FUseAdjust) {
      double selected = 0;
      FRes = tool.SetDUTVoltage(FAdjustableVoltage, selected);
      if (SelectedAdjustableVoltage) *SelectedAdjustableVoltage = selected;
    } else {
      FRes = tool.SetDUTVoltage(FDUTVoltage);
    }
  }
  if (FRes == 0) FRes = tool.SetLSVoltage(FLSVoltage);
  if (FRes == 0) FRes = tool.SetupComms(FCommsType, FCommsSpeed);
  if (FRes == 0 && FCommsType == TCommsType::ctI2C)
    FRes = tool.ConfigI2C(FI2CType, FPullUpResistors, FI2CAddress, FReadyPin, FStopCommand, FPolling);
  return FRes;
}

uint16_t TVRL317Class::PowerOn() {
  if (!FVRL317HidTool) return kResNoHardware;
  uint16_t result = FVRL317HidTool->IOWrite(kPowerIO, kPowerIOBefore);
  if (result == 0) result = FVRL317HidTool->PowerOnDUT();
  if (result == 0) result = FVRL317HidTool->IOWrite(kPowerIO, kPowerIOAfter);
  return result;
}

uint16_t TVRL317Class::PowerOff() { return FVRL317HidTool ? FVRL317HidTool->PowerOffDUT() : kResNoHardware; }

uint16_t TVRL317Class::StartStreaming(uint8_t NoBytesToStream, const TVrlByteArray& BytesToStream) {
  return FVRL317HidTool ? FVRL317HidTool->StartStreaming(NoBytesToStream, BytesToStream) : kResNoHardware;
}

uint16_t TVRL317Class::StopStreaming() { return FVRL317HidTool ? FVRL317HidTool->StopStreaming() : kResNoHardware; }

// The CT writes the register-read request and returns the DUT's answer in the same positions;
// the third byte is the register's value.
uint16_t TVRL317Class::ReadRegister(uint8_t Register, uint8_t& Value) {
  if (!FVRL317HidTool) return kResNoHardware;
  TVrlByteArray data{};
  data[0] = kRegisterReadCommand;
  data[1] = Register;
  data[2] = 0;
  const uint16_t result = FVRL317HidTool->CommsWrite(3, data);
  if (result == 0) Value = data[2];
  return result;
}

uint16_t TVRL317Class::GetVersion(uint16_t& ICVersion) {
  uint8_t high = 0;
  uint8_t low = 0;
  uint16_t result = ReadRegister(kVersionHighRegister, high);
  if (result == 0) result = ReadRegister(kVersionLowRegister, low);
  ICVersion = result == 0 ? static_cast<uint16_t>(high << 8 | low) : 0;
  return result;
}

// ---------------------------------------------------------------------------------------------
// TKTP640Device

void TKTP640Device::ApplyMainWindowConfiguration() {
  SetDUTVoltage(TKTPDUTVoltage::v3_3V);
  SetAdjustableDUTVoltage(5.0);
  SetCommsSpeed(TCommsSpeed::csFast);
  SetLSVoltage(TVoltageFollow::vfVDDHI);
  SetCommsType(TKTP640CommsType::c640_I2C);
  SetI2CType(TI2CType::RDY_ActiveHigh);
  SetI2CPullUpResistors(TPullUpResistors::prConnected);
  SetI2CReadyPin(TReadyPin::rpPin10);
  SetI2CStopCommand(TI2CStopCommand::scUseStop);
  SetI2CPolling(TI2CPolling::ipNoPolling);
  SetI2CAddress("74");
}

// The base fields follow the component's own settings; a fixed DUT voltage switches the
// adjustable one off, the adjustable voltage is always copied.
void TKTP640Device::CopySettingsToBase() {
  switch (F640DUTVoltage) {
    case TKTPDUTVoltage::v3_3V:
      FDUTVoltage = TDUTVoltage::dv3_3V;
      FUseAdjust = false;
      break;
    case TKTPDUTVoltage::v5V:
      FDUTVoltage = TDUTVoltage::dv5V;
      FUseAdjust = false;
      break;
    case TKTPDUTVoltage::vAdjustable:
      FUseAdjust = true;
      break;
  }
  FAdjustableVoltage = F640AdjustableVoltage;
  FPullUpResistors = F640PullUpResistors;
  FLSVoltage = F640LSVoltage;
  FCommsType = F640CommsType == TKTP640CommsType::c640_I2C ? TCommsType::ctI2C : TCommsType::ctSPI;
  FCommsSpeed = F640CommsSpeed;
  FReadyPin = F640ReadyPin;
  FI2CType = F640I2CType;
  FStopCommand = F640StopCommand;
  FPolling = F640Polling;
  FI2CAddress = F640I2CAddress;
}

void TKTP640Device::SetDUTVoltage(TKTPDUTVoltage Value) {
  F640DUTVoltage = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetAdjustableDUTVoltage(double Value) {
  if (Value > kMaxAdjustableVoltage) Value = kMaxAdjustableVoltage;
  if (!(Value >= 0)) Value = 0;  // negative or not a number
  F640AdjustableVoltage = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetI2CPullUpResistors(TPullUpResistors Value) {
  F640PullUpResistors = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetLSVoltage(TVoltageFollow Value) {
  F640LSVoltage = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetCommsType(TKTP640CommsType Value) {
  F640CommsType = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetCommsSpeed(TCommsSpeed Value) {
  F640CommsSpeed = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetI2CReadyPin(TReadyPin Value) {
  F640ReadyPin = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetI2CType(TI2CType Value) {
  F640I2CType = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetI2CStopCommand(TI2CStopCommand Value) {
  F640StopCommand = Value;
  CopySettingsToBase();
}

void TKTP640Device::SetI2CPolling(TI2CPolling Value) {
  F640Polling = Value;
  CopySettingsToBase();
}

std::string TKTP640Device::I2CAddress() const {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", F640I2CAddress);
  return text;
}

// Hexadecimal text; 0x80 and above become 0x7F; text that is not hexadecimal gives 0.
void TKTP640Device::SetI2CAddress(const std::string& Text) {
  int value = 0;
  try {
    value = HexToInt(Text);
  } catch (const std::exception&) {
    value = 0;
  }
  if (value < 0) value = 0;
  F640I2CAddress = static_cast<uint8_t>(value > kMaxI2CAddress ? kMaxI2CAddress : value);
  CopySettingsToBase();
}

uint16_t TKTP640Device::SetupCT() {
  CopySettingsToBase();
  return TVRL317Class::SetupCT();
}

uint16_t TKTP640Device::SetupCT(double& SelectedAdjustableVoltage) {
  CopySettingsToBase();
  return TVRL317Class::SetupCT(SelectedAdjustableVoltage);
}

uint16_t TKTP640Device::StartStreaming() {
  static const TVrlByteArray kDefinition = FixedStreamDefinition();
  return TVRL317Class::StartStreaming(kFixedDefinitionLength, kDefinition);
}
