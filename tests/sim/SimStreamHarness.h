/*
 * Sets up a simulated CT that is powered and whose DUT holds a known register pattern, then starts
 * normal or long streaming from one-block definitions so that tests can compare the emitted frames
 * with ExpectedFrame. The constructor calls PowerUp from the base harness and fills the registers
 * before any stream can start. StartLong and StartNormal split a definition into 32-byte chunks,
 * send each chunk as its own exchange, and stop at the first nonzero result. Frames clears the
 * collected reports first, so it returns only the reports of the frames it asked for.
 */
#pragma once
// A powered simulated CT with a known register pattern, and the stream definitions that read it.

#include "SimCtHarness.h"

inline constexpr uint16_t kStreamBlockAddress = 0x1000;
inline constexpr uint8_t kTerminatorValue = 0x5A;  // what register 0xEEEE holds

// One block of FrameLength - 1 bytes at kStreamBlockAddress, then the terminator entry.
inline std::vector<uint8_t> OneBlockDefinition(uint16_t FrameLength) {
  const uint16_t block = FrameLength - 1;
  // The first entry is an address and a length, each written high byte first, and the 0xEEEE entry
  // with length 1 adds the terminator. For FrameLength 20 the block is 19 bytes, encoded as 0x00,
  // 0x13, and the frame comes to 19 + 1 = 20 bytes.
  return {0x10, 0x00, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block), 0xEE, 0xEE, 0x00, 0x01};
}

class TStreamHarness : public TCtHarness {
public:
  TStreamHarness() {
    PowerUp();
    // Each byte is i * 7 + 1, truncated to 8 bits, across 0x2000 registers from 0x1000, so
    // neighbouring bytes differ and a misplaced byte shows. For example, register 0x1002 holds 15.
    for (int i = 0; i < 0x2000; ++i) Dut()[static_cast<uint16_t>(kStreamBlockAddress + i)] = static_cast<uint8_t>(i * 7 + 1);
    Dut()[0xEEEE] = kTerminatorValue;
  }

  // static_cast does no runtime check, so the CT's DUT must really be a TSimRegisterDut.
  TSimRegisterDut& Dut() { return static_cast<TSimRegisterDut&>(Ct.Dut()); }

  // The frame that OneBlockDefinition(FrameLength) gives with the registers as set up.
  std::vector<uint8_t> ExpectedFrame(uint16_t FrameLength) {
    std::vector<uint8_t> frame;
    // The condition i + 1 < FrameLength collects FrameLength - 1 block bytes, matching
    // OneBlockDefinition, and the terminator byte follows.
    for (uint16_t i = 0; i + 1 < FrameLength; ++i) frame.push_back(Dut()[static_cast<uint16_t>(kStreamBlockAddress + i)]);
    frame.push_back(kTerminatorValue);
    return frame;
  }

  uint16_t StartLong(uint16_t FrameLength, const std::vector<uint8_t>& Definition) {
    const auto setup = static_cast<uint16_t>(Definition.size());
    // Announces the frame length and the total definition size, both high byte first, before any
    // chunk. A nonzero result here means no chunk is sent.
    const uint16_t r = Exchange(ctcmd::SetLongStreamingLength, 4,
                                {static_cast<uint8_t>(FrameLength >> 8), static_cast<uint8_t>(FrameLength),
                                 static_cast<uint8_t>(setup >> 8), static_cast<uint8_t>(setup)});
    if (r != 0) return r;
    uint16_t result = 0;
    // The length byte of each StartLongStreaming report carries the chunk index, not a byte count.
    // A 70-byte definition goes as chunk 0 and chunk 1 of 32 bytes each and chunk 2 of 6 bytes.
    for (size_t offset = 0, index = 0; offset < Definition.size() && result == 0; offset += 32, ++index) {
      const std::vector<uint8_t> chunk(Definition.begin() + static_cast<std::ptrdiff_t>(offset),
                                       Definition.begin() + static_cast<std::ptrdiff_t>(std::min(Definition.size(), offset + 32)));
      result = Exchange(ctcmd::StartLongStreaming, static_cast<uint8_t>(index), chunk);
    }
    return result;
  }
  uint16_t StartLong(uint16_t FrameLength) { return StartLong(FrameLength, OneBlockDefinition(FrameLength)); }

  uint16_t StartNormal(const std::vector<uint8_t>& Definition) {
    uint16_t result = 0;
    for (size_t offset = 0; offset < Definition.size() && result == 0; offset += 32) {
      const std::vector<uint8_t> chunk(Definition.begin() + static_cast<std::ptrdiff_t>(offset),
                                       Definition.begin() + static_cast<std::ptrdiff_t>(std::min(Definition.size(), offset + 32)));
      // Here the length byte is the number of definition bytes still unsent at this offset. An
      // 8-byte definition goes as one chunk with length 8, and a 40-byte one as length 40 and then
      // length 8.
      result = Exchange(ctcmd::StartStreaming, static_cast<uint8_t>(Definition.size() - offset), chunk);
    }
    return result;
  }
  uint16_t StartNormal(uint16_t FrameLength) { return StartNormal(OneBlockDefinition(FrameLength)); }

  // The reports of the next Count frames.
  std::vector<TReport> Frames(int Count) {
    // Clearing first keeps earlier replies out of the result. A 70-byte long frame contributes
    // three reports, one per 32-byte packet.
    Reports.clear();
    EXPECT_EQ(Ct.EmitFrames(Count), Count);
    return Reports;
  }
};
