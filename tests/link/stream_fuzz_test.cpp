// Seeded random and mutated input reports through the device list's receive path. Every report
// lives in a heap block of exactly its size, so that a read past it shows up under the sanitizers;
// the events are checked for sizes and pointers that stay inside the report or the packet.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "link/CtTypes.h"
#include "link/FakeHid.h"
#include "link/VireloDevList.h"

namespace {

// Each seed runs 100000 reports, and `Run` changes the stream set-up at reports 0, 1500, …, 99000,
// so a run sees 67 set-ups.
constexpr int kReportsPerSeed = 100000;
constexpr int kReportsPerMode = 1500;
// Every report that `Header` builds is exactly this long, and reports of pure random bytes are at
// most this long.
constexpr int kMaxReportData = 64;
// The two stream IDs: ct1 registers 3 and ct2 registers 7. `Header` puts one of them in the high
// nibble of byte 0 for 85% of its reports.
constexpr uint8_t kIDs[] = {3, 7};

// Builds a list with two CTs and a keyboard and registers only the CTs as streaming devices. Every
// event the list raises goes to a check that counts failures instead of stopping the run.
class TStreamFuzzer {
public:
  explicit TStreamFuzzer(uint32_t Seed) : FRng(Seed) {
    Hid.Plug(FakeCT("ct1", "SN1"), false);
    Hid.Plug(FakeCT("ct2", "SN2"), false);
    Hid.Plug(THidDeviceInfo{"kbd", 0x046D, 0xC31C, "USB Keyboard", ""}, false);
    List = std::make_unique<TVireloDevList>(Hid);
    List->Activate();
    // `FSources` holds ct1 and ct2 at indices 0 and 1, and the keyboard at index 2. The loop below
    // therefore registers only the two CTs.
    FSources = {Hid.Device("ct1"), Hid.Device("ct2"), Hid.Device("kbd")};
    for (int i = 0; i < 2; ++i) {
      List->SetStreamingDevice(i, FSources[i]);
      List->SetStreamingDeviceID(i, kIDs[i]);
      // Each registered ID gets a frame counter that starts at 0.
      List->StreamingCounter().Add(kIDs[i], 0);
    }
    List->StreamingDevices().NumberOfDevices = 2;
    // The ID is ignored. `CheckStreamed` tells assembled frames from in-place reports by the data
    // pointer alone.
    List->OnStreaming = [this](uint16_t Size, uint8_t ID, const uint8_t* Data) { CheckStreamed(Size, Data); };
    List->OnDeviceData = [this](uint16_t Size, uint8_t, const uint8_t* Data) { CheckPassedInPlace("OnDeviceData", Size, Data); };
    List->OnStreamingError = [this](uint16_t Code) {
      ++Errors;
      Expect(Code < 256, "stream error code above 255");
    };
    List->OnStreamingDataMissed = [this](uint8_t ID) {
      ++Missed;
      // A missed-data event is only valid for an ID that has a counter.
      Expect(List->StreamingCounter().Find(ID) >= 0, "data missed for an unregistered ID");
    };
  }

  // Each report is copied into a heap block of exactly `FSize` bytes. `FReport` and `FSize` are
  // kept so the callbacks can check that in-place deliveries point at this block. The block is
  // freed at the end of the iteration, after `CheckState`.
  void Run(int Reports) {
    for (int i = 0; i < Reports; ++i) {
      if (i % kReportsPerMode == 0) ChangeMode();
      std::vector<uint8_t> Content = NextReport();
      FSize = static_cast<uint16_t>(Content.size());
      std::unique_ptr<uint8_t[]> Block(new uint8_t[FSize]);
      std::copy(Content.begin(), Content.end(), Block.get());
      FReport = Block.get();
      // The block's pointer and size go in together, so any read past the report lands outside the
      // allocation.
      List->CallOnDataEvent(PickSource(), 0, FReport, FSize);
      CheckState();
    }
  }

  TFakeHidController Hid;
  std::unique_ptr<TVireloDevList> List;
  // These are the outcome tallies that the test checks. `Violations` counts failed checks, and
  // `FirstViolation` keeps only the message of the first one.
  uint64_t Assembled = 0, InPlace = 0, Errors = 0, Missed = 0, Violations = 0;
  std::string FirstViolation;

private:
  // The bounds are inclusive. Each call builds a fresh distribution over the shared `FRng`, so the
  // whole run depends only on the seed and the order of calls.
  int Random(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(FRng); }
  bool Chance(int Percent) { return Random(1, 100) <= Percent; }
  uint8_t Byte() { return static_cast<uint8_t>(Random(0, 255)); }

