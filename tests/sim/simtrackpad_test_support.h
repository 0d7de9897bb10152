/*
 * Gives the simulated trackpad tests one shared view of the chip: register addresses are resolved
 * once from the memory map file beside the test program, and the helpers read and write the chip
 * over its byte interface with every word high byte first. FullStream lists the blocks of a full
 * stream, Definition encodes that list, StreamCycle runs one chip cycle and joins the block reads,
 * and DecodeFullStream walks the joined bytes in the same block order, so the block list and the
 * decoder must change together. TConsistency then checks each decoded frame against thresholds
 * read from the chip and keeps counts across calls.
 */
#pragma once
// Shared by the simulated trackpad tests: the shipped memory map resolved by the program's own
// loader, the stream blocks the program asks for, and a decoder of streamed frames written from
// the block layout (independent of the chip's code).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chip/MemoryMap.h"
#include "sim/SimTrackpad.h"

namespace simtrackpad {

// Follows the /proc/self/exe link, which exists only where a Linux-style proc filesystem is
// mounted; read_symlink throws if the link cannot be read.
inline std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

inline const TRegisterAddresses& Addresses() {
  // The static is initialised once per test program, so the load and resolve expectations run only
  // in whichever test calls first, and every later caller gets the same addresses even if that
  // first resolve failed.
  static const TRegisterAddresses addresses = [] {
    TMemoryMap map;
    EXPECT_EQ(map.LoadMemoryMap(MemoryMapFileName(ProgramFolder())), TMemoryMap::TLoadStatus::Ok);
    TRegisterAddresses resolved;
    EXPECT_TRUE(ResolveRegisterAddresses(map, resolved).Ok());
    return resolved;
  }();
  return addresses;
}

// The expectation records a failure without ending the test, so a null chip is still returned to
// the caller.
inline std::unique_ptr<TSimTrackpad> MakeChip(const TSimChipConfig& Config = {}) {
  auto chip = TSimTrackpad::Create(Config);
  EXPECT_NE(chip, nullptr) << "memory map beside the test program";
  return chip;
}

// High byte first: bytes 0x01 0x2C give 300, and SignedWord reads 0xFF 0xFE as -2.
inline uint16_t Word(const uint8_t* P) { return static_cast<uint16_t>(P[0] << 8 | P[1]); }
inline int16_t SignedWord(const uint8_t* P) { return static_cast<int16_t>(Word(P)); }

// The vector starts zero-filled, so a failed read is recorded as a test failure and still returns
// Count bytes.
inline std::vector<uint8_t> ReadBytes(TSimDut& Dut, uint16_t Address, size_t Count) {
  std::vector<uint8_t> bytes(Count);
  EXPECT_TRUE(Dut.Read(Address, Count, bytes.data()));
  return bytes;
}

inline void WriteBytes(TSimDut& Dut, uint16_t Address, const std::vector<uint8_t>& Bytes) {
  EXPECT_TRUE(Dut.Write(Address, Bytes.data(), Bytes.size()));
}

// The host's close of the communication window.
inline void CloseWindow(TSimDut& Dut) { WriteBytes(Dut, 0xEEEE, {0x00, 0x01}); }

// One read of Length bytes starting at Address.
struct TBlock {
  uint16_t Address;
  uint16_t Length;
};

// Every block the program can stream, in definition order, with MaxMultiTouches touch points,
// ending with the terminator read of 0xEEEE.
inline std::vector<TBlock> FullStream(int MaxMultiTouches) {
  const TRegisterAddresses& a = Addresses();
  // The first block is 11 header bytes plus 7 per touch point, so with 2 touches 25 bytes and the
  // whole stream 1041 bytes; the low-power prox read takes only the byte after adr_LP_ProxStatus.
  return {{a.adr_MaxTouchLocation, static_cast<uint16_t>(11 + 7 * MaxMultiTouches)},
          {a.adr_ProxStatusStart, 30},
          {a.adr_TouchStatusStart, 30},
          {a.adr_SnapStatusStart, 30},
          {a.adr_CountStart, 300},
          {a.adr_ReferenceStart, 300},
          {a.adr_DeltaStart, 300},
          {static_cast<uint16_t>(a.adr_LP_ProxStatus + 1), 1},
          {a.adr_LPIntegratedCount, 22},
          {a.adr_LPLTAStart, 2},
          {0xEEEE, 1}};
}

// Four bytes per block, address then length, each high byte first: {0x1234, 30} becomes 12 34 00
// 1E.
inline std::vector<uint8_t> Definition(const std::vector<TBlock>& Blocks) {
  std::vector<uint8_t> bytes;
  for (const TBlock& b : Blocks)
    bytes.insert(bytes.end(), {static_cast<uint8_t>(b.Address >> 8), static_cast<uint8_t>(b.Address),
                               static_cast<uint8_t>(b.Length >> 8), static_cast<uint8_t>(b.Length)});
  return bytes;
}

// Includes the one-byte terminator read, which the decoder never looks at.
inline size_t PayloadLength(const std::vector<TBlock>& Blocks) {
  size_t length = 0;
  for (const TBlock& b : Blocks) length += b.Length;
  return length;
}

struct TPoint {
  uint16_t X, Y, Strength;
  uint8_t Area;
};

struct TFrame {
  uint8_t MaxTouchLocation, PrevCycleTime, Events0, Events1, Info0, Info1, NoOfTouches;
  int16_t RelX, RelY;
  std::vector<TPoint> Points;  // MaxMultiTouches of them
  std::array<uint16_t, 15> Prox, Touch, Snap;
  std::array<uint16_t, 150> Counts, References;
  std::array<int16_t, 150> Deltas;
  uint8_t AlpProx;
  uint16_t AlpCount;
  std::array<uint16_t, 10> AlpCounts;
  uint16_t AlpLta;

