// Command exchange with the selected Configuration Tool and the CT command set.
//
// An exchange writes one output report (report ID 0, message ID, command, length byte, payload)
// and picks the reply out of the CT's input reports: a report of type 0xD, or one carrying the
// message ID sent that is not stream data. Stream reports met on the way are skipped without
// counting; other reports count against a limit of 90. The wait is bounded by ReadThreadTimeout.

#include "link/VireloHIDTool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Result codes produced on this side of the link.
constexpr uint16_t kResQueueNotFlushed = 1;
constexpr uint16_t kResNoHardware = 2;
constexpr uint16_t kResTimeout = 3;
// Returned before anything is sent when the current CT already holds a streaming registry slot.
constexpr uint16_t kResAlreadyStreaming = 8;
// Nothing at all arrived before the deadline; kResTimeout instead means reports came in but none
// of them was the reply.
constexpr uint16_t kResNotResponding = 12;
// Returned before anything is sent: an empty long-buffer write, a setup size under 4, or a
// definition longer than the buffer.
constexpr uint16_t kResInvalidParameter = 254;

// ClearHead zeroes only this many bytes, so anything beyond keeps what an earlier report left
// there. The buffers must hold at least 80 bytes.
constexpr int kClearedBytes = 80;    // bytes of Send/Receive cleared per command
// The first report counts whatever its type; after it only non-stream reports are counted.
constexpr int kReadLimit = 90;       // non-stream reports examined per exchange
constexpr int kChunk = 32;           // data bytes per report
constexpr uint8_t kLastMessageID = 254;

// Low nibble of byte 1 of an input report. GetCTFWVersion reads the high nibble of the same byte
// as the device ID.
uint8_t ReportType(const TVrlByteArray& Report) { return Report[1] & 0x0F; }
void ClearHead(TVrlByteArray& Buffer) { std::fill_n(Buffer.begin(), kClearedBytes, 0); }
// Hi and Lo split a 16-bit value high byte first: 0x1234 gives 0x12 then 0x34, the order WordAt
// reads back.
uint8_t Hi(uint16_t Value) { return static_cast<uint8_t>(Value >> 8); }
uint8_t Lo(uint16_t Value) { return static_cast<uint8_t>(Value); }
uint8_t Flag(bool Value) { return Value ? 1 : 0; }
// Big-endian word at At and At+1: bytes 0x01 and 0xF4 give 500.
uint16_t WordAt(const TVrlByteArray& Buffer, int At) { return static_cast<uint16_t>(Buffer[At] << 8 | Buffer[At + 1]); }
// Big-endian 32-bit value from the four bytes starting at At, the order InitTester writes a
// version in.
uint32_t CardinalAt(const TVrlByteArray& Buffer, int At) {
  return static_cast<uint32_t>(Buffer[At]) << 24 | static_cast<uint32_t>(Buffer[At + 1]) << 16 |
         static_cast<uint32_t>(Buffer[At + 2]) << 8 | Buffer[At + 3];
}
// Sends the enum's value as one byte; a value above 255 keeps only its low 8 bits.
template <typename E>
uint8_t Wire(E Value) {
  return static_cast<uint8_t>(Value);
}

// Nearest integer, halves to even (the default rounding mode); out-of-range input is clamped
// to 0..65535 so that the conversion is always defined.
long NearestCode(double Value) {
  // The negated comparison sends NaN to 0 as well as zero and negative input. Examples: 2.5 gives
  // 2, 3.5 gives 4, 1e9 gives 65535.
  if (!(Value > 0)) return 0;
  return static_cast<long>(std::nearbyint(std::min(Value, 65535.0)));
}
// 12-bit DAC code of a DUT voltage, as bits 11..4 and 3..0 (in the high nibble) of two bytes.
// The DAC's full scale is 6.6 V; a voltage at or above it takes the top code, not a wrapped one.
constexpr long kDacTopCode = 0xFFF;
// Example: 3.3 V gives 3.3 / 6.6 × 4096 = 2048 (0x800), sent as 0x80 and 0x00. 6.6 V gives 4096,
// clamped to 0xFFF and sent as 0xFF and 0xF0.
long DacCode12(double Voltage) { return std::min(NearestCode(Voltage / 6.6 * 4096), kDacTopCode); }
uint8_t DacHigh(long Code) { return static_cast<uint8_t>(Code >> 4); }
uint8_t DacLowNibble(long Code) { return static_cast<uint8_t>((Code & 0xF) << 4); }

uint8_t LedWire(TLedColor Color) {
  switch (Color) {
    case TLedColor::lcOff: return 0;
    case TLedColor::lcRed: return 1;
    case TLedColor::lcGreen: return 2;
    case TLedColor::lcUB40Red: return 2;    // the UB40's LED has red and green swapped
    case TLedColor::lcUB40Green: return 1;
    case TLedColor::lcAmber: return 3;
  }
  // Reached only for a value outside the listed colours, which then sends the off code.
  return 0;
}

// from_chars leaves value untouched on failure, so text that is not a number, or is above 65535,
// gives 0. A numeric prefix such as "12ab" gives 12.
uint16_t DecimalOf(const std::string& Text) {
  uint16_t value = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return value;
}

// Every lookup in the CT list's parallel vectors goes through this check against Count. A null
// list or an out-of-range index therefore yields the caller's empty result instead of an element
// access.
bool HasEntry(const TVireloDevList* DevList, int Index) {
  return DevList && Index >= 0 && Index < DevList->HidDevices().Count;
}

// Report means bytes were read, Failed a read error, and TimedOut that the deadline passed first.
enum class TReadOutcome { TimedOut, Failed, Report };

// Reads the next input report into Receive, waiting at most until Deadline. A failed read
// leaves the buffer zeroed.
TReadOutcome ReadNext(THidDevice& Device, TVrlByteArray& Receive, Clock::time_point Deadline) {
  // The read length is the device's input report length, kept within the buffer so that a larger
  // reported length cannot write past Receive.
  const int length = std::clamp(Device.InputReportLength(), 0, kVrlByteArraySize);
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= Deadline) return TReadOutcome::TimedOut;
    // Rounded up, so 0.4 ms left still asks for a 1 ms wait rather than 0.
    const auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(Deadline - now).count();
    const int read = Device.ReadReport(Receive.data(), length, static_cast<int>(waitMs));
    // A read of 0 bytes is neither outcome: the loop goes round and checks the deadline again.
    if (read > 0) return TReadOutcome::Report;
    if (read < 0) {
      std::fill_n(Receive.begin(), std::max(kClearedBytes, length), 0);
      return TReadOutcome::Failed;
    }
  }
}

}  // namespace