  // Failures are recorded instead of asserted, so one bad report doesn't end a 100000-report run.
  // The post-increment tests the old count, so only the first message is stored.
  void Expect(bool Holds, const char* What) {
    if (Holds) return;
    if (Violations++ == 0) FirstViolation = What;
  }

  // Touches every byte so the sanitizers see any out-of-range read. The sum goes to the volatile
  // `FSink` so the loop cannot be dropped.
  void ReadAll(uint16_t Size, const uint8_t* Data) {
    unsigned Sum = 0;
    for (int i = 0; i < Size; ++i) Sum += Data[i];
    FSink = FSink + Sum;
  }

  // "In place" means the event got the very block and size just sent. `Event` becomes the
  // violation message.
  void CheckPassedInPlace(const char* Event, uint16_t Size, const uint8_t* Data) {
    Expect(Data == FReport && Size == FSize, Event);
    ReadAll(Size, Data);
  }

  // A pointer equal to the list's packet buffer marks an assembled frame. Any other pointer must
  // be the report itself.
  void CheckStreamed(uint16_t Size, const uint8_t* Data) {
    const TStreamingPacket& P = List->StreamingPacket();
    if (Data == P.Packet.data()) {
      ++Assembled;
      Expect(Size == P.PacketSize, "assembled frame size differs from the packet size");
      // An assembled frame spans more than one report, so it exceeds the 35 bytes that the first
      // report contributes.
      Expect(Size > 35 && Size <= kVrlByteArraySize, "assembled frame size out of bounds");
      ReadAll(Size, Data);
    } else {
      ++InPlace;
      CheckPassedInPlace("OnStreaming in place", Size, Data);
    }
  }

  // Runs after every report. The list's assembly state must stay within its buffer, a frame in
  // progress must hold at least its first report, and every counter must fit in a byte.
  void CheckState() {
    const TStreamingPacket& P = List->StreamingPacket();
    Expect(P.PacketPos >= 0 && P.PacketPos <= kVrlByteArraySize, "PacketPos out of bounds");
    Expect(P.PacketSize >= 0 && P.PacketSize <= kVrlByteArraySize, "PacketSize out of bounds");
    Expect(!P.InProgress || P.PacketPos >= 35, "frame in progress without its first report");
    Expect(List->TempPacketNum >= 0, "negative packet index");
    for (int c : List->StreamingCounter().Counter) Expect(c >= 0 && c <= 255, "counter out of 0..255");
  }

  // A new stream set-up as the HID tool's commands or a misbehaving CT could leave it.
  void ChangeMode() {
    // The list mixes multiples of 32, lengths just past them, and large values.
    static constexpr int kLengths[] = {20, 32, 33, 64, 70, 676, 1062, 8000};
    List->DoLongStream = Chance(60);
    // In 30% of set-ups the length is arbitrary up to 40000, far beyond what the buffer holds.
    List->LongStreamingLength = static_cast<uint16_t>(Chance(70) ? kLengths[Random(0, 7)] : Random(0, 40000));
    const int L = List->LongStreamingLength;
    // In 80% of set-ups this is the last packet index that `StartLongStream` in the handler tests
    // computes: 70 gives 2, 64 gives 1, and 0 gives -1. Otherwise it is random and usually
    // inconsistent with the length.
    List->LongStreamingPackets = Chance(80) ? (L % 32 ? L / 32 : L / 32 - 1) : Random(-1, 300);
    List->RawStream = Chance(8);
    List->SetIsStreaming(Chance(90));
    List->JustStopped = Chance(20);
    List->JustFixed = Chance(10);
    // In 10% of set-ups the list is deactivated, so every report of that set-up meets an inactive
    // list.
    if (Chance(10))
      List->Deactivate();
    else
      List->Activate();
    // Now and then a CT that never ends its frame: normal-stream reports that all announce more.
    FEndless = Chance(10);
    // Endless mode forces a plain normal stream, so these reports keep extending one frame.
    if (FEndless) {
      List->DoLongStream = false;
      List->RawStream = false;
      List->SetIsStreaming(true);
    }
  }

  THidDevice* PickSource() {
    if (FEndless) return FSources[0];
    const int r = Random(1, 100);
    // Sources are picked 70% ct1, 20% ct2 and 10% keyboard. Endless mode always uses ct1.
    return FSources[r <= 70 ? 0 : r <= 90 ? 1 : 2];
  }

