#pragma once
// The first steps of the main window's streaming handler and the frame decode into TLiveData.
//
// The handler takes each frame through, in order: restart settling (TRestartSettling), the CT
// and long-read routing (RouteFrame; long-read packets go to TLongReadCollector), then
// TFrameDecoder::DecodeFrame, and after it frame processing, display pacing and logging.
//
// A frame is the CT's packet as delivered: byte 0 holds the CT identifier (high nibble) and the
// packet type (low nibble), bytes 1 and 2 belong to the transport, and the streamed blocks
// follow from byte 3 at the start indexes of the stream layout. Nothing here allocates.

#include <cstdint>

#include "chip/LiveData.h"
#include "chip/StreamLayout.h"

// ---- Restart settling ----

// The count a restart sets: that many frames count it down and one more clears the flag, so
// the six frames after a restart are dropped.
inline constexpr int kStreamingRestartCount = 5;

// The first frames after the stream restarts are dropped while the controller settles.
struct TRestartSettling {
  bool FStreamingRestart = false;
  int FStreamingRestartCount = 0;
  uint64_t Restarts = 0;  // restarts since the program started

  // The stream was (re)started.
  void Restart();
  // Takes one frame; true when the frame is to be dropped.
  bool DropFrame();
};

// ---- CT filter and long-read routing ----

inline constexpr uint8_t kLongReadPacketType = 0xB;

enum class TFrameRoute {
  Drop,      // another CT, an empty frame, or not a long-read packet during a long read
  LongRead,  // a long-read packet while a long read is in progress: to the collector
  Decode,    // a frame to decode
};

// The CT identifier (0 to 15) in byte 0 of a frame.
constexpr uint8_t FrameCTID(const uint8_t* Frame) { return static_cast<uint8_t>(Frame[0] >> 4); }
// The packet type in byte 0 of a frame.
constexpr uint8_t FramePacketType(const uint8_t* Frame) { return static_cast<uint8_t>(Frame[0] & 0x0F); }

// Where a frame goes: frames of other CTs than CTID are dropped; while LongRead is set only
// long-read packets pass (to the collector) and every other frame is dropped.
TFrameRoute RouteFrame(const uint8_t* Frame, int Size, int CTID, bool LongRead);

// ---- Frame decode ----

class TFrameDecoder {
public:
  // Decodes one frame into Live, block by block as the layout has them active; an inactive
  // block leaves its fields as they were. The XY block holds Layout.TouchPoints touch points:
  // the count the definition in force was built for. That is what the CT sends, also when the
  // program's touch count has changed since and no new definition was built and sent (as when
  // stopping the stream failed). TrackpadTarget scales counts and references
  // (3.0 / TrackpadTarget x value); a target of 0 or below gives scaled values of 0.
  //
  // A frame shorter than 3 + FStreamLength, or too short for any active block at its start
  // index, is dropped and counted; the function then returns false and Live is untouched.
  //
  // With one finger and neither zoom nor scroll, the relative movement is added to the cursor
  // RelXCur / RelYCur, which is then held to 0 .. XResolution / YResolution (at most 32767): a
  // large move ends at the edge instead of wrapping round.
  //
  // The draw history moves on only when the XY block is streamed: after a frame with a valid
  // touch, and once more after the last such frame.
  bool DecodeFrame(const uint8_t* Frame, int Size, const TStreamLayout& Layout, int TrackpadTarget, TLiveData& Live);

  // Frames dropped because they were too short for the layout.
  int ShortFrames() const { return FShortFrames; }

private:
  int FShortFrames = 0;
};
