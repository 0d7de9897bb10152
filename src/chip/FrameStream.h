#pragma once
// Decoded frames to any number of listeners, and the interface of what delivers the raw frames.
//
// The session decodes each frame into its TLiveData and publishes it here; the frame processing,
// the display pacing, the headless printer, loggers and analyses subscribe. A subscription lasts
// as long as its TFrameSubscription. Publishing allocates nothing; listeners may subscribe or
// unsubscribe (themselves or others) while a frame is being published: a listener added then
// sees the next frame, one removed then sees no more frames.

#include <cstdint>
#include <functional>
#include <utility>

#include "chip/LiveData.h"
#include "common/Listeners.h"

struct TDecodedFrame {
  const TLiveData& Live;  // the live data just decoded
  uint64_t Number;        // frames decoded since the program started, this one included
  uint32_t TimeMs;        // tick count when it was decoded
};

using TFrameListener = std::function<void(const TDecodedFrame& Frame)>;

using TFrameSubscription = TSubscription;

class TFrameStream {
public:
  [[nodiscard]] TFrameSubscription Subscribe(TFrameListener Listener) { return FListeners.Subscribe(std::move(Listener)); }
  // Every listener, in the order they subscribed.
  void Publish(const TDecodedFrame& Frame) { FListeners.Notify(Frame); }
  int ListenerCount() const { return FListeners.Count(); }

private:
  TListeners<const TDecodedFrame&> FListeners;
};

// Where the session's raw frames come from: a CT's stream, or a recorded session. A raw frame is
// as the CT delivers it: byte 0 holds the CT identifier and packet type, the streamed blocks
// follow from byte 3.
class IFrameSource {
public:
  struct THandlers {
    std::function<void(uint16_t Size, const uint8_t* Data)> Frame;
    std::function<void()> DataMissed;  // the source noticed that frames were lost
    std::function<void(uint16_t Code)> StreamError;  // the source reported an error while streaming
    // The source's stream was restarted, as after a settings transfer: the next frames settle.
    std::function<void()> StreamRestarted;
  };
  virtual ~IFrameSource() = default;
  // The handlers take every frame from now on; empty handlers disconnect.
  virtual void Connect(THandlers Handlers) = 0;
};