TVireloHidTool::TVireloHidTool() = default;

// The list's handlers capture this tool, so they are unhooked here and the list cannot call into a
// destroyed object.
TVireloHidTool::~TVireloHidTool() { RemoveDevListEvents(); }

// ---------------------------------------------------------------------------------------------
// Device list and events

void TVireloHidTool::SetVireloDevList(TVireloDevList* DevList) {
  // Setting the same list again does nothing, so its handlers are not unhooked and hooked again.
  if (DevList == FDevList) return;
  // The old list's three events are cleared before the switch. A null DevList leaves the tool
  // without a list and without hooks.
  RemoveDevListEvents();
  FDevList = DevList;
  AssignDevListEvent();
}

// Overwrites whatever OnStreaming, OnStreamingError and OnStreamingDataMissed the list held
// before, and leaves its other events alone. Returns false only when there is no list.
bool TVireloHidTool::AssignDevListEvent() {
  if (!FDevList) return false;
  FDevList->OnStreaming = [this](uint16_t Size, uint8_t ID, const uint8_t* Data) { HidToolStreaming(Size, ID, Data); };
  FDevList->OnStreamingError = [this](uint16_t Code) { HidToolStreamingError(Code); };
  FDevList->OnStreamingDataMissed = [this](uint8_t ID) { HidToolDataMissed(ID); };
  return true;
}

void TVireloHidTool::RemoveDevListEvents() {
  if (!FDevList) return;
  FDevList->OnStreaming = nullptr;
  FDevList->OnStreamingError = nullptr;
  FDevList->OnStreamingDataMissed = nullptr;
}

// The three forwarders pass list events on to this tool's own handlers and do nothing when no
// handler is set.
void TVireloHidTool::HidToolStreaming(uint16_t Size, uint8_t HIDToolID, const uint8_t* Data) {
  if (OnStreaming) OnStreaming(Size, HIDToolID, Data);
}

void TVireloHidTool::HidToolStreamingError(uint16_t Code) {
  if (OnStreamingError) OnStreamingError(Code);
}

void TVireloHidTool::HidToolDataMissed(uint8_t HidToolID) {
  if (OnStreamingDataMissed) OnStreamingDataMissed(HidToolID);
}

// Without a list, Connected, IsStreaming and RawStream read false and SetRawStream does nothing.
bool TVireloHidTool::Connected() const { return FDevList && FDevList->Connected(); }
bool TVireloHidTool::IsStreaming() const { return FDevList && FDevList->IsStreaming(); }
bool TVireloHidTool::RawStream() const { return FDevList && FDevList->RawStream; }
void TVireloHidTool::SetRawStream(bool Value) {
  if (FDevList) FDevList->RawStream = Value;
}

// ---------------------------------------------------------------------------------------------
// Selection

bool TVireloHidTool::SetCurrentDevice(int DeviceIndex) {
  if (!HasEntry(FDevList, DeviceIndex)) return false;
  // The device object is kept along with the index, so ReselectDevice can find the same CT after
  // the list is rebuilt and its rows shift.
  FCurrentDeviceIndex = DeviceIndex;
  FSelectedObject = FDevList->HidDevices().Objects[DeviceIndex];
  FDeviceSelected = true;
  return true;
}

bool TVireloHidTool::SetCurrentSerial(const std::string& SerialNumber) {
  // An empty serial unpins: the index goes back to the first row and DeviceForExchange stops
  // following a serial. This branch succeeds even without a list.
  if (SerialNumber.empty()) {
    FCurrentDeviceIndex = 0;
    FSelectedSerial.clear();
    return true;
  }
  if (!FDevList) return false;
  const std::vector<std::string>& serials = FDevList->HidDevices().SerialNumber;
  const auto found = std::find(serials.begin(), serials.end(), SerialNumber);
  if (found == serials.end()) return false;
  FCurrentDeviceIndex = static_cast<int>(found - serials.begin());
  // Pinning the serial makes DeviceForExchange look the CT up by serial on each exchange, so the
  // tool follows that CT if its row moves.
  FSelectedSerial = SerialNumber;
  return true;
}

bool TVireloHidTool::ReselectDevice() {
  // Cleared first, so every failure path leaves no device selected. The index changes only when
  // the kept object is still listed.
  FDeviceSelected = false;
  if (!FSelectedObject || !FDevList || FDevList->HidDevices().Count == 0) return false;
  const std::vector<THidDevice*>& objects = FDevList->HidDevices().Objects;
  const auto found = std::find(objects.begin(), objects.end(), FSelectedObject);
  if (found == objects.end()) return false;
  FCurrentDeviceIndex = static_cast<int>(found - objects.begin());
  FDeviceSelected = true;
  return true;
}

// CurrentDevice, SerialNumber, VendorID and ProductID read the row at the current index and give
// null, empty or 0 when it is out of range. Unlike DeviceForExchange, they never move the index.
THidDevice* TVireloHidTool::CurrentDevice() const {
  return HasEntry(FDevList, FCurrentDeviceIndex) ? FDevList->HidDevices().Objects[FCurrentDeviceIndex] : nullptr;
}

std::string TVireloHidTool::SerialNumber() const {
  return HasEntry(FDevList, FCurrentDeviceIndex) ? FDevList->HidDevices().SerialNumber[FCurrentDeviceIndex] : std::string();
}

uint16_t TVireloHidTool::VendorID() const {
  return HasEntry(FDevList, FCurrentDeviceIndex) ? DecimalOf(FDevList->HidDevices().VendorID[FCurrentDeviceIndex]) : 0;
}

uint16_t TVireloHidTool::ProductID() const {
  return HasEntry(FDevList, FCurrentDeviceIndex) ? DecimalOf(FDevList->HidDevices().ProductID[FCurrentDeviceIndex]) : 0;
}

