// The device list's receive path: stream frame assembly in normal and long mode, the frame
// counter check and its re-synchronisation, long-buffer data, raw mode, stream errors and the
// refusal of malformed reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "link/CtTypes.h"
#include "link/FakeHid.h"
#include "link/VireloDevList.h"

namespace {

using TBytes = std::vector<uint8_t>;

constexpr uint8_t kCtID = 3;
constexpr int kReportData = 64;  // input report size without the report-ID byte

// Frame bytes that differ from position to position.
TBytes FrameBytes(int Length, int Seed = 0) {
  // Byte i is (i*7 + 1 + Seed) mod 256. For example, i=2 with Seed=1 gives 16, so frames with
  // different seeds differ at each position.
  TBytes b(Length);
  for (int i = 0; i < Length; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1 + Seed);
  return b;
}

// A report as the data handler gets it: type byte, then Byte1, Byte2, then Payload, zero-padded.
TBytes Report(uint8_t ID, uint8_t Type, uint8_t Byte1, uint8_t Byte2, const TBytes& Payload = {}, int Size = kReportData) {
  // Sized first to hold the header and the whole payload, then resized to `Size`. A smaller `Size`
  // therefore cuts the report: `Size` 22 with a 20-byte payload keeps 19 payload bytes.
  TBytes r(std::max<int>(Size, 3 + static_cast<int>(Payload.size())), 0);
  r[0] = static_cast<uint8_t>(ID << 4 | Type);
  r[1] = Byte1;
  r[2] = Byte2;
  std::copy(Payload.begin(), Payload.end(), r.begin() + 3);
  r.resize(Size);
  return r;
}

TBytes Piece(const TBytes& Frame, size_t From) {
  // Takes up to 32 bytes from `From`, so the last piece of a frame may be shorter.
  return TBytes(Frame.begin() + From, Frame.begin() + std::min(Frame.size(), From + 32));
}

// Normal stream: byte 2 is the number of frame bytes from this report on.
std::vector<TBytes> NormalFrame(uint8_t Counter, const TBytes& Frame, uint8_t ID = kCtID) {
  // One report per 32 frame bytes. A 70-byte frame gives byte-2 values 70, 38 and 6.
  std::vector<TBytes> r;
  for (size_t pos = 0; pos < Frame.size(); pos += 32)
    r.push_back(Report(ID, kReportStream, Counter, static_cast<uint8_t>(Frame.size() - pos), Piece(Frame, pos)));
  return r;
}

// Long stream: byte 2 is the packet index.
std::vector<TBytes> LongFrame(uint8_t Counter, const TBytes& Frame, uint8_t ID = kCtID) {
  std::vector<TBytes> r;
  // A 1062-byte frame gives packet indices 0..33, which is 34 reports.
  for (size_t pos = 0; pos < Frame.size(); pos += 32)
    r.push_back(Report(ID, kReportStream, Counter, static_cast<uint8_t>(pos / 32), Piece(Frame, pos)));
  return r;
}

// A device that is not a CT, used for reports that come from outside the CT list.
THidDeviceInfo Keyboard() { return THidDeviceInfo{"kbd", 0x046D, 0xC31C, "USB Keyboard", ""}; }

// `Data` is the pointer the event received. `Bytes` is a copy taken during the event, since the
// list's packet buffer is reused by later frames.
struct TEvent {
  uint16_t Size;
  uint8_t ID;
  const uint8_t* Data;
  TBytes Bytes;
};

class StreamTest : public ::testing::Test {
protected:
  // Only plugs ct1 and activates the list. No stream is registered until a test calls
  // `StartStream`.
  void SetUp() override {
    Hid.Plug(FakeCT("ct1"), false);
    List = std::make_unique<TVireloDevList>(Hid);
    CT = Hid.Device("ct1");
    List->Activate();
    List->OnStreaming = Recorder(Streamed);
    List->OnDeviceData = Recorder(DeviceData);
    List->OnStreamingDataMissed = [this](uint8_t ID) { Missed.push_back(ID); };
    List->OnStreamingError = [this](uint16_t Code) { Errors.push_back(Code); };
  }

