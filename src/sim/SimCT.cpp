/*
 * Simulates a CT answering output reports. HandleOutputReport unpacks a report into a command.
 * Execute hands it to a handler that checks the payload and updates the link, stream or DUT state,
 * and Reply sends a reply or error report through the sink. Handlers return 0 or a result code,
 * and put reply data in FReplyData and FReplyLength, which every command resets first. Streaming
 * keeps its state in FStream: the definition arrives in chunks, BeginStream turns it into blocks,
 * and each EmitFrame call reads the DUT once and sends the frame as 32-byte reports. FFaults and
 * the injected errors change the normal replies.
 */
#include "sim/SimCT.h"

#include <algorithm>

#include "link/CtTypes.h"

namespace {

constexpr uint8_t kReportReply = 0x1;
// Send fills a report's first three bytes with the type and CT ID, the second byte and the length
// byte; the payload starts after them.
constexpr size_t kPayloadSize = kSimReportSize - 3;
constexpr size_t kChunk = 32;                    // data bytes per report, either direction

// Low bytes of the CT's result codes; the high byte is the command.
constexpr uint8_t kCommsNotSelected = 0x01;
constexpr uint8_t kTooManyBytes = 0x02;
constexpr uint8_t kNotReady = 0x03;
constexpr uint8_t kInvalidParameter = 0xFE;
constexpr uint8_t kInvalidCommand = 0xFF;

constexpr uint16_t kIcTypeNotSupported = 0x0101;
constexpr uint16_t kPowerIsOn = 0x0102;
constexpr uint16_t kDutVoltageInvalid = 0x0201;
constexpr uint16_t kPowerAlreadyOn = 0x0203;
constexpr uint16_t kPowerAlreadyOff = 0x0301;
constexpr uint16_t kCommsTypeNotAvailable = 0x0501;
constexpr uint16_t kSpeedNotAvailable = 0x0502;
constexpr uint16_t kDeviceTypeNotSelected = 0x0503;
constexpr uint16_t kFollowVoltageInvalid = 0x0601;
constexpr uint16_t kNotValidDutVoltage = 0x0701;
constexpr uint16_t kIdOutOfRange = 0x0801;
constexpr uint16_t kStreamPowerNotOn = 0x0C05;
constexpr uint16_t kNotStreaming = 0x0D01;
constexpr uint16_t kNotI2C = 0x0F01;
constexpr uint16_t kI2CTypeInvalid = 0x0F02;
constexpr uint16_t kPullUpInvalid = 0x0F03;
constexpr uint16_t kI2CAddressInvalid = 0x0F04;
constexpr uint16_t kIoReadNotSupported = 0x1001;
constexpr uint16_t kIoWriteNotSupported = 0x1101;
constexpr uint16_t kIoStateInvalid = 0x1103;
constexpr uint16_t kRdyNotSet = 0x1A01;

constexpr double kMinSupply = 1.6, kMaxSupply = 5.5;     // volts
constexpr uint8_t kMinI2CAddress = 0x08, kMaxI2CAddress = 0x77;
constexpr uint32_t kMaxI2CSpeed = 1000000;               // Hz
constexpr size_t kMaxNormalFrame = 255;
constexpr size_t kMaxLongFrame = 8192;
// 256 chunks, so any chunk index that fits the one-byte length field fits the buffer.
constexpr size_t kMaxLongBuffer = 256 * kChunk;
// A long read is sent as at most 255 reports, each indexed in the one-byte length field.
constexpr size_t kMaxLongRead = 255 * kChunk;
constexpr size_t kMaxWriteTransaction = 8192;
constexpr uint16_t kCloseRegister = 0xEEEE;
constexpr uint8_t kTerminator[4] = {0xEE, 0xEE, 0x00, 0x01};

// Commands of the production tester built on the same CT; this CT just acknowledges them.
constexpr uint8_t kTesterCommands[] = {4, 14, 22, 31, 46, 47, 64, 65, 66, 67, 68, 69, 80, 81, 83, 84,
                                       129, 130, 131, 132, 193, 194, 195, 207, 209};

// Code(0x0B, kInvalidParameter) gives 0x0BFE. Word reads big-endian: bytes 0x12, 0x34 give 0x1234.
constexpr uint16_t Code(uint8_t Command, uint8_t Reason) { return static_cast<uint16_t>(Command << 8 | Reason); }
uint16_t Word(const uint8_t* P) { return static_cast<uint16_t>(P[0] << 8 | P[1]); }
bool InRange(size_t Value, size_t Low, size_t High) { return Value >= Low && Value <= High; }
bool IsTesterCommand(uint8_t Command) {
  return std::find(std::begin(kTesterCommands), std::end(kTesterCommands), Command) != std::end(kTesterCommands);
}

}  // namespace

// A model that CtModelInfo does not know leaves every option at its default.
TSimCtOptions TSimCtOptions::OfModel(TCtModel Model) {
  TSimCtOptions Options;
  if (const TCtModelInfo* Info = CtModelInfo(Model)) {
    Options.ProductID = Info->ProductID;
    Options.Product = Info->UsbProduct;
    Options.FirmwareVersion = Info->Firmware;
    Options.Build = Info->Build;
    Options.Release = Info->Release;
  }
  return Options;
}