std::string TVireloHidTool::SelectedSerialNumber() const { return SerialNumber(); }

// ---------------------------------------------------------------------------------------------
// The exchange

uint16_t TVireloHidTool::SendReceive(const TVrlByteArray& Send, TVrlByteArray& Receive) {
  // The caller's Send is copied, so stamping the message ID leaves it unchanged.
  FWorking = Send;
  // The ID advances on each exchange and wraps from 254 (or anything above) to 1. After the first
  // call it stays within 1..254 and is never 0 or 255.
  FMessageID = FMessageID >= kLastMessageID ? 1 : FMessageID + 1;
  FWorking[1] = FMessageID;
  // Cleared before any early return, so the caller sees a zeroed head when a missing CT or a
  // failed flush stops the exchange.
  ClearHead(Receive);

  THidDevice* device = DeviceForExchange();
  if (!device) return kResNoHardware;
  // Queued reports are dropped before the write, so an answer left over from an earlier exchange
  // cannot be taken as this one's reply.
  if (!device->FlushQueue()) return kResQueueNotFlushed;

  // Taken before the write, so the time the write itself takes counts against ReadThreadTimeout.
  const Clock::time_point writtenAt = Clock::now();
  // A failed write goes unnoticed here: it shows as a missing reply.
  device->WriteReport(FWorking.data(), std::clamp(device->OutputReportLength(), 0, kVrlByteArraySize));
  // The handler sees the report as written, message ID included.
  if (OnSendCommands) OnSendCommands(FWorking);
  // A negative ReadThreadTimeout counts as 0, which puts the deadline at the moment of the write.
  return AwaitReply(*device, Receive, writtenAt + std::chrono::milliseconds(std::max(ReadThreadTimeout, 0)));
}

uint16_t TVireloHidTool::SendReceive(const TVrlByteArray& Send, TVrlByteArray& Receive, int Timeout) {
  // The given timeout is swapped in only for this one exchange and restored once it returns,
  // whatever the result.
  const int saved = ReadThreadTimeout;
  ReadThreadTimeout = Timeout;
  const uint16_t result = SendReceive(Send, Receive);
  ReadThreadTimeout = saved;
  return result;
}

// The CT that the exchange goes to: the current entry, falling back to the first when the index
// is beyond the list, or to the entry of the pinned serial number. Null when there is none.
// An entry without a device object counts as no CT.
THidDevice* TVireloHidTool::DeviceForExchange() {
  if (!FDevList) return nullptr;
  const TCTData& cts = FDevList->HidDevices();
  if (cts.Count <= 0) return nullptr;
  // The corrected index is stored, so a stale index stays reset to 0 for later calls too.
  if (FCurrentDeviceIndex < 0 || FCurrentDeviceIndex >= cts.Count) FCurrentDeviceIndex = 0;
  // A pinned serial wins over the index. When that serial is no longer listed, the exchange goes
  // to the first row.
  if (!FSelectedSerial.empty() && cts.SerialNumber[FCurrentDeviceIndex] != FSelectedSerial) {
    const auto found = std::find(cts.SerialNumber.begin(), cts.SerialNumber.end(), FSelectedSerial);
    FCurrentDeviceIndex = found == cts.SerialNumber.end() ? 0 : static_cast<int>(found - cts.SerialNumber.begin());
  }
  return cts.Objects[FCurrentDeviceIndex];
}

uint16_t TVireloHidTool::AwaitReply(THidDevice& Device, TVrlByteArray& Receive, Clock::time_point Deadline) {
  // Captured here so that the reply is matched against the ID stamped in this exchange.
  const uint8_t sentID = FMessageID;
  const auto isReply = [&](TReadOutcome Outcome) {
    if (Outcome != TReadOutcome::Report) return false;  // a failed read is never the reply
    const uint8_t type = ReportType(Receive);
    // With MatchMsgIDs off, any report read is taken as the reply. Otherwise the reply is a
    // kReportAnyID report, or a report that echoes the sent ID and is not kReportStream.
    return !MatchMsgIDs || type == kReportAnyID || (Receive[2] == sentID && type != kReportStream);
  };

  TReadOutcome outcome = ReadNext(Device, Receive, Deadline);
  if (outcome == TReadOutcome::TimedOut) return kResNotResponding;
  // The first report read counts towards kReadLimit; the loop counts only non-stream reports after
  // it, so a busy stream cannot use up the limit.
  int count = 1;
  while (!isReply(outcome)) {
    // Cleared between reads so that the check after a failed read sees zeros rather than the
    // previous report.
    ClearHead(Receive);
    outcome = ReadNext(Device, Receive, Deadline);
    if (outcome == TReadOutcome::TimedOut) return kResTimeout;
    if (ReportType(Receive) != kReportStream && ++count > kReadLimit) return kResTimeout;
  }
  // An error-type reply turns its big-endian word at bytes 4 and 5 into the result; any other
  // reply gives 0.
  return ReportType(Receive) == kReportError ? WordAt(Receive, 4) : 0;
}

// Layout: byte 0 is report ID 0, byte 1 is left for SendReceive's message ID, byte 2 is the
// command, byte 3 is LengthByte, Head starts at byte 4 and Data follows it. LengthByte is sent as
// given and is not checked against the bytes placed.
uint16_t TVireloHidTool::Command(uint8_t Cmd, uint8_t LengthByte, std::initializer_list<uint8_t> Head,
                                 const uint8_t* Data, int DataLength) {
  ClearHead(Send);
  ClearHead(Receive);
  Send[0] = 0;
  Send[2] = Cmd;
  Send[3] = LengthByte;
  auto pos = std::copy(Head.begin(), Head.end(), Send.begin() + 4);
  // Data is cut to what is left of Send after Head, so an oversized DataLength cannot write past
  // the buffer.
  if (Data && DataLength > 0) std::copy_n(Data, std::min<long>(DataLength, Send.end() - pos), pos);
  return SendReceive(Send, Receive);
}

// ---------------------------------------------------------------------------------------------
// CT command set

uint16_t TVireloHidTool::SetICType(uint16_t ICType) { return Command(ctcmd::SetICType, 2, {Hi(ICType), Lo(ICType)}); }
// The enum form sends 0 as the high byte.
uint16_t TVireloHidTool::SetICType(TICType ICType) { return Command(ctcmd::SetICType, 2, {0, Wire(ICType)}); }

