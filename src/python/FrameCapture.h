#pragma once
// Decoded frames kept for a script: a listener of the session's frame stream copies each frame
// into a preallocated ring (nothing is allocated per frame), and a reader on another thread takes
// them out in batches, straight into the arrays it hands to the script.
//
// The writer is the Qt thread (inside the frame stream's publish); readers are script threads,
// one at a time. A live source whose frames find the ring full loses them, and they are counted
// (Dropped); a recording is instead held back (the Full handler pauses it) and resumed (Room)
// once a reader has made room, so that no recorded frame is lost.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "chip/FrameStream.h"
#include "chip/LiveData.h"

// One frame as a script sees it: every channel (10 x Tx + Rx), the touch points, the gesture
// bytes, its number since the capture began and its time.
struct TCapturedFrame {
  std::array<uint16_t, kLiveChannels> Counts;
  std::array<uint16_t, kLiveChannels> References;
  std::array<int16_t, kLiveChannels> Deltas;
  std::array<bool, kLiveChannels> Prox, Touch, Snap;
  std::array<float, kLivePoints * 4> Touches;  // per point: x, y, strength, area (x, y NaN: no touch)
  uint8_t Gestures[2];
  uint8_t TouchCount;  // touch points the frame reports
  uint64_t Counter;
  double Time;  // seconds
};

// Copies Live into Frame (Counter and Time are the caller's).
void CaptureFrame(const TLiveData& Live, int TouchPoints, TCapturedFrame& Frame);

class TFrameCapture {
public:
  static constexpr size_t kDefaultSlots = 8192;

  explicit TFrameCapture(size_t Slots = kDefaultSlots);
  TFrameCapture(const TFrameCapture&) = delete;
  TFrameCapture& operator=(const TFrameCapture&) = delete;

  // --- The writer (the frame stream's thread) ---
  // Takes a frame while the capture is armed (a recording's always is): its Counter numbers every
  // frame published since the capture was made (a frame not kept leaves a gap), its Time is given.
  void Take(const TLiveData& Live, int TouchPoints, double Time);
  // The source has no more frames (a recording's end); Message says why it stopped short, if it did.
  void End(const std::string& Message);
  // Held back sources: the ring is full (Full), a reader made room (Room, called on the reader's thread).
  std::function<void()> Full;
  std::function<void()> Room;
  // Recordings are held back when the ring is full instead of losing frames.
  void SetLossless(bool Lossless);

  // --- Readers ---
  // Frames are kept from now on; Flush drops what is waiting from before.
  void Arm(bool Flush);
  void Disarm();
  // Waits until Count frames are waiting, the source ended or Cancel() was called (true), or until
  // the deadline (false).
  bool Wait(size_t Count, int TimeoutMs);
  // Hands up to Count waiting frames to Sink one after another, in order, without waiting.
  // Returns how many were handed on.
  size_t Take(size_t Count, const std::function<void(const TCapturedFrame&, size_t Index)>& Sink);
  size_t Capacity() const { return FRing.size(); }
  // Wakes a waiting reader (the device is closing).
  void Cancel();

  bool Ended() const;
  bool Cancelled() const;
  std::string EndMessage() const;
  uint64_t Dropped() const;
  size_t Waiting() const;

private:
  mutable std::mutex FLock;
  std::condition_variable FArrived;
  std::vector<TCapturedFrame> FRing;
  uint64_t FHead = 0;  // next frame to write (counts every frame written)
  uint64_t FTail = 0;  // next frame to read
  uint64_t FNumber = 0;  // frames taken since the capture was made
  uint64_t FDropped = 0;
  size_t FWanted = 0;  // a reader waits for this many
  int FArmed = 0;
  bool FLossless = false;
  bool FHeld = false;  // Full was called and Room not yet
  bool FEnded = false;
  bool FCancelled = false;
  std::string FEndMessage;
};
