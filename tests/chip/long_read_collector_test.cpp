/*
 * Tests how TLongReadCollector assembles a settings image from long-read packets. Start zeroes the
 * image it was given and sets the expected length, 676 bytes unless another is passed. Feed copies
 * each accepted packet's data, 32 bytes per packet and only the remainder from the last one. It
 * returns true on the packet that completes the read. Packets of another type, packets numbered
 * 0xFF and packets too short for their data are skipped, and the short ones are counted.
 */
#include "chip/LongReadCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t kCT = 2;

using TPacket = std::vector<uint8_t>;

// A long-read packet as the CT sends it: type 0xB, byte 1 0xFF, packet number in byte 2, the
// data from byte 3 on, padded to a full 35-byte report.
TPacket Packet(uint8_t Number, const uint8_t* Data, int Count, uint8_t Type = 0xB) {
  // 35 bytes: 3 header bytes and 32 data bytes. A Count below 32 leaves the rest zero.
  TPacket P(3 + 32, 0);
  P[0] = static_cast<uint8_t>(kCT << 4 | Type);
  P[1] = 0xFF;
  P[2] = Number;
  std::copy_n(Data, Count, P.begin() + 3);
  return P;
}

// The 676 image bytes, no two neighbours equal.
std::vector<uint8_t> Source() {
  std::vector<uint8_t> Bytes(kSettingsImageLength);
  // Neighbours differ by 7 mod 256, so a byte shifted by one place never matches.
  for (int i = 0; i < kSettingsImageLength; ++i) Bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  return Bytes;
}

// The 22 packets of a 676-byte read: 21 of 32 bytes, then one whose first 4 bytes are data and
// whose remaining 28 bytes are filler.
std::vector<TPacket> ImagePackets(const std::vector<uint8_t>& Bytes) {
  std::vector<TPacket> Packets;
  for (int n = 0; n < 21; ++n) Packets.push_back(Packet(uint8_t(n), Bytes.data() + 32 * n, 32));
  TPacket Last = Packet(21, Bytes.data() + 672, 4);
  // Filler starts at byte 7, right after the 4 data bytes, so any filler that was copied would
  // show in the image.
  std::fill(Last.begin() + 7, Last.end(), 0xCC);
  Packets.push_back(Last);
  return Packets;
}

class LongReadCollector : public testing::Test {
protected:
  bool Feed(const TPacket& P) { return C.Feed(P.data(), static_cast<int>(P.size())); }
  std::vector<uint8_t> ImageHead(int Count) const { return {Image->begin(), Image->begin() + Count}; }

  // Heap-allocated and declared before C, because C holds a reference to it and members are built
  // in declaration order.
  std::unique_ptr<TVrlByteArray> Image = std::make_unique<TVrlByteArray>();
  TLongReadCollector C{*Image};
  const std::vector<uint8_t> Bytes = Source();
};

TEST_F(LongReadCollector, CollectsTwentyOnePacketsOf32AndOneOf4) {
  // Prefilled so the check below proves Start zeroes the image.
  Image->fill(0x99);
  C.Start();
  EXPECT_TRUE(std::all_of(Image->begin(), Image->end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(C.Length(), 676);
  // The last packet carries 676 - 21 x 32 = 4 bytes.
  EXPECT_EQ(C.Remainder(), 4);
  const std::vector<TPacket> Packets = ImagePackets(Bytes);
  for (size_t n = 0; n < Packets.size(); ++n) {
    EXPECT_EQ(Feed(Packets[n]), n == 21) << n;
    EXPECT_EQ(C.Count(), n < 21 ? 32 * int(n + 1) : 676);
  }
  EXPECT_FALSE(C.InProgress());
  EXPECT_EQ(ImageHead(676), Bytes);
  // The filler of the last packet stays out of the image.
  EXPECT_TRUE(std::all_of(Image->begin() + 676, Image->end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(C.ShortPackets(), 0);
}

TEST_F(LongReadCollector, IgnoresPacketsWithoutDataAndOfOtherTypes) {
  C.Start();
  const std::vector<TPacket> Packets = ImagePackets(Bytes);
  // Packet number 0xFF carries no data and is ignored.
  TPacket NoData = Packet(0xFF, Bytes.data(), 32);
  // Type 0xF is a stream frame, not a long-read packet.
  TPacket Stream = Packet(0, Bytes.data(), 32, 0xF);
  for (size_t n = 0; n < Packets.size(); ++n) {
    EXPECT_FALSE(Feed(NoData));
    EXPECT_FALSE(Feed(Stream));
    Feed(Packets[n]);
  }
  EXPECT_FALSE(C.InProgress());
  EXPECT_EQ(ImageHead(676), Bytes);
}

TEST_F(LongReadCollector, DropsAndCountsShortPacketsWithoutReadingPastThem) {
  C.Start();
  std::vector<TPacket> Packets = ImagePackets(Bytes);
  // 34 bytes, one short of a full packet; the count stays at 5 x 32 = 160.
  TPacket Short(Packets[5].begin(), Packets[5].begin() + 3 + 31);
  TPacket HeaderOnly(Packets[5].begin(), Packets[5].begin() + 2);
  for (int n = 0; n < 5; ++n) Feed(Packets[n]);
  EXPECT_FALSE(Feed(Short));
  EXPECT_FALSE(Feed(HeaderOnly));
  EXPECT_EQ(C.Count(), 160);
  EXPECT_EQ(C.ShortPackets(), 2);
  for (int n = 5; n < 21; ++n) Feed(Packets[n]);
  // The last packet need only carry its 4 bytes.
  TPacket LastTooShort(Packets[21].begin(), Packets[21].begin() + 6);
  // 3 header bytes + 4 data bytes = 7 bytes suffice for the last packet; 6 bytes are short.
  TPacket LastExact(Packets[21].begin(), Packets[21].begin() + 7);
  EXPECT_FALSE(Feed(LastTooShort));
  EXPECT_EQ(C.ShortPackets(), 3);
  EXPECT_TRUE(Feed(LastExact));
  EXPECT_EQ(ImageHead(676), Bytes);
}

TEST_F(LongReadCollector, TakesNothingOnceCompleteOrBeforeStart) {
  const std::vector<TPacket> Packets = ImagePackets(Bytes);
  EXPECT_FALSE(Feed(Packets[0]));
  EXPECT_EQ(C.Count(), 0);
  C.Start();
  for (const TPacket& P : Packets) Feed(P);
  // Once the read is complete, another packet is refused and byte 676 stays zero.
  EXPECT_FALSE(Feed(Packets[3]));
  EXPECT_EQ(C.Count(), 676);
  EXPECT_EQ(ImageHead(676), Bytes);
  EXPECT_EQ((*Image)[676], 0);
}

TEST_F(LongReadCollector, StartBeginsAFreshRead) {
  C.Start();
  const std::vector<TPacket> Packets = ImagePackets(Bytes);
  for (int n = 0; n < 10; ++n) Feed(Packets[n]);
  // A 64-byte read takes two packets. The earlier partial data is cleared. Packets 7 and 8 then
  // fill offsets 0 and 32, so the image holds source bytes 224 to 287, and only the second packet
  // completes the read.
  C.Start(64);
  EXPECT_EQ(C.Count(), 0);
  EXPECT_EQ((*Image)[0], 0);
  EXPECT_FALSE(Feed(Packets[7]));
  EXPECT_TRUE(Feed(Packets[8]));
  EXPECT_EQ(ImageHead(64), std::vector<uint8_t>(Bytes.begin() + 224, Bytes.begin() + 288));
}

}  // namespace