uint16_t TVireloHidTool::PowerOnDUT() {
  // FIsPowerOn follows only successful DUT power commands; the PSU forms, with payload byte 1,
  // leave it as it is.
  const uint16_t result = Command(ctcmd::PowerOn, 0);
  if (result == 0) FIsPowerOn = true;
  return result;
}

uint16_t TVireloHidTool::PowerOnPSU() { return Command(ctcmd::PowerOn, 1, {1}); }

uint16_t TVireloHidTool::PowerOffDUT() {
  const uint16_t result = Command(ctcmd::PowerOff, 0);
  if (result == 0) FIsPowerOn = false;
  return result;
}

uint16_t TVireloHidTool::PowerOffPSU() { return Command(ctcmd::PowerOff, 1, {1}); }

uint16_t TVireloHidTool::SetupComms(TCommsType CommsType, TCommsSpeed CommsSpeed) {
  return Command(ctcmd::SetupComms, 2, {Wire(CommsType), Wire(CommsSpeed)});
}

uint16_t TVireloHidTool::Comms_I2C_Custom_Speed(uint16_t Speed) {
  // Example: 400 gives 400000 = 0x061A80, sent as 0x06, 0x1A and 0x80. The product is taken in 32
  // bits, but only its low 24 bits go out.
  const uint32_t hertz = static_cast<uint32_t>(Speed) * 1000;  // sent as 24 bits, high first
  return Command(ctcmd::SetupComms, 5,
                 {4, 4, static_cast<uint8_t>(hertz >> 16), static_cast<uint8_t>(hertz >> 8), static_cast<uint8_t>(hertz)});
}

uint16_t TVireloHidTool::SetLSVoltage(TVoltageFollow VoltageFollow) {
  return Command(ctcmd::SetLSVoltage, 1, {Wire(VoltageFollow)});
}

uint16_t TVireloHidTool::SetDUTVoltage(TDUTVoltage DUTVoltage) {
  return Command(ctcmd::SetDUTVoltage, 1, {Wire(DUTVoltage)});
}

uint16_t TVireloHidTool::SetDUTVoltage(double DUTVoltage) {
  const long code = DacCode12(DUTVoltage);
  return Command(ctcmd::SetDUTVoltage, 2, {DacHigh(code), DacLowNibble(code)});
}

uint16_t TVireloHidTool::SetDUTVoltage(double DUTVoltage, double& SelectedVoltage) {
  // Example: 3.3 V gives 3.3 × 128 / 3 = 140.8, which rounds to code 141, sent as one byte.
  const uint8_t code = static_cast<uint8_t>(NearestCode(DUTVoltage * 128 / 3));
  // Continuing the example: 141 × 300 / 128 = 330 in integer arithmetic, so SelectedVoltage reads
  // 3.30.
  const uint16_t result = Command(ctcmd::SetDUTVoltage, 1, {code});
  // code × 3 / 128 volts, cut (not rounded) to whole hundredths.
  SelectedVoltage = result == 0 ? (code * 300 / 128) / 100.0 : 0.0;
  return result;
}

uint16_t TVireloHidTool::SetPSUVoltage(double DUTVoltage) {
  const long code = DacCode12(DUTVoltage);
  // The PSU form goes out as the same command as the DUT form and differs only in bit 0 of the
  // second byte, which DacLowNibble always leaves clear.
  return Command(ctcmd::SetDUTVoltage, 2, {DacHigh(code), static_cast<uint8_t>(DacLowNibble(code) | 1)});
}

uint16_t TVireloHidTool::SetCTID(uint8_t CTID) { return Command(ctcmd::SetCTID, 1, {CTID}); }

// The shorter overloads pass throw-away bytes for the fields they do not return.
uint16_t TVireloHidTool::GetCTFWVersion(uint32_t& CTFWVersion) {
  uint8_t build = 0, release = 0;
  return GetCTFWVersion(CTFWVersion, build, release);
}

uint16_t TVireloHidTool::GetCTFWVersion(uint32_t& CTFWVersion, uint8_t& Build) {
  uint8_t release = 0;
  return GetCTFWVersion(CTFWVersion, Build, release);
}

uint16_t TVireloHidTool::GetCTFWVersion(uint32_t& CTFWVersion, uint8_t& Build, uint8_t& Release) {
  const uint16_t result = Command(ctcmd::GetVersion, 0);
  if (result != 0) return result;
  // High nibble of reply byte 1. The streaming calls use it as the ID under which a CT's frame
  // counter is registered and erased.
  FLastDevID = Receive[1] >> 4;
  // Bytes 4..7 big-endian; build and release are bytes 8 and 9. On failure the outputs and
  // FLastDevID keep their earlier values.
  CTFWVersion = CardinalAt(Receive, 4);
  Build = Receive[8];
  Release = Receive[9];
  return 0;
}

uint16_t TVireloHidTool::CommsRead(uint8_t Size, TVrlByteArray& ReturnData) {
  ClearHead(ReturnData);
  const uint16_t result = Command(ctcmd::CommsRead, 1, {Size});
  // Reply data starts at byte 4.
  if (result == 0) std::copy_n(Receive.begin() + 4, Size, ReturnData.begin());
  return result;
}

// Writes Size bytes in reports of at most 32 data bytes. Longer writes keep the bus transaction
// open between chunks (stop bit off before the first, restored before the last). The reply
// bytes of each chunk replace Data's bytes at the same positions once the whole write succeeded.
uint16_t TVireloHidTool::CommsWrite(uint16_t Size, TVrlByteArray& Data) {
  // The write is cut to the buffer size; each chunk's length byte is its own byte count.
  const int size = std::min<int>(Size, kVrlByteArraySize);
  // Replies are gathered here, not in Data, because each following Command overwrites Receive.
  // Data is written only after every chunk succeeded, so a failed write leaves it as it was passed
  // in.
  std::fill_n(FCommsWriteReply.begin(), size, 0);
  bool stopOff = false;
  int start = 0;
  for (;;) {
    // Example, 70 bytes: chunks of 32, 32 and 6, with the stop bit turned off before the first
    // chunk and restored before the 6-byte one. A write of 32 bytes or fewer goes out in one chunk
    // with no stop-bit commands.
    const bool last = size - start <= kChunk;
    if (!last && !stopOff) {
      StopBitControl(TStopBitControl::sbOff);
      stopOff = true;
    } else if (last && stopOff) {
      StopBitControl(TStopBitControl::sbRestore);
      stopOff = false;
    }
    const int chunk = last ? size - start : kChunk;
    const uint16_t result = Command(ctcmd::CommsWrite, static_cast<uint8_t>(chunk), {}, Data.data() + start, chunk);
    if (result != 0) return result;
    std::copy_n(Receive.begin() + 4, chunk, FCommsWriteReply.begin() + start);
    start += chunk;
    if (last) break;
  }
  std::copy_n(FCommsWriteReply.begin(), size, Data.begin());
  return 0;
}

