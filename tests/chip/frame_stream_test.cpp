/*
 * Tests the publish/subscribe hub for decoded frames. Subscribe registers a listener and returns a
 * TFrameSubscription handle. Publish calls each active listener with a TDecodedFrame, and
 * destroying or resetting the handle detaches the listener. The cases cover delivery order,
 * detaching, changes made from inside a listener, and handles that outlive their stream.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "chip/FrameStream.h"

namespace {

void PublishFrames(TFrameStream& Stream, TLiveData& Live, uint64_t First, uint64_t Last) {
  for (uint64_t n = First; n <= Last; ++n) {
    // Stamps the cycle time with the frame number so a listener can tell it got its own frame's
    // live data.
    Live.PrevCycleTime = static_cast<int>(n);
    Stream.Publish({Live, n, static_cast<uint32_t>(10 * n)});
  }
}

struct TSeen {
  std::vector<uint64_t> Numbers;
  std::vector<int> Cycles;
  // Captures this, so each TSeen is declared before the subscriptions that use it and is therefore
  // destroyed after them.
  TFrameListener Listener() {
    return [this](const TDecodedFrame& F) {
      Numbers.push_back(F.Number);
      Cycles.push_back(F.Live.PrevCycleTime);
    };
  }
};

}  // namespace

TEST(FrameStream, TwoListenersBothSeeEveryFrameInOrder) {
  TFrameStream Stream;
  TLiveData Live;
  TSeen A, B;
  auto SubA = Stream.Subscribe(A.Listener());
  auto SubB = Stream.Subscribe(B.Listener());
  EXPECT_EQ(Stream.ListenerCount(), 2);
  PublishFrames(Stream, Live, 1, 50);
  ASSERT_EQ(A.Numbers.size(), 50u);
  EXPECT_EQ(A.Numbers, B.Numbers);
  EXPECT_EQ(A.Cycles, B.Cycles);
  EXPECT_EQ(A.Numbers.front(), 1u);
  EXPECT_EQ(A.Numbers.back(), 50u);
  EXPECT_EQ(A.Cycles.back(), 50);  // the listener sees the live data of its own frame
}

TEST(FrameStream, ResetOrDestroyedSubscriptionSeesNoMoreFrames) {
  TFrameStream Stream;
  TLiveData Live;
  TSeen A, B;
  auto SubA = Stream.Subscribe(A.Listener());
  {
    // This handle ends with the block, detaching B after frame 3.
    auto SubB = Stream.Subscribe(B.Listener());
    PublishFrames(Stream, Live, 1, 3);
  }
  PublishFrames(Stream, Live, 4, 5);
  SubA.Reset();
  EXPECT_FALSE(SubA.Active());
  PublishFrames(Stream, Live, 6, 7);
  EXPECT_EQ(A.Numbers, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(B.Numbers, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(Stream.ListenerCount(), 0);
}

// A listener that ends its own subscription and one that starts another while a frame is
// being published: the first gets no further frame, the new one starts with the next frame.
TEST(FrameStream, ListenersChangeWhilePublishing) {
  TFrameStream Stream;
  TLiveData Live;
  TSeen Late, Steady;
  std::vector<uint64_t> SelfEnding;
  TFrameSubscription SelfSub, LateSub;
  SelfSub = Stream.Subscribe([&](const TDecodedFrame& F) {
    SelfEnding.push_back(F.Number);
    // Resetting its own subscription inside the callback stops delivery from frame 3 on.
    if (F.Number == 2) SelfSub.Reset();
  });
  auto Adder = Stream.Subscribe([&](const TDecodedFrame& F) {
    // Subscribed while frame 3 is being published; the new listener first sees frame 4.
    if (F.Number == 3) LateSub = Stream.Subscribe(Late.Listener());
  });
  auto SteadySub = Stream.Subscribe(Steady.Listener());
  PublishFrames(Stream, Live, 1, 5);
  EXPECT_EQ(SelfEnding, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(Late.Numbers, (std::vector<uint64_t>{4, 5}));
  EXPECT_EQ(Steady.Numbers, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
}

TEST(FrameStream, SubscriptionMayOutliveItsStream) {
  TSeen A;
  TFrameSubscription Sub;
  {
    TFrameStream Stream;
    Sub = Stream.Subscribe(A.Listener());
    EXPECT_TRUE(Sub.Active());
  }
  // Destroying the stream deactivates the handle.
  EXPECT_FALSE(Sub.Active());
  Sub.Reset();  // nothing left to detach from
}
