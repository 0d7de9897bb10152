#pragma once
// Command exchange with the selected Configuration Tool and its whole command set. Every
// operation returns a 16-bit result code: 0 success, 1/2/3/12 from the exchange itself, any
// other value from the CT (high byte the failing command, low byte the reason).

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/Virelo.h"
#include "link/CtTypes.h"
#include "link/VireloDevList.h"

class TVireloHidTool {
public:
  TVireloHidTool();
  ~TVireloHidTool();
  TVireloHidTool(const TVireloHidTool&) = delete;
  TVireloHidTool& operator=(const TVireloHidTool&) = delete;

  static constexpr const char* Version() { return "2.1.2.265"; }

  // The paired device list; setting it installs this tool's stream handlers on it.
  void SetVireloDevList(TVireloDevList* DevList);
  TVireloDevList* VireloDevList() const { return FDevList; }
  bool AssignDevListEvent();

  // One command exchange with the selected CT. Send is not changed (the message ID goes into a
  // working copy); Receive gets the accepted reply.
  uint16_t SendReceive(const TVrlByteArray& Send, TVrlByteArray& Receive);
  uint16_t SendReceive(const TVrlByteArray& Send, TVrlByteArray& Receive, int Timeout);

  // Selection of the CT that commands go to (indexes into HidDevices).
  bool SetCurrentDevice(int DeviceIndex);
  bool SetCurrentSerial(const std::string& SerialNumber);
  bool ReselectDevice();
  THidDevice* CurrentDevice() const;
  std::string SerialNumber() const;
  uint16_t VendorID() const;
  uint16_t ProductID() const;
  std::string SelectedSerialNumber() const;
  void SetSelectedSerialNumber(const std::string& Serial) { FSelectedSerial = Serial; }
  int CurrentDeviceIndex() const { return FCurrentDeviceIndex; }
  bool DeviceSelected() const { return FDeviceSelected; }

  bool Connected() const;
  bool IsStreaming() const;
  bool RawStream() const;
  void SetRawStream(bool Value);
  int LastDevID() const { return FLastDevID; }
  bool IsPowerOn() const { return FIsPowerOn; }
  bool EventModeState() const { return FEventMode; }
  uint8_t MessageID() const { return FMessageID; }

  bool MatchMsgIDs = true;
  int ReadThreadTimeout = 1500;  // reply wait limit in milliseconds

  // Events.
  TStreamingEvent OnStreaming;
  TStreamingErrorEvent OnStreamingError;
  TStreamingDataMissedEvent OnStreamingDataMissed;
  TSendCommandsEvent OnSendCommands;