uint16_t TVireloHidTool::ConfigI2C(TI2CType I2CType, TPullUpResistors PullUpResistors, uint8_t I2CDeviceAddress,
                                   TReadyPin ReadyPin, TI2CStopCommand I2CStopCommand, TI2CPolling I2CPolling) {
  return Command(ctcmd::ConfigI2C, 6,
                 {Wire(I2CType), Wire(PullUpResistors), I2CDeviceAddress, Wire(ReadyPin), Wire(I2CStopCommand),
                  Wire(I2CPolling)});
}

uint16_t TVireloHidTool::ConfigI2C(TI2CType I2CType, TPullUpResistors PullUpResistors, uint8_t I2CDeviceAddress,
                                   TReadyPin ReadyPin, TI2CStopCommand I2CStopCommand, TI2CPolling I2CPolling,
                                   TI2CAddressSize I2CAddressSize) {
  return Command(ctcmd::ConfigI2C, 7,
                 {Wire(I2CType), Wire(PullUpResistors), I2CDeviceAddress, Wire(ReadyPin), Wire(I2CStopCommand),
                  Wire(I2CPolling), Wire(I2CAddressSize)});
}

uint16_t TVireloHidTool::IORead(uint8_t IONumber, uint8_t& State) {
  const uint16_t result = Command(ctcmd::IORead, 1, {IONumber});
  // State is written only for a reply of 1 or 2; any other value, or a failure, leaves the
  // caller's value.
  if (result == 0 && (Receive[4] == 1 || Receive[4] == 2)) State = Receive[4];
  return result;
}

uint16_t TVireloHidTool::IOWrite(uint8_t IONumber, uint8_t State) { return Command(ctcmd::IOWrite, 2, {IONumber, State}); }

uint16_t TVireloHidTool::I2CRead(uint16_t Address, uint8_t SizeToRead, TVrlByteArray& ReturnData) {
  ClearHead(ReturnData);
  // The length byte tells the number of address bytes.
  const uint16_t result = Command(ctcmd::I2CRead, 2, {Hi(Address), Lo(Address), SizeToRead});
  if (result == 0) std::copy_n(Receive.begin() + 4, SizeToRead, ReturnData.begin());
  return result;
}

uint16_t TVireloHidTool::I2CRead8(uint8_t Address, uint8_t SizeToRead, TVrlByteArray& ReturnData) {
  ClearHead(ReturnData);
  // The 8-bit form sends one address byte with length byte 1.
  const uint16_t result = Command(ctcmd::I2CRead, 1, {Address, SizeToRead});
  if (result == 0) std::copy_n(Receive.begin() + 4, SizeToRead, ReturnData.begin());
  return result;
}

uint16_t TVireloHidTool::I2CRead(uint8_t AddressSize, const TVrlByteArray& Address, uint8_t SizeToRead,
                                 TVrlByteArray& ReturnData) {
  // Built by hand instead of through Command: AddressSize bytes of Address from byte 4, with
  // SizeToRead right after them.
  ClearHead(ReturnData);
  ClearHead(Send);
  ClearHead(Receive);
  Send[2] = ctcmd::I2CRead;
  Send[3] = AddressSize;
  std::copy_n(Address.begin(), AddressSize, Send.begin() + 4);
  Send[4 + AddressSize] = SizeToRead;
  const uint16_t result = SendReceive(Send, Receive);
  if (result == 0) std::copy_n(Receive.begin() + 4, SizeToRead, ReturnData.begin());
  return result;
}

uint16_t TVireloHidTool::StopBitControl(TStopBitControl Control) {
  return Command(ctcmd::StopBitControl, 1, {Wire(Control)});
}

uint16_t TVireloHidTool::EventMode(bool Enabled) {
  // FEventMode is recorded before sending, so it holds the requested state even when the command
  // fails. The four-word form below leaves it unchanged.
  FEventMode = Enabled;
  return Command(ctcmd::EventMode, 1, {Flag(Enabled)});
}

uint16_t TVireloHidTool::EventMode(bool Enabled, uint16_t WaitTime) {
  FEventMode = Enabled;
  return Command(ctcmd::EventMode, 3, {Flag(Enabled), Hi(WaitTime), Lo(WaitTime)});
}

uint16_t TVireloHidTool::EventMode(uint8_t Enabled, uint16_t Param2, uint16_t Param3, uint16_t Param4) {
  return Command(ctcmd::EventMode, 7, {Enabled, Hi(Param2), Lo(Param2), Hi(Param3), Lo(Param3), Hi(Param4), Lo(Param4)});
}

// The CT buffers the block (command 28, one report per 32 bytes, byte 3 the chunk index) and
// writes it to the DUT in one transaction on command 29.
uint16_t TVireloHidTool::WriteLongBuffer(uint8_t AddrSize, uint16_t Address, const TVrlByteArray& BytesToWrite,
                                         uint16_t WriteSize) {
  const int size = std::min<int>(WriteSize, kVrlByteArraySize);
  if (size == 0) return kResInvalidParameter;
  // Example, 70 bytes: chunk indexes 0, 1 and 2 carry 32, 32 and 6 bytes, then the write command
  // follows. Any failed chunk returns before the write command.
  for (int start = 0, index = 0; start < size; start += kChunk, ++index) {
    const int chunk = std::min(kChunk, size - start);
    const uint16_t result =
        Command(ctcmd::LongBufferChunk, static_cast<uint8_t>(index), {}, BytesToWrite.data() + start, chunk);
    if (result != 0) return result;
  }
  return Command(ctcmd::LongBufferWrite, 5, {AddrSize, Hi(Address), Lo(Address), Hi(WriteSize), Lo(WriteSize)});
}

