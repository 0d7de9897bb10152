#pragma once
// Collects the settings image that a long read of the controller's registers brings in through
// the stream: the CT sends the data as long-read packets (packet type 0xB in byte 0), 32 data
// bytes from byte 3 on per packet and the remainder in the last one. A packet whose byte 2 is
// 0xFF carries no data. The bytes are appended to the image in arrival order.

#include <cstdint>

#include "common/Virelo.h"

// Bytes of the settings image read from adr_SystemControl0 on.
inline constexpr int kSettingsImageLength = 676;
inline constexpr int kLongReadChunk = 32;

class TLongReadCollector {
public:
  // Image: the buffer the settings image is collected in (the main window's FAllNonVol).
  explicit TLongReadCollector(TVrlByteArray& Image) : FImage(Image) {}

  // Clears the image and waits for Length bytes (held to 0 to 32768); the last packet carries
  // Length mod 32 bytes.
  void Start(int Length = kSettingsImageLength);
  // Takes one packet. Returns true when this packet completes the image. Packets of another
  // type, packets flagged as carrying no data, packets while no read is in progress and the
  // bytes beyond the ones still expected are ignored; a packet shorter than the bytes it has to
  // carry is dropped and counted, never read past.
  bool Feed(const uint8_t* Frame, int Size);

  bool InProgress() const { return FLongReadCount < FLongReadLength; }
  int Count() const { return FLongReadCount; }        // bytes collected
  int Length() const { return FLongReadLength; }      // bytes expected
  int Remainder() const { return FLongReadRes; }      // bytes of the last packet
  int ShortPackets() const { return FShortPackets; }

private:
  TVrlByteArray& FImage;
  int FLongReadLength = 0;
  int FLongReadCount = 0;
  int FLongReadRes = 0;
  int FShortPackets = 0;
};