  // --- CT command set ---
  uint16_t SetICType(uint16_t ICType);
  uint16_t SetICType(TICType ICType);
  uint16_t PowerOnDUT();
  uint16_t PowerOnPSU();
  uint16_t PowerOffDUT();
  uint16_t PowerOffPSU();
  uint16_t SetupComms(TCommsType CommsType, TCommsSpeed CommsSpeed);
  uint16_t Comms_I2C_Custom_Speed(uint16_t Speed);
  uint16_t SetLSVoltage(TVoltageFollow VoltageFollow);
  uint16_t SetDUTVoltage(TDUTVoltage DUTVoltage);
  uint16_t SetDUTVoltage(double DUTVoltage);
  uint16_t SetDUTVoltage(double DUTVoltage, double& SelectedVoltage);
  uint16_t SetPSUVoltage(double DUTVoltage);
  uint16_t SetCTID(uint8_t CTID);
  uint16_t GetCTFWVersion(uint32_t& CTFWVersion);
  uint16_t GetCTFWVersion(uint32_t& CTFWVersion, uint8_t& Build);
  uint16_t GetCTFWVersion(uint32_t& CTFWVersion, uint8_t& Build, uint8_t& Release);
  uint16_t CommsRead(uint8_t Size, TVrlByteArray& ReturnData);
  uint16_t CommsWrite(uint16_t Size, TVrlByteArray& Data);
  uint16_t ConfigI2C(TI2CType I2CType, TPullUpResistors PullUpResistors, uint8_t I2CDeviceAddress, TReadyPin ReadyPin,
                     TI2CStopCommand I2CStopCommand, TI2CPolling I2CPolling);
  uint16_t ConfigI2C(TI2CType I2CType, TPullUpResistors PullUpResistors, uint8_t I2CDeviceAddress, TReadyPin ReadyPin,
                     TI2CStopCommand I2CStopCommand, TI2CPolling I2CPolling, TI2CAddressSize I2CAddressSize);
  uint16_t IORead(uint8_t IONumber, uint8_t& State);
  uint16_t IOWrite(uint8_t IONumber, uint8_t State);
  uint16_t I2CRead(uint16_t Address, uint8_t SizeToRead, TVrlByteArray& ReturnData);
  uint16_t I2CRead8(uint8_t Address, uint8_t SizeToRead, TVrlByteArray& ReturnData);
  uint16_t I2CRead(uint8_t AddressSize, const TVrlByteArray& Address, uint8_t SizeToRead, TVrlByteArray& ReturnData);
  uint16_t StopBitControl(TStopBitControl Control);
  uint16_t EventMode(bool Enabled);
  uint16_t EventMode(bool Enabled, uint16_t WaitTime);
  uint16_t EventMode(uint8_t Enabled, uint16_t Param2, uint16_t Param3, uint16_t Param4);
  uint16_t WriteLongBuffer(uint8_t AddrSize, uint16_t Address, const TVrlByteArray& BytesToWrite, uint16_t WriteSize);
  uint16_t ReadLongBuffer8(uint8_t Address, uint16_t ReadLength);
  uint16_t ReadLongBuffer(uint16_t Address, uint16_t ReadLength);
  uint16_t WaitForRdy(bool Enabled);
  uint16_t SoftReset();
  uint16_t EnterDFU();

  // --- Streaming ---
  uint16_t StartStreaming(uint8_t NoBytesToStream, const TVrlByteArray& BytesToStream);
  uint16_t SetLongStreamingLength(uint16_t Size);
  uint16_t SetLongStreamingLength(uint16_t Size, uint16_t SetupSize);
  uint16_t StartLongStreaming(const TVrlByteArray& BytesToStream);
  uint16_t StopStreaming();
  uint16_t InStreamingWrite(uint8_t DataLeng, uint8_t ChanNum, uint8_t ChanIndex, uint8_t Address, const TVrlByteArray& Data);

