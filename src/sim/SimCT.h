#pragma once
// A simulated Configuration Tool (CT): the protocol model of one CT with a DUT behind it.
//
// Input is one output report as hid_write gets it: byte 0 the report ID (0), then the 64 bytes
// message ID, command, length byte, payload. Output goes to the sink as input reports of 64
// bytes as hid_read returns them for an unnumbered report, i.e. without the report-ID byte:
//   [0] CT ID << 4 | report type, [1] message ID, [2] length byte, [3..] data.
// Ordinary replies have type 0x1 and echo the command's message ID; error replies have type 0xE
// with the 16-bit code (high byte the command, low byte the reason) in [3] and [4].
//
// Stream reports: [0] CT ID << 4 | 0xF, [1] frame counter (the same in every report of a frame,
// +1 modulo 256 per frame, 0 after each start), [2] normal stream: the frame bytes from this
// report to the end of the frame, long stream: the packet index, [3..34] up to 32 frame bytes.
// Long-buffer data: [0] CT ID << 4 | 0xB, [1] 0xFF, [2] packet index, [3..34] up to 32 bytes.
// Stream errors: [0] CT ID << 4 | 0xE, [1] 0, [2] 2, [3] 0, [4] the code.
//
// The CT's own limits and refusals (besides the per-command parameter checks, low byte 0xFE):
// - DUT supply: any setting is taken, power-on refuses one outside 1.6 V..5.5 V (0x0201).
// - Comms (commands 10, 11, 12, 18, 21, 29, 30) need a comms type (cmd << 8 | 0x01) and DUT power
//   (cmd << 8 | 0x03, stream starts 0x0C05); the comms set-up needs the IC type (0x0503).
// - Both stream starts report their refusals with the stream-start codes 0x0Cxx, the codes
//   that the CT's table has for them. A normal-stream frame is at most 255 bytes (0x0C02), a
//   long-stream frame at most 8192 bytes and equal to the length set with command 20. A start
//   while streaming restarts the stream with the new definition; power-off ends it.
// - Long-buffer writes take at most 256 chunks (8192 bytes); a long-buffer read at most 8160
//   bytes, so that a packet index never reaches 0xFF.
// - I2C device addresses 0x08..0x77 (0x0F04); event mode on needs the ready line (0x1A01).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/CtIds.h"

#include "sim/SimChipConfig.h"
#include "sim/SimDut.h"

inline constexpr size_t kSimReportSize = 64;  // input and output reports, report-ID byte not counted

struct TSimCtOptions {
  uint8_t CtId = 0;                 // 0..15
  // The model on the bus (USB product ID and product string) and its firmware: by default a UB40
  // with its current firmware.
  uint16_t ProductID = kSimCtProductID;
  std::string Product = CtModelInfo(TCtModel::UB40)->UsbProduct;
  uint32_t FirmwareVersion = CtModelInfo(TCtModel::UB40)->Firmware;
  uint8_t Build = CtModelInfo(TCtModel::UB40)->Build;
  uint8_t Release = CtModelInfo(TCtModel::UB40)->Release;
  int ReportRate = 100;             // stream frames per second when the bus clocks the CT
  bool ManualClock = false;         // true: frames only through EmitFrames (deterministic tests)
  // The DUT that TSimBus::PlugCT puts behind the CT: a simulated trackpad controller (TSimTrackpad)
  // configured by Chip, or with PlainDut a TSimRegisterDut. A TSimCT made directly starts with a
  // TSimRegisterDut.
  bool PlainDut = false;
  TSimChipConfig Chip;

  // A CT of Model with the model's current firmware.
  static TSimCtOptions OfModel(TCtModel Model);
};

// Which writes to the communication-window close register 0xEEEE the CT refuses with 0x0B03.
enum class TCloseWriteRefusal { Never, OutsideEventMode, Always };

// Fault switches; each holds until changed. One-shot faults are the methods of TSimCT below.
struct TSimCtFaults {
  bool NoAnswer = false;               // commands vanish: nothing is done, nothing answered
  bool StaleReplyFirst = false;        // each reply is preceded by a reply to the previous message ID
  int StreamReportsBeforeReply = 0;    // stream reports sent between each command and its reply
  bool ReadyNeverComes = false;        // the DUT's ready line stays low: event mode on gives 0x1A01
  TCloseWriteRefusal RefuseCloseWrite = TCloseWriteRefusal::Never;
  bool Busy = false;                   // the CT is held by someone else: power-on gives 0x0203
};