// Only the low four bits of the CT ID are kept, because Send puts them in the high nibble of byte
// 0. A rate below 1 becomes 1, so StreamRate never returns 0. A plain register DUT serves until
// SetDut replaces it.
TSimCT::TSimCT(const TSimCtOptions& Options)
    : FCtId(Options.CtId & 0x0F),
      FReportRate(std::max(1, Options.ReportRate)),
      FManualClock(Options.ManualClock),
      FVersion(Options.FirmwareVersion),
      FBuild(Options.Build),
      FRelease(Options.Release),
      FDut(std::make_unique<TSimRegisterDut>()),
      FLongBuffer(kMaxLongBuffer, 0),
      FLongRead(kMaxLongRead, 0) {
  FWriteTransaction.reserve(kMaxWriteTransaction);
}

TSimCT::~TSimCT() = default;

void TSimCT::SetDut(std::unique_ptr<TSimDut> Dut) {
  // A null DUT is ignored, so FDut is never null and the handlers call it without checking.
  if (Dut) FDut = std::move(Dut);
}

void TSimCT::SetReportRate(int FramesPerSecond) {
  FReportRate = std::max(1, FramesPerSecond);
  // From now on this rate overrides the DUT's own rate in StreamRate.
  FReportRateFixed = true;
}

int TSimCT::StreamRate() const {
  // If the DUT reports 100 Hz and no rate was set, the result is 100; after SetReportRate(50) it
  // is 50; a DUT rate of 0 falls back to FReportRate.
  const int dutRate = FDut->ReportRateHz();
  return FReportRateFixed || dutRate <= 0 ? FReportRate : dutRate;
}

void TSimCT::SetFirmwareVersion(uint32_t Version, uint8_t Build, uint8_t Release) {
  FVersion = Version;
  FBuild = Build;
  FRelease = Release;
}

void TSimCT::InjectErrorReply(uint16_t Code, int Command) {
  // The next command that matches Command, or any command with kAnyCommand, is answered with Code
  // and not executed. Only one reply is injected.
  FErrorPending = true;
  FErrorCode = Code;
  FErrorCommand = Command;
}

// Negative counts add nothing. The pending drops are spent at the start of the next frame.
void TSimCT::DropFrames(int Count) { FDropPending += std::max(0, Count); }

// ---- Command exchange ----------------------------------------------------------------------

bool TSimCT::HandleOutputReport(const uint8_t* Data, size_t Length) {
  // Byte 0 is the report ID and must be 0. A short report is padded with zeros, so payload bytes
  // the host left out read as 0.
  if (Length < 1 || Length > kSimReportSize + 1 || Data[0] != 0) return false;
  std::array<uint8_t, kSimReportSize> report{};
  std::copy_n(Data + 1, Length - 1, report.begin());
  // With NoAnswer the report is accepted, but no command runs and no reply is ever sent.
  if (FFaults.NoAnswer) return true;

  const TCommand cmd{report[0], report[1], report[2], report.data() + 3};
  // Cleared before each command, so a failed or data-less command replies with an empty payload
  // and no long-read packets from an earlier command follow.
  FReplyLength = 0;
  FLongReadLength = 0;
  uint16_t result;
  if (FErrorPending && (FErrorCommand == kAnyCommand || FErrorCommand == cmd.Number)) {
    FErrorPending = false;
    result = FErrorCode;
  } else {
    result = Execute(cmd);
  }
  Reply(cmd, result);
  // Stored after the reply, so StaleReplyFirst on the next command repeats this command's message
  // ID.
  FPreviousMessageID = cmd.MessageID;
  // Long-buffer data go out after the reply report, and only after a success.
  if (result == 0 && FLongReadLength > 0) SendLongReadPackets();
  return true;
}

void TSimCT::Reply(const TCommand& Cmd, uint16_t Result) {
  // The fault sends stream reports ahead of the reply: reports of the running stream, or an empty
  // stream report whenever no frame report can be sent.
  for (int i = 0; i < FFaults.StreamReportsBeforeReply; ++i)
    if (!SendStreamReport()) SendIdleStreamReport();
  // An empty reply that carries the previous command's message ID comes before the real one.
  if (FFaults.StaleReplyFirst) Send(kReportReply, FPreviousMessageID, 0, nullptr, 0);
  if (Result == 0) {
    Send(kReportReply, Cmd.MessageID, FReplyLength, FReplyData.data(), FReplyLength);
  } else {
    // The error payload is the full code, high byte first: 0x0C05 goes out as 0x0C, 0x05.
    const uint8_t code[2] = {static_cast<uint8_t>(Result >> 8), static_cast<uint8_t>(Result & 0xFF)};
    Send(kReportError, Cmd.MessageID, 2, code, 2);
  }
}

void TSimCT::Send(uint8_t Type, uint8_t Second, uint8_t LengthByte, const uint8_t* Data, size_t Count) {
  std::array<uint8_t, kSimReportSize> report{};
  // The type goes in the low nibble and the CT ID in the high nibble: CT ID 3 with type 1 gives
  // 0x31.
  report[0] = static_cast<uint8_t>(FCtId << 4 | Type);
  report[1] = Second;
  report[2] = LengthByte;
  // Data beyond kPayloadSize are cut off; the length byte is sent as the caller gave it.
  if (Count > 0) std::copy_n(Data, std::min(Count, kPayloadSize), report.begin() + 3);
  // Without a sink the report is lost.
  if (FSink) FSink(report.data());
}