  // The low three bits of Info0.
  int Mode() const { return Info0 & 0x07; }
  // Each status word holds ten channels, channel 10 x row + bit: channel 34 is bit 4 of row 3.
  static bool Bit(const std::array<uint16_t, 15>& Rows, int Channel) { return (Rows[Channel / 10] >> (Channel % 10) & 1) != 0; }
};

// Decodes the payload of FullStream(MaxMultiTouches) by the block layout.
inline TFrame DecodeFullStream(const std::vector<uint8_t>& Payload, int MaxMultiTouches) {
  // The payload must be at least PayloadLength(FullStream(MaxMultiTouches)) bytes; nothing is
  // bounds-checked, and f starts zeroed.
  TFrame f{};
  const uint8_t* p = Payload.data();
  f.MaxTouchLocation = p[0];
  f.PrevCycleTime = p[1];
  f.Events0 = p[2];
  f.Events1 = p[3];
  f.Info0 = p[4];
  f.Info1 = p[5];
  f.NoOfTouches = p[6];
  f.RelX = SignedWord(p + 7);
  f.RelY = SignedWord(p + 9);
  for (int k = 0; k < MaxMultiTouches; ++k) {
    const uint8_t* q = p + 11 + 7 * k;
    f.Points.push_back({Word(q), Word(q + 2), Word(q + 4), q[6]});
  }
  p += 11 + 7 * MaxMultiTouches;
  // Prox, touch and snap each take 15 words, one per row.
  for (auto* rows : {&f.Prox, &f.Touch, &f.Snap}) {
    for (int r = 0; r < 15; ++r) (*rows)[r] = Word(p + 2 * r);
    p += 30;
  }
  // A row is 20 bytes of ten words, so channel i sits at byte 2 x i: channel 34 at 60 + 8 = 68.
  for (int i = 0; i < 150; ++i) f.Counts[i] = Word(p + 20 * (i / 10) + 2 * (i % 10));
  p += 300;
  for (int i = 0; i < 150; ++i) f.References[i] = Word(p + 20 * (i / 10) + 2 * (i % 10));
  p += 300;
  for (int i = 0; i < 150; ++i) f.Deltas[i] = SignedWord(p + 20 * (i / 10) + 2 * (i % 10));
  p += 300;
  f.AlpProx = p[0];
  p += 1;
  // The 22-byte block is one word followed by ten words.
  f.AlpCount = Word(p);
  for (int n = 0; n < 10; ++n) f.AlpCounts[n] = Word(p + 2 + 2 * n);
  p += 22;
  f.AlpLta = Word(p);
  return f;
}

// What the CT does each stream frame: one chip cycle, then every block read in order.
inline std::vector<uint8_t> StreamCycle(TSimDut& Dut, const std::vector<TBlock>& Blocks) {
  // The cycle runs before any read, so every block of the payload comes from the same chip cycle.
  Dut.OnStreamCycle();
  std::vector<uint8_t> payload;
  for (const TBlock& b : Blocks) {
    const std::vector<uint8_t> bytes = ReadBytes(Dut, b.Address, b.Length);
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  }
  return payload;
}

inline TFrame NextFrame(TSimDut& Dut, int MaxMultiTouches) {
  return DecodeFullStream(StreamCycle(Dut, FullStream(MaxMultiTouches)), MaxMultiTouches);
}

// A setting of the chip, written and read where the chip keeps it.
inline uint16_t At(TSimSetting Setting, const TSimTrackpad& Chip) { return Chip.Map().At(Setting); }

// One byte at the setting's address; SetWord writes two bytes there, high byte first.
inline void SetByte(TSimTrackpad& Chip, TSimSetting Setting, uint8_t Value) { WriteBytes(Chip, At(Setting, Chip), {Value}); }

inline void SetWord(TSimTrackpad& Chip, TSimSetting Setting, uint16_t Value) {
  WriteBytes(Chip, At(Setting, Chip), {static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)});
}

inline int ByteOf(TSimTrackpad& Chip, TSimSetting Setting) { return ReadBytes(Chip, At(Setting, Chip), 1)[0]; }
inline int WordOf(TSimTrackpad& Chip, TSimSetting Setting) { return Word(ReadBytes(Chip, At(Setting, Chip), 2).data()); }