// The two forms differ in the second head byte, 1 against 2, and the 8-bit form sends 0 in the
// place of the high address byte.
uint16_t TVireloHidTool::ReadLongBuffer8(uint8_t Address, uint16_t ReadLength) {
  return Command(ctcmd::ReadLongBuffer, 6, {2, 1, 0, Address, Hi(ReadLength), Lo(ReadLength)});
}

uint16_t TVireloHidTool::ReadLongBuffer(uint16_t Address, uint16_t ReadLength) {
  return Command(ctcmd::ReadLongBuffer, 6, {2, 2, Hi(Address), Lo(Address), Hi(ReadLength), Lo(ReadLength)});
}

uint16_t TVireloHidTool::WaitForRdy(bool Enabled) { return Command(ctcmd::WaitForRdy, 1, {Flag(Enabled)}); }
uint16_t TVireloHidTool::SoftReset() { return Command(ctcmd::SoftReset, 0); }
uint16_t TVireloHidTool::EnterDFU() { return Command(ctcmd::EnterDFU, 0); }

// ---------------------------------------------------------------------------------------------
// Streaming

int TVireloHidTool::CurrentStreamingSlot() {
  // Goes through DeviceForExchange, so the index may be corrected on the way. Gives -1 when there
  // is no CT or the CT holds no registry slot.
  THidDevice* device = DeviceForExchange();
  return device ? FDevList->FindStreamingSlot(device) : -1;
}

void TVireloHidTool::RegisterStream() {
  // Reached only after a successful command, which needs a list, so FDevList is set here.
  FDevList->SetIsStreaming(true);
  TStreamingDevices& registry = FDevList->StreamingDevices();
  // The first free slot: taking slot count − 1 regardless would overwrite another CT's entry
  // after an earlier CT stopped out of order.
  const auto slot = std::find(registry.Device.begin(), registry.Device.end(), nullptr);
  // With all 16 slots taken nothing is registered, but IsStreaming is still set and the counter
  // entry below is still added.
  if (slot != registry.Device.end()) {
    *slot = CurrentDevice();
    ++registry.NumberOfDevices;
    // The slot's ID is how an unplug finds this CT's counter: it is set for every kind of start.
    registry.DeviceID[slot - registry.Device.begin()] = FLastDevID;
  }
  // Each streaming CT's expected frame counter starts at 0.
  FDevList->StreamingCounter().Add(FLastDevID, 0);
}

uint16_t TVireloHidTool::StartStreaming(uint8_t NoBytesToStream, const TVrlByteArray& BytesToStream) {
  // A CT already in the registry is refused before any report is sent.
  if (CurrentStreamingSlot() >= 0) return kResAlreadyStreaming;
  uint32_t version = 0;
  // RegisterStream files the slot and the counter under the ID read here.
  GetCTFWVersion(version);  // refreshes LastDevID
  int start = 0;
  int remaining = NoBytesToStream;
  // Example, 70 bytes: byte 3 reads 70, 38, then 6, with 32, 32 and 6 data bytes. With 0 bytes,
  // one report goes out with byte 3 at 0 and no data. A failed chunk returns before anything is
  // registered.
  do {
    const int chunk = std::min(kChunk, remaining);
    // Byte 3 counts the definition bytes still to send, this chunk included.
    const uint16_t result = Command(ctcmd::StartStreaming, static_cast<uint8_t>(remaining), {},
                                    BytesToStream.data() + start, chunk);
    if (result != 0) return result;
    start += chunk;
    remaining -= chunk;
  } while (remaining > 0);
  RegisterStream();
  return 0;
}

uint16_t TVireloHidTool::SetLongStreamingLength(uint16_t Size) {
  // The one-argument form zeroes the setup fields, so StartLongStreaming then sends a definition
  // as long as the frame.
  const uint16_t result = Command(ctcmd::SetLongStreamingLength, 2, {Hi(Size), Lo(Size)});
  if (result == 0) {
    FDevList->LongStreamingLength = Size;
    FDevList->LongStreamingSetupLength = 0;
    FDevList->LongStreamingSetupPackets = 0;
  }
  return result;
}

uint16_t TVireloHidTool::SetLongStreamingLength(uint16_t Size, uint16_t SetupSize) {
  if (SetupSize < 4) return kResInvalidParameter;
  const uint16_t result =
      Command(ctcmd::SetLongStreamingLength, 4, {Hi(Size), Lo(Size), Hi(SetupSize), Lo(SetupSize)});
  if (result == 0) {
    FDevList->LongStreamingLength = Size;
    FDevList->LongStreamingSetupLength = SetupSize;
    // Rounded up to whole 32-byte packets: a setup size of 70 gives 3.
    FDevList->LongStreamingSetupPackets = (SetupSize + kChunk - 1) / kChunk;
  }
  return result;
}

uint16_t TVireloHidTool::StartLongStreaming(const TVrlByteArray& BytesToStream) {
  if (!FDevList) return kResNoHardware;
  if (CurrentStreamingSlot() >= 0) return kResAlreadyStreaming;
  // A nonzero setup packet count is set only by the two-argument SetLongStreamingLength and means
  // the definition has its own length.
  const bool definitionSized = FDevList->LongStreamingSetupPackets != 0;
  const int length = definitionSized ? FDevList->LongStreamingSetupLength : FDevList->LongStreamingLength;
  if (length > kVrlByteArraySize) return kResInvalidParameter;
  int index = 0;
  int start = 0;
  do {
    // A length of 0 still sends one chunk with no data.
    const int chunk = std::min(kChunk, length - start);
    // Byte 3 is the chunk index.
    const uint16_t result = Command(ctcmd::StartLongStreaming, static_cast<uint8_t>(index), {},
                                    BytesToStream.data() + start, chunk);
    if (result != 0) return result;
    start += chunk;
    ++index;
  } while (start < length);

  const int frameLength = FDevList->LongStreamingLength;
  // Index of the last 32-byte packet of a frame: 100 bytes gives 3 (packets 0..3), 64 gives 1, and
  // 0 gives 0.
  const int lastPacketOfFrame = frameLength % kChunk != 0 ? frameLength / kChunk : std::max(frameLength / kChunk - 1, 0);
  // Without a separate definition length the definition is the frame, so the chunk count less one
  // gives the same index.
  FDevList->LongStreamingPackets = definitionSized ? lastPacketOfFrame : index - 1;
  FDevList->DoLongStream = true;
  RegisterStream();
  return 0;
}