uint16_t TSimCT::Execute(const TCommand& Cmd) {
  switch (Cmd.Number) {
    case ctcmd::SetICType: return SetICType(Cmd);
    case ctcmd::PowerOn: return PowerOn(Cmd);
    case ctcmd::PowerOff: return PowerOff(Cmd);
    case ctcmd::SetupComms: return SetupComms(Cmd);
    case ctcmd::SetLSVoltage: return SetLSVoltage(Cmd);
    case ctcmd::SetDUTVoltage: return SetDUTVoltage(Cmd);
    case ctcmd::SetCTID: return SetCTID(Cmd);
    case ctcmd::GetVersion: return GetVersion(Cmd);
    case ctcmd::CommsRead: return CommsRead(Cmd);
    case ctcmd::CommsWrite: return CommsWrite(Cmd);
    case ctcmd::StartStreaming: return StartStreaming(Cmd);
    case ctcmd::StopStreaming: return StopStreaming(Cmd);
    case ctcmd::ConfigI2C: return ConfigI2C(Cmd);
    case ctcmd::IORead: return IORead(Cmd);
    case ctcmd::IOWrite: return IOWrite(Cmd);
    case ctcmd::I2CRead: return I2CRead(Cmd);
    case ctcmd::StopBitControl: return StopBitControl(Cmd);
    case ctcmd::SetLongStreamingLength: return SetLongStreamingLength(Cmd);
    case ctcmd::StartLongStreaming: return StartLongStreaming(Cmd);
    case ctcmd::EventMode: return EventMode(Cmd);
    case ctcmd::InStreamingWrite: return InStreamingWrite(Cmd);
    case ctcmd::LongBufferChunk: return LongBufferChunk(Cmd);
    case ctcmd::LongBufferWrite: return LongBufferWrite(Cmd);
    case ctcmd::ReadLongBuffer: return ReadLongBuffer(Cmd);
    case ctcmd::WaitForRdy: return WaitForRdy(Cmd);
    case ctcmd::SoftReset: return SoftReset(Cmd);
    case ctcmd::EnterDFU: return 0;  // the simulated CT acknowledges and stays in normal operation
    // Unknown numbers give Code(number, kInvalidCommand); the listed tester commands succeed with
    // no reply data.
    default: return IsTesterCommand(Cmd.Number) ? 0 : Code(Cmd.Number, kInvalidCommand);
  }
}

// ---- Set-up and power ----------------------------------------------------------------------

uint16_t TSimCT::SetICType(const TCommand& Cmd) {
  if (Cmd.Length == 1) return 0;  // the production tester's logic-type form
  if (Cmd.Length != 2) return Code(Cmd.Number, kInvalidParameter);
  // The IC type cannot change while DUT power is on. This is checked before the type's range, 1 to
  // 5.
  if (FLink.PowerOn) return kPowerIsOn;
  const uint16_t type = Word(Cmd.Payload);
  if (!InRange(type, 1, 5)) return kIcTypeNotSupported;
  FLink.ICType = type;
  return 0;
}

uint16_t TSimCT::PowerOn(const TCommand& Cmd) {
  // An empty payload switches the DUT supply; a single byte 1 switches the separate PSU. The Busy
  // fault answers "already on" even when power is off.
  const bool psu = Cmd.Length == 1 && Cmd.Payload[0] == 1;
  if (Cmd.Length != 0 && !psu) return Code(Cmd.Number, kInvalidParameter);
  if (FFaults.Busy || (psu ? FLink.PsuOn : FLink.PowerOn)) return kPowerAlreadyOn;
  const double volts = psu ? FLink.PsuVoltage : FLink.DutVoltage;
  // The voltage is checked at power-on, not when it is set: a one-byte voltage code of 51 stores
  // 51 * 3 / 128 ≈ 1.2 V and is refused here.
  if (volts < kMinSupply || volts > kMaxSupply) return kDutVoltageInvalid;
  if (psu)
    FLink.PsuOn = true;
  else
    SetPower(true);
  return 0;
}

uint16_t TSimCT::PowerOff(const TCommand& Cmd) {
  // Four payload bytes form the tester's bin report, which succeeds without touching power.
  if (Cmd.Length == 4) return 0;  // the production tester's bin report
  const bool psu = Cmd.Length == 1 && Cmd.Payload[0] == 1;
  if (Cmd.Length != 0 && !psu) return Code(Cmd.Number, kInvalidParameter);
  if (!(psu ? FLink.PsuOn : FLink.PowerOn)) return kPowerAlreadyOff;
  if (psu)
    FLink.PsuOn = false;
  else
    SetPower(false);
  return 0;
}

void TSimCT::SetPower(bool On) {
  // Power-off also ends any stream and drops a half-gathered write transaction. The DUT hears of
  // the change after the link state is updated.
  FLink.PowerOn = On;
  if (!On) {
    EndStream();
    FWriteTransaction.clear();
  }
  FDut->OnPowerChanged(On);
}

