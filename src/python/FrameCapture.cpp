/*
 * Keeps decoded frames in a fixed ring shared by one writer and a reader. FHead and FTail are
 * running counts that never wrap: FHead - FTail is how many frames wait, and a frame's slot is its
 * count modulo the ring size. The writer's Take fills the slot at FHead under FLock. The reader's
 * Take copies from FTail with the lock released, then advances FTail. In lossless mode, Full is
 * called once when the ring fills and Room once it drains to half, both outside the lock.
 */
#include "python/FrameCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

void CaptureFrame(const TLiveData& Live, int TouchPoints, TCapturedFrame& Frame) {
  Frame.Counts = Live.FCurrentChs;
  Frame.References = Live.FCurrentLTAs;
  Frame.Deltas = Live.FCurrentDeltas;
  Frame.Prox = Live.FProxBools;
  Frame.Touch = Live.FTouchBools;
  Frame.Snap = Live.FSnapBools;
  constexpr float None = std::numeric_limits<float>::quiet_NaN();
  for (int k = 0; k < kLivePoints; ++k) {
    float* Point = &Frame.Touches[static_cast<size_t>(k) * 4];
    // A point is reported only if it is among the first TouchPoints and both coordinates are below
    // kNoTouch; any other point gets a NaN position and zero strength and area.
    const bool Touched = k < TouchPoints && Live.XPos[k] < kNoTouch && Live.YPos[k] < kNoTouch;
    Point[0] = Touched ? Live.XPos[k] : None;
    Point[1] = Touched ? Live.YPos[k] : None;
    Point[2] = Touched ? static_cast<float>(Live.TouchStrength[k]) : 0.0f;
    Point[3] = Touched ? static_cast<float>(Live.Area[k]) : 0.0f;
  }
  Frame.Gestures[0] = Live.GestureEvents0;
  Frame.Gestures[1] = Live.GestureEvents1;
  Frame.TouchCount = Live.NoOfTouches;
}

// A Slots of 0 still gives one slot, so the modulo by FRing.size() never divides by zero.
TFrameCapture::TFrameCapture(size_t Slots) : FRing(std::max<size_t>(Slots, 1)) {}

void TFrameCapture::SetLossless(bool Lossless) {
  std::lock_guard Lock(FLock);
  FLossless = Lossless;
}

void TFrameCapture::Take(const TLiveData& Live, int TouchPoints, double Time) {
  bool CallFull = false;
  {
    std::lock_guard Lock(FLock);
    // The number is drawn before the armed check, so an unkept frame still uses one: with frames 0
    // to 4 published and only 3 and 4 kept, the Counters read 3 and 4.
    const uint64_t Number = FNumber++;
    if (FArmed == 0 && !FLossless) return;
    if (FHead - FTail >= FRing.size()) {
      ++FDropped;  // a held-back source only gets here with frames it had on their way
      return;
    }
    TCapturedFrame& Frame = FRing[FHead % FRing.size()];
    CaptureFrame(Live, TouchPoints, Frame);
    Frame.Counter = Number;
    Frame.Time = Time;
    ++FHead;
    // FHeld makes Full fire only once per filling; it is called after the lock is released so the
    // handler may call back into this object.
    if (FLossless && !FHeld && FHead - FTail >= FRing.size()) CallFull = FHeld = true;
    if (FWanted > 0 && FHead - FTail >= FWanted) FArrived.notify_all();
  }
  if (CallFull && Full) Full();
}

void TFrameCapture::End(const std::string& Message) {
  std::lock_guard Lock(FLock);
  FEnded = true;
  FEndMessage = Message;
  FArrived.notify_all();
}

void TFrameCapture::Arm(bool Flush) {
  std::lock_guard Lock(FLock);
  ++FArmed;
  if (Flush && !FLossless) FTail = FHead;  // a recording's frames are all kept
}

void TFrameCapture::Disarm() {
  std::lock_guard Lock(FLock);
  if (FArmed > 0) --FArmed;
}

void TFrameCapture::Cancel() {
  std::lock_guard Lock(FLock);
  FCancelled = true;
  FArrived.notify_all();
}

bool TFrameCapture::Wait(size_t Count, int TimeoutMs) {
  // No more than the ring size can ever wait at once, so a larger Count could only time out.
  Count = std::min(Count, FRing.size());
  std::unique_lock Lock(FLock);
  const auto Ready = [&] { return FHead - FTail >= Count || FEnded || FCancelled; };
  // Lets the writer's Take notify as soon as Count frames wait; with Count 0, Ready holds at once.
  FWanted = std::max<size_t>(Count, 1);
  const bool Done = FArrived.wait_for(Lock, std::chrono::milliseconds(std::max(TimeoutMs, 0)), Ready);
  FWanted = 0;
  return Done;
}

size_t TFrameCapture::Take(size_t Count, const std::function<void(const TCapturedFrame&, size_t Index)>& Sink) {
  std::unique_lock Lock(FLock);
  const size_t Available = static_cast<size_t>(std::min<uint64_t>(FHead - FTail, Count));
  const uint64_t First = FTail;
  // The slots being read are not written meanwhile: the writer only writes below FTail + size.
  Lock.unlock();
  for (size_t i = 0; i < Available; ++i) Sink(FRing[(First + i) % FRing.size()], i);
  Lock.lock();
  FTail = First + Available;
  // Resumes at half full: a ring of 8192 calls Room once 4096 or fewer frames still wait.
  const bool Resume = FHeld && FHead - FTail <= FRing.size() / 2;
  if (Resume) FHeld = false;
  Lock.unlock();
  if (Resume && Room) Room();
  return Available;
}

bool TFrameCapture::Cancelled() const {
  std::lock_guard Lock(FLock);
  return FCancelled;
}

bool TFrameCapture::Ended() const {
  std::lock_guard Lock(FLock);
  return FEnded;
}

std::string TFrameCapture::EndMessage() const {
  std::lock_guard Lock(FLock);
  return FEndMessage;
}

uint64_t TFrameCapture::Dropped() const {
  std::lock_guard Lock(FLock);
  return FDropped;
}

size_t TFrameCapture::Waiting() const {
  std::lock_guard Lock(FLock);
  return static_cast<size_t>(FHead - FTail);
}