uint16_t TVireloHidTool::StopStreaming() {
  const int slot = CurrentStreamingSlot();
  // The slot is freed before the stop command is sent.
  if (slot >= 0) {
    FDevList->StreamingDevices().Device[slot] = nullptr;
    --FDevList->StreamingDevices().NumberOfDevices;
  }
  uint32_t version = 0;
  GetCTFWVersion(version);  // refreshes LastDevID
  const uint16_t result = Command(ctcmd::StopStreaming, 0);
  if (result != 0) return result;
  // IsStreaming is cleared only once no CT is left registered, while DoLongStream is cleared
  // whichever CT stops.
  if (FDevList->StreamingDevices().NumberOfDevices <= 0) FDevList->SetIsStreaming(false);
  FDevList->DoLongStream = false;
  TStreamingCounter& counters = FDevList->StreamingCounter();
  // The counter is looked up by the ID just read, and JustStopped is raised only when an entry was
  // found.
  const int counter = counters.Find(FLastDevID);
  if (counter >= 0) {
    counters.Erase(counter);
    FDevList->JustStopped = true;
  }
  return 0;
}

uint16_t TVireloHidTool::InStreamingWrite(uint8_t DataLeng, uint8_t ChanNum, uint8_t ChanIndex, uint8_t Address,
                                          const TVrlByteArray& Data) {
  // The length byte counts the three head bytes plus the data.
  return Command(ctcmd::InStreamingWrite, static_cast<uint8_t>(DataLeng + 3), {ChanNum, ChanIndex, Address},
                 Data.data(), DataLeng);
}

// ---------------------------------------------------------------------------------------------
// Production-tester and other products' commands

uint16_t TVireloHidTool::LogicType(TLogicType NewType) { return Command(1, 1, {Wire(NewType)}); }

uint16_t TVireloHidTool::GetStart(bool& Start) {
  const uint16_t result = Command(2, 0);
  // Start is false on any failure.
  Start = result == 0 && Receive[4] == 1;
  return result;
}

uint16_t TVireloHidTool::SendBins(uint8_t Bin1, uint8_t Bin2, uint8_t Bin3, uint8_t Bin4) {
  return Command(3, 4, {Bin1, Bin2, Bin3, Bin4});
}

uint16_t TVireloHidTool::EnterTM(uint8_t StartupPulseTimeMSB, uint8_t StartupPulseTimeLSB, uint8_t PulseWidthMSB,
                                 uint8_t PulseWidthLSB, uint8_t StartState, uint8_t PulseCount, uint8_t MCLR_LowTime,
                                 uint8_t RDY_WaitTime) {
  // The eight parameter bytes go in argument order; the two-byte form below uses the same command
  // number.
  return Command(4, 8,
                 {StartupPulseTimeMSB, StartupPulseTimeLSB, PulseWidthMSB, PulseWidthLSB, StartState, PulseCount,
                  MCLR_LowTime, RDY_WaitTime});
}

uint16_t TVireloHidTool::EnterTM(uint8_t Address, uint8_t Data) { return Command(4, 2, {Address, Data}); }

uint16_t TVireloHidTool::FuseBurnConnect(uint8_t P1, uint8_t P2, uint8_t P3, uint8_t P4) {
  return Command(14, 4, {P1, P2, P3, P4});
}

uint16_t TVireloHidTool::DetectRFModule(bool& Detected) {
  const uint16_t result = Command(22, 0);
  // An RF comms time-out (low byte 0xFD) means a module is there but did not answer.
  Detected = result == 0 ? Receive[4] == 1 : (result & 0xFF) == 0xFD;
  return result;
}

uint16_t TVireloHidTool::EventMode(uint8_t P1, uint16_t P2, uint16_t P3, uint16_t P4, uint8_t P5) {
  return Command(ctcmd::EventMode, 8, {P1, Hi(P2), Lo(P2), Hi(P3), Lo(P3), Hi(P4), Lo(P4), P5});
}

uint16_t TVireloHidTool::Config1WireBus(uint8_t P1, TPullups1Wire Pullups, uint8_t P3, uint8_t P4, uint8_t P5,
                                        uint8_t P6, uint8_t P7, uint16_t P8, uint8_t P9, uint8_t P10, uint8_t P11,
                                        uint8_t P12) {
  // P8 is sent high byte first.
  return Command(31, 12, {P1, Wire(Pullups), P3, P4, P5, P6, P7, Hi(P8), Lo(P8), P9, P10, P11, P12});
}

uint16_t TVireloHidTool::TesterStamp(uint16_t Year, uint8_t Month, uint8_t Day, uint8_t Hour, uint8_t Minute,
                                     uint8_t Second) {
  // Year high byte first, then month through second.
  return Command(46, 7, {Hi(Year), Lo(Year), Month, Day, Hour, Minute, Second});
}

uint16_t TVireloHidTool::InitTester(uint32_t Version, uint8_t Build, uint8_t AlphaBeta, uint16_t ProductNumber) {
  // The version goes out as four bytes, high first, the order CardinalAt reads it back in.
  // DeInitTester sends the same command with no payload.
  return Command(47, 8,
                 {static_cast<uint8_t>(Version >> 24), static_cast<uint8_t>(Version >> 16),
                  static_cast<uint8_t>(Version >> 8), static_cast<uint8_t>(Version), Build, AlphaBeta,
                  Hi(ProductNumber), Lo(ProductNumber)});
}

uint16_t TVireloHidTool::DeInitTester() { return Command(47, 0); }
uint16_t TVireloHidTool::PassReply(bool Retest) { return Command(48, 1, {Flag(Retest)}); }