uint16_t TSimCT::SetupComms(const TCommand& Cmd) {
  const uint8_t* p = Cmd.Payload;
  if (Cmd.Length != 2 && Cmd.Length != 5) return Code(Cmd.Number, kInvalidParameter);
  // SetICType must come first; without an IC type no comms type is accepted.
  if (FLink.ICType == 0) return kDeviceTypeNotSelected;
  if (Cmd.Length == 5) {  // I2C at a custom speed: 4, 4, the speed in Hz as 24 bits
    // Payload ctI2C, 4, 0x06, 0x1A, 0x80 gives 0x061A80 = 400000 Hz.
    const uint32_t speed = static_cast<uint32_t>(p[2] << 16 | p[3] << 8 | p[4]);
    if (p[0] != static_cast<uint8_t>(TCommsType::ctI2C)) return kCommsTypeNotAvailable;
    if (p[1] != 4 || !InRange(speed, 1, kMaxI2CSpeed)) return kSpeedNotAvailable;
    FLink.CommsType = p[0];
    FLink.CommsSpeed = speed;
    return 0;
  }
  // In the two-byte form the type (1 to 9) and a speed index (1 to 3) are stored as given, so
  // CommsSpeed holds an index here and Hz in the five-byte form.
  if (!InRange(p[0], 1, 9)) return kCommsTypeNotAvailable;
  if (!InRange(p[1], 1, 3)) return kSpeedNotAvailable;
  FLink.CommsType = p[0];
  FLink.CommsSpeed = p[1];
  return 0;
}

uint16_t TSimCT::SetLSVoltage(const TCommand& Cmd) {
  if (Cmd.Length != 1) return Code(Cmd.Number, kInvalidParameter);
  // Only 1 and 2 are accepted.
  if (!InRange(Cmd.Payload[0], 1, 2)) return kFollowVoltageInvalid;
  FLink.LSFollow = Cmd.Payload[0];
  return 0;
}

// One byte: 1 (3.3 V), 2 (5 V), or an 8-bit code K for K * 3 / 128 V. Two bytes: a 12-bit code C
// for C * 6.6 / 4096 V, with the target in the low nibble of the second byte (0 DUT, 1 PSU).
uint16_t TSimCT::SetDUTVoltage(const TCommand& Cmd) {
  const uint8_t* p = Cmd.Payload;
  if (Cmd.Length == 1) {
    // Nothing is range-checked here: code 160 stores 160 * 3 / 128 = 3.75 V, while 1 and 2 mean
    // the fixed voltages, not codes.
    FLink.DutVoltage = p[0] == 1 ? 3.3 : p[0] == 2 ? 5.0 : p[0] * 3.0 / 128.0;
    return 0;
  }
  if (Cmd.Length != 2) return Code(Cmd.Number, kInvalidParameter);
  const unsigned target = p[1] & 0x0F;
  if (target > 1) return kNotValidDutVoltage;
  // The 12-bit code is the first byte followed by the high nibble of the second: bytes 0x80, 0x00
  // give 2048 * 6.6 / 4096 = 3.3 V for the DUT.
  const double volts = (p[0] << 4 | p[1] >> 4) * 6.6 / 4096.0;
  (target == 0 ? FLink.DutVoltage : FLink.PsuVoltage) = volts;
  return 0;
}

uint16_t TSimCT::SetCTID(const TCommand& Cmd) {
  if (Cmd.Length != 1) return Code(Cmd.Number, kInvalidParameter);
  if (Cmd.Payload[0] > 15) return kIdOutOfRange;
  // Reply runs after this, so this command's own reply already carries the new ID.
  FCtId = Cmd.Payload[0];
  return 0;
}

// Version (32 bits), build, release, then the tester's product number, tester number and
// initialised flag, which this CT leaves 0.
uint16_t TSimCT::GetVersion(const TCommand& Cmd) {
  if (Cmd.Length != 0) return Code(Cmd.Number, kInvalidParameter);
  // Zeroed so that the tester fields, bytes 6 to 10 of the 11-byte reply, go out as 0.
  FReplyData.fill(0);
  FReplyData[0] = static_cast<uint8_t>(FVersion >> 24);
  FReplyData[1] = static_cast<uint8_t>(FVersion >> 16);
  FReplyData[2] = static_cast<uint8_t>(FVersion >> 8);
  FReplyData[3] = static_cast<uint8_t>(FVersion);
  FReplyData[4] = FBuild;
  FReplyData[5] = FRelease;
  FReplyLength = 11;
  return 0;
}

uint16_t TSimCT::ConfigI2C(const TCommand& Cmd) {
  const uint8_t* p = Cmd.Payload;
  if (Cmd.Length != 6 && Cmd.Length != 7) return Code(Cmd.Number, kInvalidParameter);
  // Needs an I2C comms type from SetupComms. Then type, pull-up and address (0x08 to 0x77) are
  // checked, each with its own code.
  if (FLink.CommsType != static_cast<uint8_t>(TCommsType::ctI2C) &&
      FLink.CommsType != static_cast<uint8_t>(TCommsType::ctI2CPolling))
    return kNotI2C;
  if (!InRange(p[0], 1, 4)) return kI2CTypeInvalid;
  if (!InRange(p[1], 1, 2)) return kPullUpInvalid;
  if (!InRange(p[2], kMinI2CAddress, kMaxI2CAddress)) return kI2CAddressInvalid;
  const bool sizeValid = Cmd.Length == 6 || p[6] <= 1;
  if (!InRange(p[3], 1, 3) || !InRange(p[4], 1, 2) || !InRange(p[5], 1, 2) || !sizeValid)
    return Code(Cmd.Number, kInvalidParameter);
  // The six-byte form keeps the address size that was configured before.
  FLink.I2C = TSimI2CConfig{p[0], p[1], p[2], p[3], p[4], p[5], Cmd.Length == 7 ? p[6] : FLink.I2C.AddressSize};
  return 0;
}