// The I2C set-up of command 15, wire values.
struct TSimI2CConfig {
  uint8_t Type = 2, PullUps = 2, Address = 0x74, ReadyPin = 3, Stop = 2, Polling = 1, AddressSize = 1;
};

// What the CT has been told by the host; a soft reset returns all of it to these defaults.
struct TSimLinkState {
  bool PowerOn = false;
  bool PsuOn = false;
  uint16_t ICType = 0;          // 0: none selected
  double DutVoltage = 3.3;      // volts
  double PsuVoltage = 3.3;
  uint8_t LSFollow = 2;
  uint8_t CommsType = 0;        // 0: none selected
  uint32_t CommsSpeed = 0;      // 1..3, or a custom I2C speed in Hz
  TSimI2CConfig I2C;
  bool EventMode = false;
  bool WaitForRdy = false;
  bool StopBitOff = false;
  std::array<uint8_t, 8> IOStates{1, 1, 1, 1, 1, 1, 1, 1};
};

class TSimCT {
public:
  using TReportSink = std::function<void(const uint8_t* Report)>;  // kSimReportSize bytes
  static constexpr int kAnyCommand = -1;

  explicit TSimCT(const TSimCtOptions& Options = {});
  ~TSimCT();
  TSimCT(const TSimCT&) = delete;
  TSimCT& operator=(const TSimCT&) = delete;

  // Where the CT's input reports go; without a sink they are lost.
  void SetSink(TReportSink Sink) { FSink = std::move(Sink); }
  // Replaces the DUT (default: a TSimRegisterDut).
  void SetDut(std::unique_ptr<TSimDut> Dut);
  TSimDut& Dut() { return *FDut; }

  // Takes one output report (Data[0] the report ID, then up to 64 bytes; shorter reports are
  // zero-filled) and sends the answers to the sink at once. False when the report cannot be
  // delivered (report ID not 0, longer than 65 bytes): nothing happens then.
  bool HandleOutputReport(const uint8_t* Data, size_t Length);

  // Completes the next stream frame: a frame that a fault left half-sent, else a new one.
  // False when the CT does not stream.
  bool EmitFrame();
  int EmitFrames(int Count);

  uint8_t CtId() const { return FCtId; }
  const TSimLinkState& Link() const { return FLink; }
  bool IsStreaming() const { return FStream.Running; }
  bool IsLongStream() const { return FStream.Running && FStream.Long; }
  uint8_t FrameCounter() const { return FStream.Counter; }
  int ReportRate() const { return FReportRate; }
  // Fixes the stream rate; until then the CT streams at its DUT's report rate, if it has one.
  void SetReportRate(int FramesPerSecond);
  // Stream frames per second while the bus clocks the CT.
  int StreamRate() const;
  bool ManualClock() const { return FManualClock; }
  void SetManualClock(bool Manual) { FManualClock = Manual; }
  void SetFirmwareVersion(uint32_t Version, uint8_t Build, uint8_t Release);

  // Fault switches (see TSimCtFaults) and one-shot faults.
  TSimCtFaults& Faults() { return FFaults; }
  // The next command (or the next one with number Command) is not done but answered with an
  // error reply carrying Code.
  void InjectErrorReply(uint16_t Code, int Command = kAnyCommand);
  // The next Count frames are lost: the DUT cycles, nothing is sent, the counter jumps by Count.
  void DropFrames(int Count);
  // The next long-stream frame of two packets or more sends its last two packets swapped.
  void SwapNextLongPackets() { FSwapPending = true; }
  // Sends a stream error report with Code now.
  void SendStreamError(uint8_t Code);

private:
  struct TCommand {
    uint8_t MessageID;
    uint8_t Number;
    uint8_t Length;          // the length byte as sent
    const uint8_t* Payload;  // kSimReportSize - 3 bytes
  };
  struct TStreamBlock {
    uint16_t Address;
    uint16_t Length;
  };
  struct TStreamState {
    bool Running = false;
    bool Long = false;
    uint8_t Counter = 0;
    std::vector<TStreamBlock> Blocks;
    std::vector<uint8_t> Frame;    // sized at start, filled per frame
    size_t FrameLength = 0;
    // The frame being sent.
    bool InFlight = false;
    int PacketCount = 0;
    int NextOrdinal = 0;
    bool Swapped = false;
    // Definition being received (commands 12 and 21).
    enum class TReceiving { None, Normal, Long } Receiving = TReceiving::None;
    std::vector<uint8_t> Definition;
    size_t DefinitionExpected = 0;
    // Long-stream lengths (command 20).
    uint16_t LongLength = 0;
    uint16_t LongSetupLength = 0;
  };