  TStreamingEvent Recorder(std::vector<TEvent>& Into) {
    // The recorder captures the target vector by reference and copies `Size` bytes at the moment
    // the event fires.
    return [&Into](uint16_t Size, uint8_t ID, const uint8_t* Data) { Into.push_back({Size, ID, Data, TBytes(Data, Data + Size)}); };
  }

  // The registration that the HID tool's stream start makes.
  void StartStream(THidDevice* Dev, uint8_t ID = kCtID) {
    // Uses the next free slot, so a second call adds a second device rather than replacing the
    // first.
    TStreamingDevices& Reg = List->StreamingDevices();
    List->SetStreamingDevice(Reg.NumberOfDevices, Dev);
    List->SetStreamingDeviceID(Reg.NumberOfDevices, ID);
    ++Reg.NumberOfDevices;
    List->StreamingCounter().Add(ID, 0);
    List->SetIsStreaming(true);
  }
  void StartStream() { StartStream(CT); }

  // What the HID tool's long-stream length and start commands leave in the list.
  void StartLongStream(uint16_t Length) {
    List->LongStreamingLength = Length;
    List->LongStreamingSetupLength = 8;
    List->LongStreamingSetupPackets = 1;
    // The last packet index: 70 bytes gives 2, and 64 bytes gives 2 − 1 = 1 because 64 fills two
    // packets exactly.
    List->LongStreamingPackets = Length % 32 ? Length / 32 : Length / 32 - 1;
    List->DoLongStream = true;
    StartStream();
  }

  void Send(const TBytes& r, const std::string& Path = "ct1") {
    // A device the fake controller knows gets the report through the controller, as real hardware
    // would. If no device matches the path at all, nothing is sent.
    if (Hid.Device(Path)) {
      Hid.Deliver(Path, r);
      return;
    }
    // A device the list holds without opening it (not a CT): hand its report over directly.
    for (int i = 0; i < static_cast<int>(List->DeviceNames().size()); ++i)
      if (List->DeviceObject(i)->Info().Path == Path)
        List->CallOnDataEvent(List->DeviceObject(i), 0, r.data(), static_cast<uint16_t>(r.size()));
  }
  void Send(const std::vector<TBytes>& Reports, const std::string& Path = "ct1") {
    for (const TBytes& r : Reports) Send(r, Path);
  }
  // Returns the counter value expected for `ID`, or -1 if that ID has no counter.
  int Expected(uint8_t ID = kCtID) const {
    int i = List->StreamingCounter().Find(ID);
    return i < 0 ? -1 : List->StreamingCounter().Counter[i];
  }
  // The start of the list's assembly buffer. Events that point here carry assembled frames.
  const uint8_t* Packet() const { return List->StreamingPacket().Packet.data(); }