uint16_t TSimCT::IORead(const TCommand& Cmd) {
  if (Cmd.Length != 1) return Code(Cmd.Number, kInvalidParameter);
  // The pin index must lie within IOStates; the reply is the pin's stored state byte.
  if (Cmd.Payload[0] >= FLink.IOStates.size()) return kIoReadNotSupported;
  FReplyData[0] = FLink.IOStates[Cmd.Payload[0]];
  FReplyLength = 1;
  return 0;
}

uint16_t TSimCT::IOWrite(const TCommand& Cmd) {
  if (Cmd.Length != 2) return Code(Cmd.Number, kInvalidParameter);
  if (Cmd.Payload[0] >= FLink.IOStates.size()) return kIoWriteNotSupported;
  // Only states 1 and 2 can be written; the range is checked after the pin index.
  if (!InRange(Cmd.Payload[1], 1, 2)) return kIoStateInvalid;
  FLink.IOStates[Cmd.Payload[0]] = Cmd.Payload[1];
  return 0;
}

uint16_t TSimCT::EventMode(const TCommand& Cmd) {
  if (Cmd.Length != 1 && Cmd.Length != 3 && Cmd.Length != 7 && Cmd.Length != 8)
    return Code(Cmd.Number, kInvalidParameter);
  const bool enable = Cmd.Payload[0] != 0;
  // ReadyNeverComes refuses only enabling; disabling always succeeds. Only the first payload byte
  // is used, whichever length form arrives.
  if (enable && FFaults.ReadyNeverComes) return kRdyNotSet;
  FLink.EventMode = enable;
  return 0;
}

uint16_t TSimCT::WaitForRdy(const TCommand& Cmd) {
  if (Cmd.Length != 1 || Cmd.Payload[0] > 1) return Code(Cmd.Number, kInvalidParameter);
  FLink.WaitForRdy = Cmd.Payload[0] == 1;
  return 0;
}

uint16_t TSimCT::StopBitControl(const TCommand& Cmd) {
  if (Cmd.Length != 1 || Cmd.Payload[0] > 1) return Code(Cmd.Number, kInvalidParameter);
  FLink.StopBitOff = Cmd.Payload[0] == static_cast<uint8_t>(TStopBitControl::sbOff);
  return 0;
}

uint16_t TSimCT::SoftReset(const TCommand&) {
  // Powers off first, so the stream ends and the DUT sees the drop. Then link, stream, pending
  // write, long-buffer chunks and register pointer reset. The CT ID, firmware version, faults,
  // pending drops and injected error stay as they are.
  if (FLink.PowerOn) SetPower(false);
  FLink = TSimLinkState{};
  FStream = TStreamState{};
  FWriteTransaction.clear();
  FLongChunks = 0;
  FPointer = 0;
  return 0;
}

// ---- DUT transfers -------------------------------------------------------------------------

uint16_t TSimCT::CommsReady(uint8_t Command) const {
  // The comms type is checked before power, so with neither set the code is kCommsNotSelected.
  if (FLink.CommsType == 0) return Code(Command, kCommsNotSelected);
  if (!FLink.PowerOn) return Code(Command, kNotReady);
  return 0;
}

uint16_t TSimCT::CommsRead(const TCommand& Cmd) {
  if (Cmd.Length != 1) return Code(Cmd.Number, kInvalidParameter);
  if (const uint16_t r = CommsReady(Cmd.Number)) return r;
  const uint8_t size = Cmd.Payload[0];
  if (!InRange(size, 1, kChunk)) return Code(Cmd.Number, kTooManyBytes);
  // Reads at the register pointer left by the last transfer; a DUT refusal answers "not ready".
  if (!FDut->Read(FPointer, size, FReplyData.data())) return Code(Cmd.Number, kNotReady);
  // The pointer wraps at 16 bits: 0xFFF0 plus 32 gives 0x0010.
  FPointer = static_cast<uint16_t>(FPointer + size);
  FReplyLength = size;
  return 0;
}

// One chunk of a bus transaction. With the stop bit off the chunks gather; the chunk that
// arrives with the stop bit restored ends the transaction, which goes to the DUT: register
// address (2 bytes), then the data. The reply echoes the chunk.
uint16_t TSimCT::CommsWrite(const TCommand& Cmd) {
  const size_t size = Cmd.Length;
  // The length byte is the chunk's byte count, 1 to 32.
  if (!InRange(size, 1, kChunk)) return Code(Cmd.Number, kTooManyBytes);
  if (const uint16_t r = CommsReady(Cmd.Number)) {
    // A failure at any chunk discards everything gathered so far.
    FWriteTransaction.clear();
    return r;
  }
  // With 8180 bytes gathered, a 32-byte chunk would exceed 8192, so the whole transaction is
  // dropped.
  if (FWriteTransaction.size() + size > kMaxWriteTransaction) {
    FWriteTransaction.clear();
    return Code(Cmd.Number, kTooManyBytes);
  }
  FWriteTransaction.insert(FWriteTransaction.end(), Cmd.Payload, Cmd.Payload + size);
  // With the stop bit on, which is the state after reset, each chunk is a complete transaction. A
  // refusal returns before the echo, so the error reply carries no data.
  if (!FLink.StopBitOff)
    if (const uint16_t r = WriteTransaction()) return r;
  std::copy_n(Cmd.Payload, size, FReplyData.begin());
  FReplyLength = static_cast<uint8_t>(size);
  return 0;
}