struct TThresholds {
  int Prox, TouchSet, TouchClear, Snap;
};

// The snap threshold is a word; the other three are single bytes.
inline TThresholds ThresholdsOf(TSimTrackpad& Chip) {
  return {ByteOf(Chip, TSimSetting::ProxThreshold), ByteOf(Chip, TSimSetting::TouchSetThreshold),
          ByteOf(Chip, TSimSetting::TouchClearThreshold), WordOf(Chip, TSimSetting::SnapThreshold)};
}

// Checks one frame against the thresholds and channel set-up; counts what it saw.
struct TConsistency {
  TConsistency(TThresholds Thresholds_, std::set<int> Measured_, int XResolution_, int YResolution_, int MaxTouches_)
      : Thresholds(Thresholds_), Measured(std::move(Measured_)), XResolution(XResolution_), YResolution(YResolution_),
        MaxTouches(MaxTouches_) {}

  TThresholds Thresholds;
  std::set<int> Measured;  // channels that should be measured
  int XResolution, YResolution, MaxTouches;
  // These accumulate over every Check call: frames with any touch, channel-frames with a touch
  // bit, and frames with any snap bit.
  int TouchFrames = 0, TouchingChannels = 0, SnapFrames = 0;
  // The distinct touch counts seen.
  std::set<int> TouchCounts;

  // An ASSERT here returns from Check only, so the caller's loop goes on unless it tests
  // HasFatalFailure.
  void Check(const TFrame& f, int Cycle) {
    SCOPED_TRACE("cycle " + std::to_string(Cycle));
    // f.Points must hold at least MaxTouches points, so the frame must be decoded with
    // MaxMultiTouches of at least MaxTouches.
    ASSERT_LE(f.NoOfTouches, MaxTouches);
    TouchCounts.insert(f.NoOfTouches);
    TouchFrames += f.NoOfTouches > 0;
    for (int k = 0; k < MaxTouches; ++k) {
      const TPoint& p = f.Points[k];
      if (k < f.NoOfTouches) {
        ASSERT_LT(p.X, XResolution);
        ASSERT_LT(p.Y, YResolution);
        ASSERT_GT(p.Area, 0);
        ASSERT_GT(p.Strength, 0);
      } else {
        ASSERT_EQ(p.X, 65535);
        ASSERT_EQ(p.Y, 65535);
      }
    }
    bool snap = false, touch = false;
    for (int i = 0; i < 150; ++i) {
      const bool prox = TFrame::Bit(f.Prox, i), touching = TFrame::Bit(f.Touch, i), snapping = TFrame::Bit(f.Snap, i);
      // A channel outside the set must report zero counts, reference and delta and no status bit.
      if (!Measured.contains(i)) {
        ASSERT_EQ(f.Counts[i], 0) << i;
        ASSERT_EQ(f.References[i], 0) << i;
        ASSERT_EQ(f.Deltas[i], 0) << i;
        ASSERT_FALSE(prox || touching || snapping) << i;
        continue;
      }
      const int ref = f.References[i], delta = f.Deltas[i];
      ASSERT_EQ(delta, f.Counts[i] - ref) << i;
      ASSERT_EQ(prox, delta >= Thresholds.Prox) << i;
      // Touch thresholds are 256ths of the reference with hysteresis: at reference 500, set 48 and
      // clear 32, a touching channel needs delta at least 500 x 32 / 256 = 62, and a channel not
      // touching must be below 500 x 48 / 256 = 93.
      if (touching)
        ASSERT_GE(delta, ref * std::min(Thresholds.TouchSet, Thresholds.TouchClear) / 256) << i;
      else
        ASSERT_LT(delta, ref * Thresholds.TouchSet / 256) << i;
      ASSERT_EQ(snapping, delta >= Thresholds.Snap) << i;  // snap is enabled on every channel
      touch = touch || touching;
      snap = snap || snapping;
      TouchingChannels += touching;
    }
    // 0xFF stands for no touching channel.
    ASSERT_EQ(f.MaxTouchLocation == 0xFF, !touch);
    if (touch) {
      // Low nibble row, high nibble column: 0x43 gives 10 x 3 + 4 = 34.
      const int strongest = 10 * (f.MaxTouchLocation & 0x0F) + (f.MaxTouchLocation >> 4);
      ASSERT_TRUE(TFrame::Bit(f.Touch, strongest));
      for (int i = 0; i < 150; ++i)
        if (TFrame::Bit(f.Touch, i)) {
          // Ties are allowed: the strongest needs only the largest delta, not a unique one.
          ASSERT_LE(f.Deltas[i], f.Deltas[strongest]);
        }
    }
    SnapFrames += snap;
  }
};

// With Rx 8 and Tx 10 this gives 80 channels, 0..7, 10..17 up to 90..97.
inline std::set<int> ChannelsInUse(int Rx, int Tx) {
  std::set<int> channels;
  for (int t = 0; t < Tx; ++t)
    for (int r = 0; r < Rx; ++r) channels.insert(10 * t + r);
  return channels;
}

}  // namespace simtrackpad