  std::vector<uint8_t> NextReport() {
    // Byte 2 is 33..255, so every report claims more than one report's 32 bytes remain and no
    // frame ever ends.
    if (FEndless) return Header(kReportStream, Byte(), static_cast<uint8_t>(Random(33, 255)), {});
    // Report kinds: 25% random bytes, 55% stream reports, 10% error-type reports and 10%
    // long-buffer reports.
    const int Kind = Random(1, 100);
    std::vector<uint8_t> r;
    if (Kind <= 25)
      r = RandomBytes(Random(0, kMaxReportData));
    else if (Kind <= 80)
      r = StreamReport();
    else if (Kind <= 90)
      r = Header(Chance(80) ? kReportError : Byte(), Byte(), Byte(), {static_cast<uint8_t>(Chance(70) ? 0 : Byte()), Byte()});
    else
      r = Header(kReportLongBuffer, Chance(80) ? 0xFF : Byte(), Byte(), {});
    // 15% of reports are truncated to a random length, which can be zero. Then 10% of non-empty
    // reports get one byte overwritten.
    if (Chance(15)) r.resize(Random(0, static_cast<int>(r.size())));  // cut short
    if (Chance(10) && !r.empty()) r[Random(0, static_cast<int>(r.size()) - 1)] = Byte();
    return r;
  }

  std::vector<uint8_t> RandomBytes(int Size) {
    std::vector<uint8_t> r(Size);
    for (uint8_t& b : r) b = Byte();
    return r;
  }

  // Always returns 64 bytes: random filler with bytes 0–2 set and `From3` copied from offset 3.
  // `From3` must therefore hold at most 61 bytes.
  std::vector<uint8_t> Header(uint8_t Type, uint8_t Byte1, uint8_t Byte2, std::vector<uint8_t> From3) {
    std::vector<uint8_t> r = RandomBytes(kMaxReportData);
    // High nibble is the ID and low nibble the type. The 15% random IDs 0..15 include unregistered
    // ones.
    r[0] = static_cast<uint8_t>((Chance(85) ? kIDs[Random(0, 1)] : Random(0, 15)) << 4 | (Type & 0x0F));
    r[1] = Byte1;
    r[2] = Byte2;
    std::copy(From3.begin(), From3.end(), r.begin() + 3);
    return r;
  }

  // A stream report whose counter and length or packet index are mostly what the list expects.
  std::vector<uint8_t> StreamReport() {
    const TStreamingCounter& C = List->StreamingCounter();
    // In 90% of reports the counter is the first registered counter plus 0..2, so it is either in
    // step or a small gap.
    const uint8_t Counter = C.Counter.empty() || Chance(10) ? Byte() : static_cast<uint8_t>(C.Counter[0] + Random(0, 2));
    uint8_t Byte2;
    // Long mode mostly sends the index the list expects next. Otherwise the index is anywhere up
    // to two past the last packet.
    if (List->DoLongStream)
      Byte2 = static_cast<uint8_t>(Chance(75) ? List->TempPacketNum : Random(0, std::max(0, List->LongStreamingPackets) + 2));
    else
      Byte2 = static_cast<uint8_t>(Chance(60) ? Random(33, 255) : Random(0, 32));
    return Header(kReportStream, Counter, Byte2, {});
  }

  // Every random choice in the run is drawn from this generator, seeded by the test parameter.
  std::mt19937 FRng;
  std::vector<THidDevice*> FSources;
  bool FEndless = false;
  const uint8_t* FReport = nullptr;
  uint16_t FSize = 0;
  // Volatile, so the reads in `ReadAll` count as observable.
  volatile unsigned FSink = 0;
};

class StreamFuzz : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StreamFuzz, RandomReportsStayInsideTheirBuffers) {
  TStreamFuzzer F(GetParam());
  F.Run(kReportsPerSeed);

  // The first violation's message is printed on failure.
  EXPECT_EQ(F.Violations, 0u) << "first: " << F.FirstViolation;
  // The run reached the paths it is meant to shake.
  const TStreamFaultCounters& Faults = F.List->FaultCounters();
  // These floors show that each seed reached assembly, in-place delivery, errors, missed data and
  // every fault counter.
  EXPECT_GT(F.Assembled, 100u);
  EXPECT_GT(F.InPlace, 1000u);
  EXPECT_GT(F.Errors, 0u);
  EXPECT_GT(F.Missed, 0u);
  EXPECT_GT(Faults.ShortReports, 0u);
  EXPECT_GT(Faults.OutOfOrderPackets, 0u);
  EXPECT_GT(Faults.OversizedFrames, 0u);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StreamFuzz, ::testing::Values(0x5EEDu, 20240611u, 77u));

}  // namespace