uint16_t TSimCT::WriteTransaction() {
  uint16_t result = 0;
  // Fewer than two bytes carry no address; they are discarded and the command still succeeds.
  if (FWriteTransaction.size() >= 2) {
    const uint16_t address = Word(FWriteTransaction.data());
    const size_t count = FWriteTransaction.size() - 2;
    // A fault can refuse writes to kCloseRegister either always or only while event mode is off.
    const bool refused = address == kCloseRegister &&
                         (FFaults.RefuseCloseWrite == TCloseWriteRefusal::Always ||
                          (FFaults.RefuseCloseWrite == TCloseWriteRefusal::OutsideEventMode && !FLink.EventMode));
    if (refused || !FDut->Write(address, FWriteTransaction.data() + 2, count))
      result = Code(ctcmd::CommsWrite, kNotReady);
    else
      FPointer = static_cast<uint16_t>(address + count);
  }
  FWriteTransaction.clear();
  return result;
}

// The length byte is the number of address bytes (1 or 2); the size to read follows them.
uint16_t TSimCT::I2CRead(const TCommand& Cmd) {
  const size_t addressSize = Cmd.Length;
  if (addressSize != 1 && addressSize != 2) return Code(Cmd.Number, kInvalidParameter);
  if (const uint16_t r = CommsReady(Cmd.Number)) return r;
  // Payload 0x12, 0x34, 16 has two address bytes, so 16 bytes are read at 0x1234.
  const uint16_t address = addressSize == 2 ? Word(Cmd.Payload) : Cmd.Payload[0];
  const uint8_t size = Cmd.Payload[addressSize];
  if (!InRange(size, 1, kChunk)) return Code(Cmd.Number, kTooManyBytes);
  if (!FDut->Read(address, size, FReplyData.data())) return Code(Cmd.Number, kNotReady);
  FPointer = static_cast<uint16_t>(address + size);
  FReplyLength = size;
  return 0;
}

// Channel number and index (for other chips), an 8-bit register address, then the data.
uint16_t TSimCT::InStreamingWrite(const TCommand& Cmd) {
  if (!InRange(Cmd.Length, 3, 3 + kChunk)) return Code(Cmd.Number, kInvalidParameter);
  if (const uint16_t r = CommsReady(Cmd.Number)) return r;
  // Only the 8-bit register address reaches the DUT, and the register pointer does not move.
  if (!FDut->Write(Cmd.Payload[2], Cmd.Payload + 3, Cmd.Length - 3u)) return Code(Cmd.Number, kNotReady);
  return 0;
}

// 32 bytes per chunk, chunk index in the length byte; index 0 starts a new buffer. The count
// comes with command 29, so the last chunk's unused bytes are simply not written.
uint16_t TSimCT::LongBufferChunk(const TCommand& Cmd) {
  const int index = Cmd.Length;
  if (index == 0) FLongChunks = 0;
  // Chunks must arrive in order from 0. A wrong index discards the buffer, and only index 0 starts
  // a new one.
  if (index != FLongChunks) {
    FLongChunks = 0;
    return Code(Cmd.Number, kInvalidParameter);
  }
  std::copy_n(Cmd.Payload, kChunk, FLongBuffer.begin() + static_cast<ptrdiff_t>(index * kChunk));
  ++FLongChunks;
  return 0;
}

// Address size (1 or 2), address (2 bytes), byte count (2 bytes).
uint16_t TSimCT::LongBufferWrite(const TCommand& Cmd) {
  const uint8_t* p = Cmd.Payload;
  const size_t count = Word(p + 3);
  // The chunk count is read and cleared before any check, so every LongBufferWrite uses up the
  // buffer, valid or not. Three chunks allow a count of up to 96.
  const size_t buffered = static_cast<size_t>(FLongChunks) * kChunk;
  FLongChunks = 0;
  if (Cmd.Length != 5 || !InRange(p[0], 1, 2) || count == 0 || count > buffered)
    return Code(Cmd.Number, kInvalidParameter);
  if (const uint16_t r = CommsReady(Cmd.Number)) return r;
  // With a one-byte address only the low byte, p[2], is used.
  const uint16_t address = p[0] == 2 ? Word(p + 1) : p[2];
  if (!FDut->Write(address, FLongBuffer.data(), count)) return Code(Cmd.Number, kNotReady);
  FPointer = static_cast<uint16_t>(address + count);
  return 0;
}