  // --- Production-tester and other products' commands ---
  uint16_t LogicType(TLogicType NewType);
  uint16_t GetStart(bool& Start);
  uint16_t SendBins(uint8_t Bin1, uint8_t Bin2, uint8_t Bin3, uint8_t Bin4);
  uint16_t EnterTM(uint8_t StartupPulseTimeMSB, uint8_t StartupPulseTimeLSB, uint8_t PulseWidthMSB, uint8_t PulseWidthLSB,
                   uint8_t StartState, uint8_t PulseCount, uint8_t MCLR_LowTime, uint8_t RDY_WaitTime);
  uint16_t EnterTM(uint8_t Address, uint8_t Data);
  uint16_t FuseBurnConnect(uint8_t P1, uint8_t P2, uint8_t P3, uint8_t P4);
  uint16_t DetectRFModule(bool& Detected);
  uint16_t EventMode(uint8_t P1, uint16_t P2, uint16_t P3, uint16_t P4, uint8_t P5);
  uint16_t Config1WireBus(uint8_t P1, TPullups1Wire Pullups, uint8_t P3, uint8_t P4, uint8_t P5, uint8_t P6, uint8_t P7,
                          uint16_t P8, uint8_t P9, uint8_t P10, uint8_t P11, uint8_t P12);
  uint16_t TesterStamp(uint16_t Year, uint8_t Month, uint8_t Day, uint8_t Hour, uint8_t Minute, uint8_t Second);
  uint16_t InitTester(uint32_t Version, uint8_t Build, uint8_t AlphaBeta, uint16_t ProductNumber);
  uint16_t DeInitTester();
  uint16_t PassReply(bool Retest);
  uint16_t GetTesterFWVersion(uint32_t& CTFWVersion, uint8_t& Build, uint8_t& AlphaBeta, uint16_t& ProductNumber,
                              uint16_t& TesterNumber);
  uint16_t IsTesterInit(bool& Init);
  uint16_t GetChecksums(uint16_t& ProgramChecksum, uint16_t& EepromChecksum);
  uint16_t LoadBuffer(uint16_t Address, uint8_t DataLength, const TVrlByteArray& Data);
  uint16_t SwimProgram(uint16_t Address);
  uint16_t SwimEnterTM();
  uint16_t WOTF(uint8_t DataLength, uint32_t Address, const TVrlByteArray& Data);
  uint16_t ROTF(uint8_t DataLength, uint32_t Address, TVrlByteArray& Data);
  uint16_t SwimEntry();
  uint16_t SwimExit(uint16_t& ProgramChecksum, uint16_t& EepromChecksum);
  uint16_t ConnectDevice(uint8_t& Device);
  uint16_t Swim_GetCRC(uint16_t& CRC);
  uint16_t SelectDUT(uint8_t DUTNumber);
  uint16_t SetRelaySelection(uint8_t RelayMSB, uint8_t RelayLSB);
  uint16_t SetSelectedRelays(uint8_t RelayBank, uint8_t RelayMSB, uint8_t RelayLSB);
  uint16_t GetSelectedRelays(uint8_t RelayBank, uint8_t& RelayMSB, uint8_t& RelayLSB);
  uint16_t SetLED(TLedColor LedColor);
  uint16_t UB30HwCheck();
  uint16_t AddOnCheck(uint8_t& AddOnBoard);
  uint16_t SetDataTime(uint16_t Year, uint8_t Month, uint8_t Day, uint8_t Hour, uint8_t Min, uint8_t Sec);
  uint16_t SetHaltCharge(bool Enabled);
  // Blinks the selected CT's LED (red/green, six commands 100 ms apart).
  void ShowSelectedDevice();

  // The accepted reply of the last exchange.
  const TVrlByteArray& LastReply() const { return Receive; }

private:
  void HidToolStreaming(uint16_t Size, uint8_t HIDToolID, const uint8_t* Data);
  void HidToolStreamingError(uint16_t Code);
  void HidToolDataMissed(uint8_t HidToolID);
  void RemoveDevListEvents();

  // Exchange helpers: the CT entry an exchange goes to, and the wait for its reply.
  THidDevice* DeviceForExchange();
  uint16_t AwaitReply(THidDevice& Device, TVrlByteArray& Receive, std::chrono::steady_clock::time_point Deadline);
  // Builds Send (header, Head bytes, then DataLength bytes of Data) and exchanges it.
  uint16_t Command(uint8_t Cmd, uint8_t LengthByte, std::initializer_list<uint8_t> Head = {},
                   const uint8_t* Data = nullptr, int DataLength = 0);
  // Stream registry of the device list.
  int CurrentStreamingSlot();
  // Puts the current CT into a free slot with LastDevID as the slot's ID and starts its frame
  // counter at 0.
  void RegisterStream();

  int FLastDevID = 0;
  int FCurrentDeviceIndex = 0;
  TVireloDevList* FDevList = nullptr;
  THidDevice* FSelectedObject = nullptr;
  bool FDeviceSelected = false;
  std::string FSelectedSerial;
  bool FEventMode = false;
  bool FIsPowerOn = false;
  uint8_t FMessageID = 1;
  TVrlByteArray Send{};
  TVrlByteArray Receive{};
  TVrlByteArray FWorking{};  // the working copy written by SendReceive
  TVrlByteArray FCommsWriteReply{};  // reply bytes collected by CommsWrite
};

// Message of a result code ("Unknown error code" when there is none).
std::string ErrorCodeToText(uint16_t Code);

struct TErrorRecord {
  uint16_t ErrorCode = 0;
  const char* Text = "";
};
inline constexpr int kErrorTableSize = 151;
// The 151-entry message table; the first 103 entries are filled.
const TErrorRecord* HIDToolsErrorCodes();