  TFakeHidController Hid;
  std::unique_ptr<TVireloDevList> List;
  TFakeHidDevice* CT = nullptr;
  std::vector<TEvent> Streamed, DeviceData;
  std::vector<uint8_t> Missed;
  std::vector<uint16_t> Errors;
};

// ---------------------------------------------------------------------------------------------
// Frames

struct TFrameCase {
  const char* Name;
  bool Long;
  int Length;
  size_t Reports;
  // One-report frames arrive as the whole 64-byte report. Assembled frames are 3 header bytes plus
  // the frame.
  uint16_t Size;  // of the delivered frame
};

class StreamFrames : public StreamTest, public ::testing::WithParamInterface<TFrameCase> {};

TEST_P(StreamFrames, AssembledOrPassedOnInPlace) {
  const TFrameCase& c = GetParam();
  if (c.Long)
    StartLongStream(static_cast<uint16_t>(c.Length));
  else
    StartStream();
  // A one-report frame must be handed over as the report itself, not copied into the packet.
  const bool InPlace = c.Reports == 1;

  for (uint8_t Counter = 0; Counter < 2; ++Counter) {  // two frames: the second finds a clean state
    // Seeding with the counter makes the two frames' bytes differ.
    const TBytes Frame = FrameBytes(c.Length, Counter);
    const std::vector<TBytes> Reports = c.Long ? LongFrame(Counter, Frame) : NormalFrame(Counter, Frame);
    ASSERT_EQ(Reports.size(), c.Reports);
    // Every report except the last.
    for (size_t i = 0; i + 1 < Reports.size(); ++i) Send(Reports[i]);
    EXPECT_EQ(Streamed.size(), Counter);  // nothing before the frame's last report
    Send(Reports.back());

    ASSERT_EQ(Streamed.size(), Counter + 1u);
    const TEvent& e = Streamed.back();
    EXPECT_EQ(e.Size, c.Size);
    EXPECT_EQ(e.ID, kCtID);
    if (InPlace) {
      EXPECT_EQ(e.Data, Reports[0].data());
      EXPECT_EQ(e.Bytes, Reports[0]);
    } else {
      EXPECT_EQ(e.Data, Packet());
      // An assembled frame starts with 0x3F and then the counter. Byte 2 is 0xFF in long mode and
      // the first report's byte 2 (the total length) in normal mode.
      EXPECT_EQ(e.Bytes[0], 0x3F);
      EXPECT_EQ(e.Bytes[1], Counter);
      EXPECT_EQ(e.Bytes[2], c.Long ? 0xFF : Reports[0][2]);
      EXPECT_EQ(TBytes(e.Bytes.begin() + 3, e.Bytes.end()), Frame);
    }
    EXPECT_EQ(Expected(), Counter + 1);  // one step per frame, not per report
  }
  // `OnDeviceData` fires for every report, including the parts of assembled frames.
  EXPECT_EQ(DeviceData.size(), 2 * c.Reports);
  EXPECT_TRUE(Missed.empty());
  EXPECT_FALSE(List->StreamingPacket().InProgress);
  EXPECT_EQ(List->TempPacketNum, 0);
  const TStreamFaultCounters& f = List->FaultCounters();
  EXPECT_EQ(f.ShortReports + f.OutOfOrderPackets + f.OversizedFrames, 0u);
}

// Normal70 is 32+32+6 bytes in three reports, delivered as 73. Normal33 takes two reports and
// gives 36. Long64 is exactly two full packets and gives 67. 32 and 20 bytes fit one report.
INSTANTIATE_TEST_SUITE_P(Frames, StreamFrames,
                         ::testing::Values(TFrameCase{"Normal70", false, 70, 3, 73}, TFrameCase{"Normal33", false, 33, 2, 36},
                                           TFrameCase{"Normal32", false, 32, 1, kReportData},
                                           TFrameCase{"Normal20", false, 20, 1, kReportData},
                                           TFrameCase{"Long70", true, 70, 3, 73}, TFrameCase{"Long64", true, 64, 2, 67},
                                           TFrameCase{"Long20", true, 20, 1, kReportData},
                                           TFrameCase{"Long1062", true, 1062, 34, 1065}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(StreamTest, NormalFrameOfSeventyBytesWireBytes) {
  StartStream();
  const TBytes Frame = FrameBytes(70);
  std::vector<TBytes> Reports = NormalFrame(9, Frame);
  ASSERT_EQ(Reports.size(), 3u);
  // Each report's byte 2 is the number of frame bytes left: 70, then 70−32, then 70−64.
  EXPECT_EQ(Reports[0][2], 70);
  EXPECT_EQ(Reports[1][2], 38);
  EXPECT_EQ(Reports[2][2], 6);
  // Presetting the counter to 9 puts the frame in step, so no miss is raised and 10 is expected
  // next.
  List->StreamingCounter().Counter[0] = 9;
  Send(Reports);
  ASSERT_EQ(Streamed.size(), 1u);
  EXPECT_EQ(Streamed[0].Size, 73);
  EXPECT_EQ(Expected(), 10);
}

TEST_F(StreamTest, LongPacketOutOfOrderDropsTheFrame) {
  StartLongStream(70);
  std::vector<TBytes> Broken = LongFrame(0, FrameBytes(70, 1));
  Send(Broken[0]);
  // The jump from index 0 to 2 is counted once as out of order, and the frame is dropped.
  Send(Broken[2]);  // packet 1 lost
  EXPECT_EQ(List->FaultCounters().OutOfOrderPackets, 1u);
  EXPECT_FALSE(List->StreamingPacket().InProgress);
  EXPECT_EQ(DeviceData.size(), 1u);  // the dropped packet goes nowhere

  const TBytes Frame = FrameBytes(70, 2);
  Send(LongFrame(1, Frame));
  ASSERT_EQ(Streamed.size(), 1u);
  EXPECT_EQ(Streamed[0].Size, 73);
  EXPECT_EQ(TBytes(Streamed[0].Bytes.begin() + 3, Streamed[0].Bytes.end()), Frame);
  // The broken frame never completed, so the counter was never advanced past 0, and counter 1
  // raises one miss.
  EXPECT_EQ(Missed, TBytes{kCtID});  // the next frame's counter tells of the lost one
  EXPECT_EQ(Expected(), 2);
}

// Long frames that lose one packet: every frame with a loss is lost alone, the frame after it
// arrives whole, and the counter check reports exactly one missed frame per loss.
struct TLossCase {
  const char* Name;
  int Length;
  int LostPacket;  // index within the frame; -1 for its last packet
};

class StreamLongLoss : public StreamTest, public ::testing::WithParamInterface<TLossCase> {};

TEST_P(StreamLongLoss, OneMissedFramePerLostPacket) {
  const TLossCase& c = GetParam();
  StartLongStream(static_cast<uint16_t>(c.Length));
  // Frames 9, 19, …, 99 each lose a packet, which is ten losses. The other 91 must arrive whole
  // and in order.
  constexpr int kFrames = 101;  // ten losses, the last one told by frame 100
  std::vector<uint8_t> Expect;  // counters of the frames that must arrive
  for (int n = 0; n < kFrames; ++n) {
    const uint8_t Counter = static_cast<uint8_t>(n);
    std::vector<TBytes> Reports = LongFrame(Counter, FrameBytes(c.Length, n));
    if (n % 10 == 9)
      Reports.erase(Reports.begin() + (c.LostPacket < 0 ? static_cast<int>(Reports.size()) - 1 : c.LostPacket));
    else
      Expect.push_back(Counter);
    Send(Reports);
  }

  std::vector<uint8_t> Arrived;
  for (const TEvent& e : Streamed) {
    Arrived.push_back(e.Bytes[1]);
    ASSERT_EQ(e.Size, c.Length + 3);
    EXPECT_EQ(TBytes(e.Bytes.begin() + 3, e.Bytes.end()), FrameBytes(c.Length, e.Bytes[1])) << "frame " << int(e.Bytes[1]);
  }
  EXPECT_EQ(Arrived, Expect);
  EXPECT_EQ(Missed, std::vector<uint8_t>(10, kCtID));
  EXPECT_EQ(Expected(), kFrames);
}

// LastOfTwo uses 64 bytes, so the lost report is a full 32-byte packet.
INSTANTIATE_TEST_SUITE_P(Losses, StreamLongLoss,
                         ::testing::Values(TLossCase{"LastOfThree", 70, -1}, TLossCase{"LastOfTwo", 64, -1},
                                           TLossCase{"MiddleOfThree", 70, 1}, TLossCase{"LastOfThirtyFour", 1062, -1},
                                           TLossCase{"SecondOfThirtyFour", 1062, 1}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(StreamTest, LongPacketZeroAfterAnIncompleteFrameStartsTheNextFrame) {
  StartLongStream(70);
  std::vector<TBytes> Cut = LongFrame(0, FrameBytes(70, 1));
  Send(Cut[0]);
  // Packet 0 of the next frame then restarts assembly. This is counted as an incomplete frame, not
  // as an out-of-order packet.
  Send(Cut[1]);  // packet 2 lost
  const TBytes Frame = FrameBytes(70, 2);
  Send(LongFrame(1, Frame));
  ASSERT_EQ(Streamed.size(), 1u);
  EXPECT_EQ(TBytes(Streamed[0].Bytes.begin() + 3, Streamed[0].Bytes.end()), Frame);
  EXPECT_EQ(Missed, TBytes{kCtID});
  EXPECT_EQ(List->FaultCounters().IncompleteFrames, 1u);
  EXPECT_EQ(List->FaultCounters().OutOfOrderPackets, 0u);
}

TEST_F(StreamTest, LongPacketBeyondTheLastIsDropped) {
  StartLongStream(70);
  std::vector<TBytes> Reports = LongFrame(0, FrameBytes(70));
  Send(Reports[0]);
  Send(Reports[1]);
  // Lowering the last index mid-frame makes the awaited index 2 invalid. The test expects the
  // frame to be dropped and the packet index reset to 0.
  List->LongStreamingPackets = 1;  // the next packet, index 2, now lies beyond the last
  Send(Reports[2]);
  EXPECT_TRUE(Streamed.empty());
  EXPECT_EQ(List->FaultCounters().OutOfOrderPackets, 1u);
  EXPECT_FALSE(List->StreamingPacket().InProgress);
  EXPECT_EQ(List->TempPacketNum, 0);
}

// ---------------------------------------------------------------------------------------------
// Frame counter

struct TCounterCase {
  const char* Name;
  // `Start` is written into the counter and `End` is the expected counter afterwards. The
  // `JustStopped` and `JustFixed` pairs are the flags before and after.
  int Start;  // expected counter when the first frame comes
  bool JustStopped, JustFixed;
  std::vector<uint8_t> Counters;  // of consecutive one-report frames
  std::vector<size_t> MissedAt;   // frames that raise OnStreamingDataMissed
  int End;
  bool EndJustStopped, EndJustFixed;
};

class StreamCounter : public StreamTest, public ::testing::WithParamInterface<TCounterCase> {};

TEST_P(StreamCounter, MissedFramesAndResynchronisation) {
  const TCounterCase& c = GetParam();
  StartStream();
  List->StreamingCounter().Counter[0] = c.Start;
  List->JustStopped = c.JustStopped;
  List->JustFixed = c.JustFixed;

  std::vector<size_t> MissedAt;
  for (size_t i = 0; i < c.Counters.size(); ++i) {
    size_t Before = Missed.size();
    // Each send is a complete one-report frame with 10 payload bytes, so every send should be
    // delivered.
    Send(Report(kCtID, kReportStream, c.Counters[i], 10, FrameBytes(10)));
    if (Missed.size() != Before) MissedAt.push_back(i);
  }
  EXPECT_EQ(MissedAt, c.MissedAt);
  EXPECT_EQ(Streamed.size(), c.Counters.size());  // a gap loses no delivery
  EXPECT_EQ(Expected(), c.End);
  EXPECT_EQ(List->JustStopped, c.EndJustStopped);
  EXPECT_EQ(List->JustFixed, c.EndJustFixed);
  for (uint8_t ID : Missed) EXPECT_EQ(ID, kCtID);
}

// Traces: OneGap expects 7 but sees 8, so frame 2 misses. WrapsAfter255 goes 255 to 0 without a
// miss. In ResyncAfterStop, `JustStopped` lets 37 resynchronise silently and turns into
// `JustFixed`. FixedAllowsOneMore lets the gap 38→40 pass, misses at 45, and clears both flags.
// StoppedButCounterRunning, starting at 5, misses at 9 and keeps `JustStopped`.
INSTANTIATE_TEST_SUITE_P(
    Counters, StreamCounter,
    ::testing::Values(TCounterCase{"InStep", 0, false, false, {0, 1, 2, 3}, {}, 4, false, false},
                      TCounterCase{"OneGap", 5, false, false, {5, 6, 8, 9}, {2}, 10, false, false},
                      TCounterCase{"TwoGaps", 5, false, false, {7, 8, 20}, {0, 2}, 21, false, false},
                      TCounterCase{"WrapsAfter255", 254, false, false, {254, 255, 0, 1}, {}, 2, false, false},
                      TCounterCase{"ResyncAfterStop", 0, true, false, {37, 38, 39}, {}, 40, false, true},
                      TCounterCase{"ResyncFromOne", 1, true, false, {200}, {}, 201, false, true},
                      TCounterCase{"FixedAllowsOneMore", 0, true, false, {37, 40, 45}, {2}, 46, false, false},
                      TCounterCase{"StoppedButCounterRunning", 5, true, false, {9, 10}, {0}, 11, true, false},
                      TCounterCase{"StoppedWhileInStep", 0, true, false, {0, 1}, {}, 2, true, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(StreamTest, CounterIsCheckedOnEveryReportOfAFrame) {
  StartStream();
  std::vector<TBytes> Reports = NormalFrame(0, FrameBytes(70));
  // A counter from a later frame in the middle of this one.
  Reports[1][1] = 4;  // a report of a later frame in the middle
  Send(Reports);
  EXPECT_EQ(Missed, (TBytes{kCtID, kCtID}));  // 0 -> 4 and 4 -> 0
  ASSERT_EQ(Streamed.size(), 1u);
  EXPECT_EQ(Expected(), 1);  // followed the CT to 4, back to 0, then one frame
}

// ---------------------------------------------------------------------------------------------
// Report kinds

struct TPassCase {
  const char* Name;
  bool Streaming;  // the CT registered with ID 3 and IsStreaming set
  bool Raw;
  TBytes Report;
  bool ToOnStreaming;  // passed on in place, with ID 0
  uint8_t DeviceDataID;
  int Error;  // code raised with OnStreamingError, -1 for none
};

class StreamPassing : public StreamTest, public ::testing::WithParamInterface<TPassCase> {};

// Each case sends one report. It must reach `OnDeviceData` exactly once, as the sent pointer and
// size, whichever other event it also raises.
TEST_P(StreamPassing, WhichReportsReachWhichEvent) {
  const TPassCase& c = GetParam();
  if (c.Streaming) StartStream();
  List->RawStream = c.Raw;
  Send(c.Report);

  ASSERT_EQ(Streamed.size(), c.ToOnStreaming ? 1u : 0u);
  if (c.ToOnStreaming) {
    EXPECT_EQ(Streamed[0].ID, 0);
    EXPECT_EQ(Streamed[0].Size, c.Report.size());
    EXPECT_EQ(Streamed[0].Data, c.Report.data());
  }
  ASSERT_EQ(DeviceData.size(), 1u);
  EXPECT_EQ(DeviceData[0].ID, c.DeviceDataID);
  EXPECT_EQ(DeviceData[0].Data, c.Report.data());
  EXPECT_EQ(DeviceData[0].Size, c.Report.size());
  EXPECT_EQ(Errors, c.Error < 0 ? std::vector<uint16_t>{} : std::vector<uint16_t>{static_cast<uint16_t>(c.Error)});
  EXPECT_TRUE(Missed.empty());
  EXPECT_EQ(Expected(), c.Streaming ? 0 : -1);  // none of them is a frame of the registered CT
}

// A long-buffer report with ID 0, byte 1 0xFF and 32 payload bytes.
const TBytes kLongBuffer = Report(0, kReportLongBuffer, 0xFF, 0, FrameBytes(32));

// From the cases: idle long-buffer data with byte 1 0xFF goes to `OnStreaming` in place. Raw mode
// passes stream-type reports regardless of ID or framing, but not long-buffer ones. While
// streaming, an error report with byte 3 0 raises the code in byte 4 for any ID. `DeviceDataID` is
// the report's ID while streaming and 0 when idle or for long-buffer data.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StreamPassing,
    ::testing::Values(
        TPassCase{"LongBufferWhileIdle", false, false, kLongBuffer, true, 0, -1},
        TPassCase{"LongBufferWhileStreaming", true, false, kLongBuffer, false, 0, -1},
        TPassCase{"ReplyOfTypeBWhileIdle", false, false, Report(0, kReportLongBuffer, 0x07, 0, FrameBytes(32)), false, 0, -1},
        TPassCase{"StreamOfUnregisteredID", true, false, Report(5, kReportStream, 0, 10, FrameBytes(10)), false, 5, -1},
        TPassCase{"StreamWhileIdle", false, false, Report(kCtID, kReportStream, 0, 10, FrameBytes(10)), false, 0, -1},
        TPassCase{"RawStream", false, true, Report(9, kReportStream, 0, 10, FrameBytes(10)), true, 0, -1},
        TPassCase{"RawIgnoresFraming", true, true, Report(kCtID, kReportStream, 0, 70, FrameBytes(32)), true, 0, -1},
        TPassCase{"RawPassesOnlyStream", false, true, kLongBuffer, false, 0, -1},
        TPassCase{"StreamError", true, false, Report(kCtID, kReportError, 0x21, 2, {0x00, 0x42}), false, kCtID, 0x42},
        TPassCase{"StreamErrorOfOtherCT", true, false, Report(5, kReportError, 0x21, 2, {0x00, 0x13}), false, 5, 0x13},
        TPassCase{"ErrorReplyWithCommandCode", true, false, Report(kCtID, kReportError, 0x21, 2, {0x0C, 0x04}), false, kCtID, -1},
        TPassCase{"StreamErrorWhileIdle", false, false, Report(kCtID, kReportError, 0x21, 2, {0x00, 0x42}), false, 0, -1},
        TPassCase{"CommandReply", true, false, Report(kCtID, 0x0, 0x21, 2, {0x01, 0x02}), false, kCtID, -1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(StreamTest, NoCTListedPassesLongBufferDataOnly) {
  // The list ends up with only the keyboard, so streaming is forced and a counter is added without
  // any CT being listed.
  Hid.Plug(Keyboard());
  Hid.Unplug("ct1");
  List->ForceStreaming();
  List->StreamingCounter().Add(kCtID, 0);
  Send(Report(kCtID, kReportStream, 0, 10, FrameBytes(10)), "kbd");
  Send(kLongBuffer, "kbd");
  ASSERT_EQ(Streamed.size(), 1u);
  EXPECT_EQ(Streamed[0].Bytes, kLongBuffer);
  EXPECT_EQ(DeviceData.size(), 2u);
}

TEST_F(StreamTest, FramesOfDevicesOutsideTheCTListAreNotDelivered) {
  Hid.Plug(Keyboard());
  StartStream();
  List->StreamingCounter().Counter[0] = 7;
  // The keyboard's frame is assembled, but it neither counts nor touches the CT's counter, which
  // stays at 7.
  Send(NormalFrame(2, FrameBytes(70)), "kbd");  // assembled, but not from a listed CT
  EXPECT_TRUE(Streamed.empty());
  EXPECT_TRUE(Missed.empty());
  EXPECT_EQ(Expected(), 7);
  EXPECT_EQ(DeviceData.size(), 3u);

  // The CT's next one-report frame is delivered as itself, not as the frame assembled above.
  const TBytes Own = Report(kCtID, kReportStream, 7, 10, FrameBytes(10));
  Send(Own);
  ASSERT_EQ(Streamed.size(), 1u);
  EXPECT_EQ(Streamed[0].Data, Own.data());
  // Size 64 shows the report itself was delivered, not the 73-byte frame left in the buffer.
  EXPECT_EQ(Streamed[0].Size, kReportData);
  EXPECT_EQ(Expected(), 8);
}

TEST_F(StreamTest, DeactivatedListDeliversNothing) {
  StartStream();
  List->Deactivate();
  Send(Report(kCtID, kReportStream, 0, 10, FrameBytes(10)));
  // Once deactivated, the fake controller no longer reaches the list.
  EXPECT_TRUE(DeviceData.empty());  // the layer no longer hands reports over

  const TBytes Frame = Report(kCtID, kReportStream, 0, 10, FrameBytes(10));
  // Called directly, the list still raises `OnDeviceData`. It raises no `OnStreaming`, even in raw
  // mode, and leaves the counter at 0.
  List->CallOnDataEvent(CT, 0, Frame.data(), static_cast<uint16_t>(Frame.size()));
  List->RawStream = true;
  List->CallOnDataEvent(CT, 0, Frame.data(), static_cast<uint16_t>(Frame.size()));
  EXPECT_TRUE(Streamed.empty());
  EXPECT_EQ(DeviceData.size(), 2u);
  EXPECT_EQ(Expected(), 0);

  List->RawStream = false;
  // After reactivation the same frame is delivered and the counter steps to 1.
  List->Activate();
  Send(Frame);
  EXPECT_EQ(Streamed.size(), 1u);
  EXPECT_EQ(Expected(), 1);
}

// ---------------------------------------------------------------------------------------------
// Malformed reports

struct TBadCase {
  const char* Name;
  bool Long;
  std::vector<TBytes> Reports;
  uint64_t Short, OutOfOrder;
  size_t Streamed, DeviceData;
};

class StreamMalformed : public StreamTest, public ::testing::WithParamInterface<TBadCase> {};

// Every malformed case must leave no frame in progress and raise no error event.
TEST_P(StreamMalformed, DroppedAndCounted) {
  const TBadCase& c = GetParam();
  if (c.Long)
    StartLongStream(70);
  else
    StartStream();
  Send(c.Reports);
  EXPECT_EQ(List->FaultCounters().ShortReports, c.Short);
  EXPECT_EQ(List->FaultCounters().OutOfOrderPackets, c.OutOfOrder);
  EXPECT_EQ(List->FaultCounters().OversizedFrames, 0u);
  EXPECT_EQ(Streamed.size(), c.Streamed);
  EXPECT_EQ(DeviceData.size(), c.DeviceData);
  EXPECT_FALSE(List->StreamingPacket().InProgress);
  EXPECT_TRUE(Errors.empty());
}

TBytes Cut(TBytes r, size_t Size) {
  r.resize(Size);
  return r;
}

// `kNormal70`'s reports carry 70, 38 and 6 remaining bytes. `kLong70`'s carry indices 0, 1 and 2.
const std::vector<TBytes> kNormal70 = NormalFrame(0, FrameBytes(70));
const std::vector<TBytes> kLong70 = LongFrame(0, FrameBytes(70));

// A first stream report needs 35 bytes (3 header bytes plus 32), and a one-report frame of 20
// bytes needs 23. Refused reports reach neither event. In LongPacketCut the cut packet 1 counts as
// short, so packet 2 then counts as out of order.
INSTANTIATE_TEST_SUITE_P(
    Reports, StreamMalformed,
    ::testing::Values(
        TBadCase{"Empty", false, {TBytes{}}, 1, 0, 0, 0},
        TBadCase{"HeaderCut", false, {Cut(kNormal70[2], 2)}, 1, 0, 0, 0},
        TBadCase{"FirstReportCut", false, {Cut(kNormal70[0], 34)}, 1, 0, 0, 0},
        TBadCase{"WholeFrameCut", false, {Report(kCtID, kReportStream, 0, 20, FrameBytes(20), 22)}, 1, 0, 0, 0},
        TBadCase{"WholeFrameExactlyLongEnough", false, {Report(kCtID, kReportStream, 0, 20, FrameBytes(20), 23)}, 0, 0, 1, 1},
        // The cut report ends the frame; the last report then stands for a frame of its own.
        TBadCase{"MiddleReportCut", false, {kNormal70[0], Cut(kNormal70[1], 20), kNormal70[2]}, 1, 0, 1, 2},
        TBadCase{"ErrorReportCut", false, {Report(kCtID, kReportError, 0, 0, {0x00}, 4)}, 1, 0, 0, 0},
        TBadCase{"LongPacketCut", true, {kLong70[0], Cut(kLong70[1], 30), kLong70[2]}, 1, 1, 0, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(StreamTest, EndlessNormalFrameStopsAtTheBufferEnd) {
  StartStream();
  const TBytes Middle = Report(kCtID, kReportStream, 0, 255, FrameBytes(32));
  // Byte 2 is always 255, so every report claims more data and the frame never ends.
  for (int i = 0; i < 1100; ++i) {
    Send(Middle);
    ASSERT_LE(List->StreamingPacket().PacketPos, kVrlByteArraySize);
  }
  // 35 bytes from the first report, 32 from each further one: the 1024th would pass the end.
  EXPECT_EQ(List->FaultCounters().OversizedFrames, 1u);
  EXPECT_TRUE(Streamed.empty());
  // Only the report that would overflow the buffer is withheld from `OnDeviceData`, and it is
  // counted once as oversized.
  EXPECT_EQ(DeviceData.size(), 1099u);
}

TEST_F(StreamTest, LongFrameBeyondTheBufferIsRefused) {
  // 40000 bytes cannot fit the buffer, so packet 0 is refused as oversized.
  StartLongStream(40000);
  std::vector<TBytes> Reports = LongFrame(0, FrameBytes(64));
  Send(Reports);
  EXPECT_EQ(List->FaultCounters().OversizedFrames, 1u);
  EXPECT_EQ(List->FaultCounters().OutOfOrderPackets, 1u);  // its next packet has no frame to go to
  EXPECT_FALSE(List->StreamingPacket().InProgress);
  EXPECT_TRUE(Streamed.empty());
}

}  // namespace