// 2, address size (1 or 2), address (2 bytes, the 8-bit one in the low byte), byte count (2
// bytes). The data follow the reply as long-buffer reports.
uint16_t TSimCT::ReadLongBuffer(const TCommand& Cmd) {
  const uint8_t* p = Cmd.Payload;
  const size_t count = Word(p + 4);
  if (Cmd.Length != 6 || !InRange(p[1], 1, 2) || !InRange(count, 1, kMaxLongRead))
    return Code(Cmd.Number, kInvalidParameter);
  if (const uint16_t r = CommsReady(Cmd.Number)) return r;
  const uint16_t address = p[1] == 2 ? Word(p + 2) : p[3];
  // The reply itself is empty; the data follow it through SendLongReadPackets.
  if (!FDut->Read(address, count, FLongRead.data())) return Code(Cmd.Number, kNotReady);
  FLongReadLength = count;
  return 0;
}

void TSimCT::SendLongReadPackets() {
  // 70 bytes go out as three reports indexed 0, 1 and 2, carrying 32, 32 and 6 bytes, each with
  // 0xFF in the second byte.
  for (size_t offset = 0, index = 0; offset < FLongReadLength; offset += kChunk, ++index)
    Send(kReportLongBuffer, 0xFF, static_cast<uint8_t>(index), FLongRead.data() + offset,
         std::min(kChunk, FLongReadLength - offset));
}

// ---- Streaming -----------------------------------------------------------------------------

uint16_t TSimCT::StreamStartReady() const {
  // Power is checked before the comms type, the reverse of CommsReady.
  if (!FLink.PowerOn) return kStreamPowerNotOn;
  if (FLink.CommsType == 0) return Code(ctcmd::StartStreaming, kCommsNotSelected);
  return 0;
}

// Length byte: the definition bytes still to come, this chunk's included.
uint16_t TSimCT::StartStreaming(const TCommand& Cmd) {
  using TReceiving = TStreamState::TReceiving;
  const size_t remaining = Cmd.Length;
  if (const uint16_t r = StreamStartReady()) {
    FStream.Receiving = TReceiving::None;
    return r;
  }
  if (remaining == 0) return Code(ctcmd::StartStreaming, kInvalidParameter);
  // A 40-byte definition comes as a chunk marked 40, of which 32 bytes are taken, then a chunk
  // marked 8. Since 8 equals 40 minus the 32 held, it continues the definition; any other value
  // starts a new one.
  if (FStream.Receiving != TReceiving::Normal ||
      remaining != FStream.DefinitionExpected - FStream.Definition.size()) {
    FStream.Receiving = TReceiving::Normal;
    FStream.Definition.clear();
    FStream.DefinitionExpected = remaining;
  }
  FStream.Definition.insert(FStream.Definition.end(), Cmd.Payload, Cmd.Payload + std::min(remaining, kChunk));
  // More chunks are due, so the stream does not start yet.
  if (remaining > kChunk) return 0;
  FStream.Receiving = TReceiving::None;
  return BeginStream(false);
}

uint16_t TSimCT::SetLongStreamingLength(const TCommand& Cmd) {
  if (Cmd.Length != 2 && Cmd.Length != 4) return Code(Cmd.Number, kInvalidParameter);
  const uint16_t length = Word(Cmd.Payload);
  const uint16_t setupLength = Cmd.Length == 4 ? Word(Cmd.Payload + 2) : 0;
  // The frame length must be 1 to 8192, and a setup length, when given, at least 4, one definition
  // entry.
  if (!InRange(length, 1, kMaxLongFrame) || (Cmd.Length == 4 && setupLength < 4))
    return Code(Cmd.Number, kInvalidParameter);
  FStream.LongLength = length;
  FStream.LongSetupLength = setupLength;
  // Any long definition still arriving is abandoned.
  FStream.Receiving = TStreamState::TReceiving::None;
  return 0;
}

// Length byte: the chunk index. The definition is as long as command 20 said (its setup length,
// or the frame length when none was given).
uint16_t TSimCT::StartLongStreaming(const TCommand& Cmd) {
  using TReceiving = TStreamState::TReceiving;
  // Errors carry StartStreaming's command byte, not this command's.
  const uint16_t invalid = Code(ctcmd::StartStreaming, kInvalidParameter);
  if (const uint16_t r = StreamStartReady()) {
    FStream.Receiving = TReceiving::None;
    return r;
  }
  if (FStream.LongLength == 0) return invalid;
  const size_t index = Cmd.Length;
  if (index == 0) {
    FStream.Receiving = TReceiving::Long;
    FStream.Definition.clear();
    FStream.DefinitionExpected = FStream.LongSetupLength != 0 ? FStream.LongSetupLength : FStream.LongLength;
  } else if (FStream.Receiving != TReceiving::Long || index != (FStream.Definition.size() / kChunk) % 256) {
    FStream.Receiving = TReceiving::None;
    return invalid;
  }
  // The last chunk adds only the bytes still missing.
  const size_t count = std::min(kChunk, FStream.DefinitionExpected - FStream.Definition.size());
  FStream.Definition.insert(FStream.Definition.end(), Cmd.Payload, Cmd.Payload + count);
  if (FStream.Definition.size() < FStream.DefinitionExpected) return 0;
  FStream.Receiving = TReceiving::None;
  return BeginStream(true);
}