  void Reply(const TCommand& Cmd, uint16_t Result);
  void Send(uint8_t Type, uint8_t Second, uint8_t LengthByte, const uint8_t* Data, size_t Count);
  uint16_t Execute(const TCommand& Cmd);

  uint16_t SetICType(const TCommand& Cmd);
  uint16_t PowerOn(const TCommand& Cmd);
  uint16_t PowerOff(const TCommand& Cmd);
  uint16_t SetupComms(const TCommand& Cmd);
  uint16_t SetLSVoltage(const TCommand& Cmd);
  uint16_t SetDUTVoltage(const TCommand& Cmd);
  uint16_t SetCTID(const TCommand& Cmd);
  uint16_t GetVersion(const TCommand& Cmd);
  uint16_t CommsRead(const TCommand& Cmd);
  uint16_t CommsWrite(const TCommand& Cmd);
  uint16_t StartStreaming(const TCommand& Cmd);
  uint16_t StopStreaming(const TCommand& Cmd);
  uint16_t ConfigI2C(const TCommand& Cmd);
  uint16_t IORead(const TCommand& Cmd);
  uint16_t IOWrite(const TCommand& Cmd);
  uint16_t I2CRead(const TCommand& Cmd);
  uint16_t StopBitControl(const TCommand& Cmd);
  uint16_t SetLongStreamingLength(const TCommand& Cmd);
  uint16_t StartLongStreaming(const TCommand& Cmd);
  uint16_t EventMode(const TCommand& Cmd);
  uint16_t InStreamingWrite(const TCommand& Cmd);
  uint16_t LongBufferChunk(const TCommand& Cmd);
  uint16_t LongBufferWrite(const TCommand& Cmd);
  uint16_t ReadLongBuffer(const TCommand& Cmd);
  uint16_t WaitForRdy(const TCommand& Cmd);
  uint16_t SoftReset(const TCommand& Cmd);

  // Comms checks shared by the DUT transfers: comms type selected, then DUT power.
  uint16_t CommsReady(uint8_t Command) const;
  uint16_t StreamStartReady() const;
  uint16_t WriteTransaction();
  uint16_t BeginStream(bool Long);
  void EndStream();
  void SetPower(bool On);

  bool SendStreamReport();
  void SendIdleStreamReport();
  bool StartFrame();
  int PacketAtOrdinal(int Ordinal) const;
  void SendLongReadPackets();

  uint8_t FCtId;
  int FReportRate;
  bool FReportRateFixed = false;
  bool FManualClock;
  uint32_t FVersion;
  uint8_t FBuild, FRelease;
  TReportSink FSink;
  std::unique_ptr<TSimDut> FDut;
  TSimLinkState FLink;
  TStreamState FStream;
  TSimCtFaults FFaults;

  // One-shot faults.
  bool FErrorPending = false;
  uint16_t FErrorCode = 0;
  int FErrorCommand = kAnyCommand;
  int FDropPending = 0;
  bool FSwapPending = false;

  uint8_t FPreviousMessageID = 0;
  uint16_t FPointer = 0;                  // register address a comms read continues from
  std::vector<uint8_t> FWriteTransaction;  // comms-write chunks of one bus transaction
  std::vector<uint8_t> FLongBuffer;        // long-buffer chunks (commands 28, 29)
  int FLongChunks = 0;
  std::vector<uint8_t> FLongRead;          // data of a long-buffer read, sent after the reply
  size_t FLongReadLength = 0;
  std::array<uint8_t, kSimReportSize - 3> FReplyData{};
  uint8_t FReplyLength = 0;
};