uint16_t TVireloHidTool::GetTesterFWVersion(uint32_t& CTFWVersion, uint8_t& Build, uint8_t& AlphaBeta,
                                            uint16_t& ProductNumber, uint16_t& TesterNumber) {
  // Reuses the version reply left in Receive. Byte 9, which GetCTFWVersion returns as Release, is
  // read here as AlphaBeta.
  const uint16_t result = GetCTFWVersion(CTFWVersion, Build);
  if (result != 0) return result;
  AlphaBeta = Receive[9];
  ProductNumber = WordAt(Receive, 10);
  TesterNumber = WordAt(Receive, 12);
  return 0;
}

uint16_t TVireloHidTool::IsTesterInit(bool& Init) {
  const uint16_t result = Command(ctcmd::GetVersion, 0);
  // Byte 14 of the version reply; Init is left unchanged on failure.
  if (result == 0) Init = Receive[14] != 0;
  return result;
}

uint16_t TVireloHidTool::GetChecksums(uint16_t& ProgramChecksum, uint16_t& EepromChecksum) {
  const uint16_t result = Command(64, 0);
  if (result == 0) {
    // Both checksums are big-endian, at bytes 4-5 and 6-7, and are left unchanged on failure, as
    // in SwimExit.
    ProgramChecksum = WordAt(Receive, 4);
    EepromChecksum = WordAt(Receive, 6);
  }
  return result;
}

uint16_t TVireloHidTool::LoadBuffer(uint16_t Address, uint8_t DataLength, const TVrlByteArray& Data) {
  // The length byte counts the two address bytes plus the data.
  return Command(65, static_cast<uint8_t>(DataLength + 2), {Hi(Address), Lo(Address)}, Data.data(), DataLength);
}

uint16_t TVireloHidTool::SwimProgram(uint16_t Address) { return Command(66, 2, {Hi(Address), Lo(Address)}); }
uint16_t TVireloHidTool::SwimEnterTM() { return Command(67, 0); }

uint16_t TVireloHidTool::WOTF(uint8_t DataLength, uint32_t Address, const TVrlByteArray& Data) {
  // Length byte 0, with DataLength as the first head byte and the address as 24 bits, high first;
  // address bits above 23 are not sent.
  return Command(68, 0,
                 {DataLength, static_cast<uint8_t>(Address >> 16), static_cast<uint8_t>(Address >> 8),
                  static_cast<uint8_t>(Address)},
                 Data.data(), DataLength);
}

uint16_t TVireloHidTool::ROTF(uint8_t DataLength, uint32_t Address, TVrlByteArray& Data) {
  const uint16_t result = Command(69, 0,
                                  {DataLength, static_cast<uint8_t>(Address >> 16), static_cast<uint8_t>(Address >> 8),
                                   static_cast<uint8_t>(Address)});
  if (result == 0) std::copy_n(Receive.begin() + 4, DataLength, Data.begin());
  return result;
}

uint16_t TVireloHidTool::SwimEntry() { return Command(80, 0); }

uint16_t TVireloHidTool::SwimExit(uint16_t& ProgramChecksum, uint16_t& EepromChecksum) {
  const uint16_t result = Command(81, 0);
  if (result == 0) {
    ProgramChecksum = WordAt(Receive, 4);
    EepromChecksum = WordAt(Receive, 6);
  }
  return result;
}

uint16_t TVireloHidTool::ConnectDevice(uint8_t& Device) {
  const uint16_t result = Command(83, 0);
  // Device reads 0 when the command fails.
  Device = result == 0 ? Receive[4] : 0;
  return result;
}

uint16_t TVireloHidTool::Swim_GetCRC(uint16_t& CRC) {
  const uint16_t result = Command(84, 0);
  if (result == 0) CRC = WordAt(Receive, 4);
  return result;
}

uint16_t TVireloHidTool::SelectDUT(uint8_t DUTNumber) { return Command(129, 1, {DUTNumber}); }

uint16_t TVireloHidTool::SetRelaySelection(uint8_t RelayMSB, uint8_t RelayLSB) {
  return Command(130, 2, {RelayMSB, RelayLSB});
}

uint16_t TVireloHidTool::SetSelectedRelays(uint8_t RelayBank, uint8_t RelayMSB, uint8_t RelayLSB) {
  return Command(131, 3, {RelayBank, RelayMSB, RelayLSB});
}

uint16_t TVireloHidTool::GetSelectedRelays(uint8_t RelayBank, uint8_t& RelayMSB, uint8_t& RelayLSB) {
  // Both outputs are zeroed first, so a failure returns 0 in each.
  RelayMSB = 0;
  RelayLSB = 0;
  const uint16_t result = Command(132, 1, {RelayBank});
  if (result == 0) {
    RelayMSB = Receive[4];
    RelayLSB = Receive[5];
  }
  return result;
}

// Colours go through LedWire, so the UB40 variants send swapped codes.
uint16_t TVireloHidTool::SetLED(TLedColor LedColor) { return Command(193, 1, {LedWire(LedColor)}); }
uint16_t TVireloHidTool::UB30HwCheck() { return Command(194, 0); }

uint16_t TVireloHidTool::AddOnCheck(uint8_t& AddOnBoard) {
  AddOnBoard = 0;
  const uint16_t result = Command(195, 0);
  if (result == 0) AddOnBoard = Receive[4];
  return result;
}

uint16_t TVireloHidTool::SetDataTime(uint16_t Year, uint8_t Month, uint8_t Day, uint8_t Hour, uint8_t Min, uint8_t Sec) {
  // Year high byte first, then month through second, followed by fixed bytes sent as they stand.
  return Command(207, 13, {Hi(Year), Lo(Year), Month, Day, Hour, Min, Sec, 1, 8, 1, 10, 0, 4, 0});
}

uint16_t TVireloHidTool::SetHaltCharge(bool Enabled) { return Command(209, 1, {Flag(Enabled)}); }

void TVireloHidTool::ShowSelectedDevice() {
  // Six colour changes 100 ms apart take about half a second and block the calling thread; SetLED
  // results are not checked.
  constexpr TLedColor kBlink[] = {TLedColor::lcRed, TLedColor::lcGreen, TLedColor::lcRed,
                                  TLedColor::lcGreen, TLedColor::lcRed, TLedColor::lcGreen};
  bool first = true;
  for (TLedColor color : kBlink) {
    if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first = false;
    SetLED(color);
  }
}