// Takes the received definition: 4-byte entries (address, length) up to and including the
// terminator entry. Every frame is the concatenation of the blocks' bytes.
uint16_t TSimCT::BeginStream(bool Long) {
  const std::vector<uint8_t>& def = FStream.Definition;
  std::vector<TStreamBlock> blocks;
  size_t frameLength = 0;
  bool terminated = false;
  // Reads 4-byte entries up to the terminator. The terminator is kept as a block and its length
  // word counts toward the frame; any bytes after it are ignored.
  for (size_t i = 0; i + 4 <= def.size() && !terminated; i += 4) {
    blocks.push_back({Word(&def[i]), Word(&def[i + 2])});
    frameLength += blocks.back().Length;
    terminated = std::equal(std::begin(kTerminator), std::end(kTerminator), def.begin() + static_cast<ptrdiff_t>(i));
  }
  if (!terminated) return Code(ctcmd::StartStreaming, kInvalidParameter);
  // The blocks of a long stream must add up exactly to the length set by SetLongStreamingLength.
  if (Long && frameLength != FStream.LongLength) return Code(ctcmd::StartStreaming, kInvalidParameter);
  if (frameLength > (Long ? kMaxLongFrame : kMaxNormalFrame)) return Code(ctcmd::StartStreaming, kTooManyBytes);

  FStream.Blocks = std::move(blocks);
  FStream.Frame.assign(frameLength, 0);
  FStream.FrameLength = frameLength;
  FStream.Long = Long;
  FStream.Counter = 0;
  FStream.InFlight = false;
  // The counter starts at 0 and no frame is in flight, so the DUT is first read when the first
  // report is sent.
  FStream.Running = true;
  return 0;
}

uint16_t TSimCT::StopStreaming(const TCommand& Cmd) {
  if (Cmd.Length != 0) return Code(Cmd.Number, kInvalidParameter);
  if (!FStream.Running) return kNotStreaming;
  EndStream();
  return 0;
}

void TSimCT::EndStream() {
  FStream.Running = false;
  FStream.InFlight = false;
}

bool TSimCT::EmitFrame() {
  // Sends the rest of the frame in flight, or a whole new frame. It is false when no stream runs
  // or the DUT read fails at the start of a frame.
  if (!FStream.Running) return false;
  do {
    if (!SendStreamReport()) return false;
  } while (FStream.InFlight);
  return true;
}

int TSimCT::EmitFrames(int Count) {
  int sent = 0;
  while (sent < Count && EmitFrame()) ++sent;
  return sent;
}

bool TSimCT::StartFrame() {
  // Each dropped frame still moves the DUT on one cycle and the counter on by one, so the host
  // sees a gap in the counter.
  for (; FDropPending > 0; --FDropPending) {
    FDut->OnStreamCycle();
    ++FStream.Counter;
  }
  FDut->OnStreamCycle();
  size_t position = 0;
  for (const TStreamBlock& block : FStream.Blocks) {
    // A failed block read sends a stream error. No frame is then in flight, but the stream keeps
    // running, so the next call tries again.
    if (!FDut->Read(block.Address, block.Length, FStream.Frame.data() + position)) {
      SendStreamError(kNotReady);
      return false;
    }
    position += block.Length;
  }
  // Rounds up: a 70-byte frame needs 3 packets.
  FStream.PacketCount = static_cast<int>((FStream.FrameLength + kChunk - 1) / kChunk);
  FStream.NextOrdinal = 0;
  // A pending swap waits for a long frame of at least two packets and is used once.
  FStream.Swapped = FSwapPending && FStream.Long && FStream.PacketCount >= 2;
  if (FStream.Swapped) FSwapPending = false;
  FStream.InFlight = true;
  return true;
}

int TSimCT::PacketAtOrdinal(int Ordinal) const {
  const int last = FStream.PacketCount - 1;
  // The last two packets go out in reverse order: with 4 packets the order is 0, 1, 3, 2.
  if (FStream.Swapped && Ordinal >= last - 1) return Ordinal == last ? last - 1 : last;
  return Ordinal;
}

// Sends the next report of the frame in flight, starting a frame when none is.
bool TSimCT::SendStreamReport() {
  if (!FStream.Running || (!FStream.InFlight && !StartFrame())) return false;
  const int packet = PacketAtOrdinal(FStream.NextOrdinal++);
  const size_t offset = static_cast<size_t>(packet) * kChunk;
  const size_t toEnd = FStream.FrameLength - offset;
  // A long stream puts the packet index in the length byte, a normal one the bytes left to the
  // frame's end: 70, 38 and 6 for a 70-byte frame.
  const uint8_t third = static_cast<uint8_t>(FStream.Long ? packet : toEnd);
  Send(kReportStream, FStream.Counter, third, FStream.Frame.data() + offset, std::min(kChunk, toEnd));
  if (FStream.NextOrdinal == FStream.PacketCount) {
    FStream.InFlight = false;
    // The counter goes into every report's second byte as a uint8_t, so it repeats every 256
    // frames.
    ++FStream.Counter;
  }
  return true;
}

// A stream report without frame bytes, for the in-between fault while nothing streams.
void TSimCT::SendIdleStreamReport() { Send(kReportStream, FStream.Counter, 0, nullptr, 0); }

void TSimCT::SendStreamError(uint8_t Code) {
  // A stream error carries message ID 0, and its code has a zero command byte.
  const uint8_t data[2] = {0, Code};
  Send(kReportError, 0, 2, data, 2);
}
