// The HID tool and the device component against the simulated CT, through the real HID layer
// (hidapi table over the simulated bus, command handle and background reader).

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
#include <vector>

#include "link/HidApiController.h"
#include "link/VireloDevList.h"
#include "link/VireloHIDTool.h"
#include "link/VireloKTP640.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

constexpr uint8_t kSimCtID = 5;

class HidToolSimCT : public ::testing::Test {
protected:
  void SetUp() override {
    TSimCtOptions options;
    options.CtId = kSimCtID;
    options.ManualClock = true;
    Ct = TSimBus::Instance().PlugCT(options);
    Controller = std::make_unique<THidApiController>(SimHidApi(), THidApiControllerOptions{0, false});
    DevList = std::make_unique<TVireloDevList>(*Controller);
    DevList->Activate();
    Tool.SetVireloDevList(DevList.get());
    Device.SetHIDTool(&Tool);
    Device.ApplyMainWindowConfiguration();
  }

  void TearDown() override {
    Device.SetHIDTool(nullptr);
    Tool.SetVireloDevList(nullptr);
    DevList.reset();
    Controller.reset();
    TSimBus::Instance().Unplug(Ct);
  }

  template <typename T>
  T Link(T TSimLinkState::*Member) {
    T value{};
    TSimBus::Instance().WithCT(Ct, [&](TSimCT& ct) { value = ct.Link().*Member; });
    return value;
  }

  void WithCT(const std::function<void(TSimCT&)>& Action) { TSimBus::Instance().WithCT(Ct, Action); }

  // Hands queued input reports to the device list until Done holds; false if it does not within
  // a generous bound, 30 s (a hung HID layer must not hang the test).
  bool PumpUntil(const std::function<bool()>& Done) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Done() && std::chrono::steady_clock::now() < Deadline) {
      pollfd p{Controller->WakeFd(), POLLIN, 0};
      poll(&p, 1, 25);
      Controller->DispatchPending();
    }
    return Done();
  }

  int Ct = -1;
  std::unique_ptr<THidApiController> Controller;
  std::unique_ptr<TVireloDevList> DevList;
  TVireloHidTool Tool;
  TKTP640Device Device;
};

TEST_F(HidToolSimCT, SetUpAndPowerOnReachTheCT) {
  ASSERT_EQ(Device.SetupCT(), 0);
  ASSERT_EQ(Device.PowerOn(), 0);
  EXPECT_TRUE(Link(&TSimLinkState::PowerOn));
  EXPECT_EQ(Link(&TSimLinkState::ICType), 3);
  EXPECT_EQ(Link(&TSimLinkState::CommsType), 4);
  EXPECT_DOUBLE_EQ(Link(&TSimLinkState::DutVoltage), 3.3);
  EXPECT_EQ(Link(&TSimLinkState::I2C).Address, 0x74);

  uint32_t version = 0;
  uint8_t build = 0, release = 0;
  ASSERT_EQ(Tool.GetCTFWVersion(version, build, release), 0);
  EXPECT_EQ(version, 0x0106u);
  EXPECT_EQ(build, 19);
  EXPECT_EQ(release, 12);
  EXPECT_EQ(Tool.LastDevID(), kSimCtID);
}

TEST_F(HidToolSimCT, RefusalOfTheCTComesBackAsItsCode) {
  Device.SetI2CAddress("7F");  // outside the addresses the CT accepts
  EXPECT_EQ(Device.SetupCT(), 0x0F04);
  EXPECT_EQ(ErrorCodeToText(Device.Res()), "I2C device address not valid");
}

TEST_F(HidToolSimCT, LongStreamFramesTravelUpToTheDeviceComponent) {
  ASSERT_EQ(Device.SetupCT(), 0);
  ASSERT_EQ(Device.PowerOn(), 0);
  std::vector<uint16_t> sizes;
  std::vector<uint8_t> ids;
  Device.OnStreaming = [&](uint16_t Size, uint8_t ID, const uint8_t*) {
    sizes.push_back(Size);
    ids.push_back(ID);
  };

  ASSERT_EQ(Tool.StopStreaming(), 0x0D01);  // not streaming yet; refreshes LastDevID
  TVrlByteArray definition{};
  const uint8_t entries[] = {0x10, 0x00, 0x00, 69, 0xEE, 0xEE, 0x00, 0x01};  // 69 register bytes and the terminator
  std::copy(std::begin(entries), std::end(entries), definition.begin());
  ASSERT_EQ(Tool.SetLongStreamingLength(70, sizeof entries), 0);
  ASSERT_EQ(Tool.StartLongStreaming(definition), 0);
  EXPECT_EQ(DevList->LongStreamingPackets, 2);

  ASSERT_EQ(TSimBus::Instance().EmitFrames(Ct, 2), 2);
  ASSERT_TRUE(PumpUntil([&] { return sizes.size() == 2; }));
  EXPECT_EQ(sizes, (std::vector<uint16_t>{73, 73}));
  EXPECT_EQ(ids, (std::vector<uint8_t>{kSimCtID, kSimCtID}));

  ASSERT_EQ(Tool.StopStreaming(), 0);
  EXPECT_FALSE(Tool.IsStreaming());
  EXPECT_TRUE(DevList->JustStopped);
}

TEST_F(HidToolSimCT, StaleRepliesAndStreamReportsAheadOfTheReplyAreSkipped) {
  WithCT([](TSimCT& ct) {
    ct.Faults().StaleReplyFirst = true;
    ct.Faults().StreamReportsBeforeReply = 20;
  });
  uint32_t version = 0;
  EXPECT_EQ(Tool.GetCTFWVersion(version), 0);
  EXPECT_EQ(Tool.SetCTID(kSimCtID), 0);
  EXPECT_EQ(version, 0x0106u);
}

TEST_F(HidToolSimCT, CTThatDoesNotAnswerEndsTheExchangeWithTwelve) {
  WithCT([](TSimCT& ct) { ct.Faults().NoAnswer = true; });
  Tool.ReadThreadTimeout = 50;
  uint32_t version = 0;
  EXPECT_EQ(Tool.GetCTFWVersion(version), 12);
}

TEST_F(HidToolSimCT, UnpluggedCTEndsTheExchangeAtOnceWithoutWaitingForTheBound) {
  TSimBus::Instance().Unplug(Ct);  // the list has not noticed yet: the command goes to a dead device
  Tool.ReadThreadTimeout = 60000;
  uint32_t version = 0;
  EXPECT_EQ(Tool.GetCTFWVersion(version), 1);  // the gone device's queue cannot be flushed
}

}  // namespace
