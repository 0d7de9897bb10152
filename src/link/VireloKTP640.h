#pragma once
// The device component: the CT and the DUT behind it treated as one device. Holds the DUT-side
// settings, applies them to the CT in one set-up sequence, switches the DUT supply, starts and
// stops streaming and passes the stream events on to its owner.

#include <string>

#include "common/Virelo.h"
#include "link/CtTypes.h"
#include "link/VireloHIDTool.h"

// Base: set-up, power, streaming and event forwarding of CT-driven devices.
class TVRL317Class {
public:
  TVRL317Class() = default;
  virtual ~TVRL317Class();
  TVRL317Class(const TVRL317Class&) = delete;
  TVRL317Class& operator=(const TVRL317Class&) = delete;

  TVireloHidTool* HIDTool() const { return FVRL317HidTool; }
  // Installs this component's stream handlers on a new, non-null tool.
  void SetHIDTool(TVireloHidTool* Tool);

  uint16_t SetupCT();
  uint16_t SetupCT(double& SelectedAdjustableVoltage);
  uint16_t PowerOn();
  uint16_t PowerOff();
  uint16_t StartStreaming(uint8_t NoBytesToStream, const TVrlByteArray& BytesToStream);
  uint16_t StopStreaming();
  // Register 182 as the high byte and 183 as the low byte; 0 on failure.
  uint16_t GetVersion(uint16_t& ICVersion);
  uint16_t Res() const { return FRes; }

  TStreamingEvent OnStreaming;
  TStreamingErrorEvent OnStreamingError;
  TStreamingDataMissedEvent OnStreamingDataMissed;

protected:
  uint16_t RunSetup(double* SelectedAdjustableVoltage);
  uint16_t ReadRegister(uint8_t Register, uint8_t& Value);

  TVireloHidTool* FVRL317HidTool = nullptr;
  TDUTVoltage FDUTVoltage = TDUTVoltage::dv5V;
  double FAdjustableVoltage = 5.0;
  TVoltageFollow FLSVoltage = TVoltageFollow::vfVDDHI;
  TCommsSpeed FCommsSpeed = TCommsSpeed::csFast;
  TCommsType FCommsType = TCommsType::ctSPI;
  bool FUseAdjust = false;
  TI2CType FI2CType = TI2CType::RDY_ActiveHigh;
  TPullUpResistors FPullUpResistors = TPullUpResistors::prConnected;
  TReadyPin FReadyPin = TReadyPin::rpPin10;
  TI2CStopCommand FStopCommand = TI2CStopCommand::scUseStop;
  TI2CPolling FPolling = TI2CPolling::ipNoPolling;
  uint8_t FI2CAddress = 0x20;
  uint16_t FRes = 0;

private:
  void HidToolStreaming(uint16_t Size, uint8_t HIDToolID, const uint8_t* Data);
  void HidToolStreamingError(uint16_t Code);
  void HidToolDataMissed(uint8_t HidToolID);
};

enum class TKTPDUTVoltage { v3_3V, v5V, vAdjustable };
enum class TKTP640CommsType { c640_SPI, c640_I2C };

class TKTP640Device : public TVRL317Class {
public:
  TKTP640Device() = default;
  static constexpr const char* Version() { return "2.1.2.265"; }

  // The configuration the main window gives its instance.
  void ApplyMainWindowConfiguration();

  TKTPDUTVoltage DUTVoltage() const { return F640DUTVoltage; }
  void SetDUTVoltage(TKTPDUTVoltage Value);
  double AdjustableDUTVoltage() const { return F640AdjustableVoltage; }
  void SetAdjustableDUTVoltage(double Value);
  TPullUpResistors I2CPullUpResistors() const { return F640PullUpResistors; }
  void SetI2CPullUpResistors(TPullUpResistors Value);
  TVoltageFollow LSVoltage() const { return F640LSVoltage; }
  void SetLSVoltage(TVoltageFollow Value);
  TKTP640CommsType CommsType() const { return F640CommsType; }
  void SetCommsType(TKTP640CommsType Value);
  TCommsSpeed CommsSpeed() const { return F640CommsSpeed; }
  void SetCommsSpeed(TCommsSpeed Value);
  TReadyPin I2CReadyPin() const { return F640ReadyPin; }
  void SetI2CReadyPin(TReadyPin Value);
  TI2CType I2CType() const { return F640I2CType; }
  void SetI2CType(TI2CType Value);
  TI2CStopCommand I2CStopCommand() const { return F640StopCommand; }
  void SetI2CStopCommand(TI2CStopCommand Value);
  TI2CPolling I2CPolling() const { return F640Polling; }
  void SetI2CPolling(TI2CPolling Value);
  // Two upper-case hexadecimal digits.
  std::string I2CAddress() const;
  void SetI2CAddress(const std::string& Text);
  uint8_t I2CAddressValue() const { return F640I2CAddress; }

  uint16_t SetupCT();
  uint16_t SetupCT(double& SelectedAdjustableVoltage);
  // A normal stream with the fixed 32-byte definition.
  uint16_t StartStreaming();
  using TVRL317Class::StartStreaming;

private:
  void CopySettingsToBase();

  TKTPDUTVoltage F640DUTVoltage = TKTPDUTVoltage::v5V;
  double F640AdjustableVoltage = 5.0;
  TPullUpResistors F640PullUpResistors = TPullUpResistors::prConnected;
  TVoltageFollow F640LSVoltage = TVoltageFollow::vfVDDHI;
  TKTP640CommsType F640CommsType = TKTP640CommsType::c640_SPI;
  TCommsSpeed F640CommsSpeed = TCommsSpeed::csFast;
  TReadyPin F640ReadyPin = TReadyPin::rpPin10;
  TI2CType F640I2CType = TI2CType::RDY_ActiveHigh;
  TI2CStopCommand F640StopCommand = TI2CStopCommand::scUseStop;
  TI2CPolling F640Polling = TI2CPolling::ipNoPolling;
  uint8_t F640I2CAddress = 0x20;
};
