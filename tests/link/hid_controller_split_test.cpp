// One HID layer split between several device lists, each of which sees the device of its serial
// number alone: enumeration, check-out, input reports and plug notifications.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHid.h"
#include "link/HidControllerSplit.h"

namespace {

// Lists every device a view enumerates as "path#index" and never stops early. The index is the
// view's own numbering, so a view of SN2 alone shows the layer's second device as "p2#0".
std::vector<std::string> Paths(THidController& View) {
  std::vector<std::string> Found;
  View.Enumerate([&](const THidDeviceInfo& Info, int Index) {
    Found.push_back(Info.Path + "#" + std::to_string(Index));
    return true;
  });
  return Found;
}

TEST(HidControllerSplit, EachViewSeesItsOwnDeviceAndItsReports) {
  TFakeHidController Layer;
  Layer.Plug(FakeCT("p1", "SN1"), false);
  Layer.Plug(FakeCT("p2", "SN2"), false);
  THidControllerSplit Split(Layer);
  THidController& One = Split.View("SN1");
  THidController& Two = Split.View("SN2");
  EXPECT_EQ(Paths(One), std::vector<std::string>{"p1#0"});
  EXPECT_EQ(Paths(Two), std::vector<std::string>{"p2#0"});
  EXPECT_EQ(One.CheckOut(FakeCT("p2", "SN2")), nullptr) << "a view checks out its own device only";

  std::vector<std::string> Got;
  int Changes = 0;
  // Both views get the same handlers. Name is captured by value, so each report is tagged with the
  // view whose handler ran, e.g. "two:SN2:7".
  for (auto* View : {&One, &Two}) {
    const std::string Name = View == &One ? "one" : "two";
    View->SetDataHandler([&Got, Name](THidDevice& Device, uint8_t, const uint8_t* Data, uint16_t) {
      Got.push_back(Name + ":" + Device.SerialNumber() + ":" + std::to_string(Data[0]));
    });
    View->SetDeviceChangeHandler([&Changes] { ++Changes; });
  }
  auto D1 = One.CheckOut(FakeCT("p1", "SN1"));
  auto D2 = Two.CheckOut(FakeCT("p2", "SN2"));
  ASSERT_TRUE(D1 && D2);
  Layer.Deliver("p2", {7});
  Layer.Deliver("p1", {5});
  EXPECT_EQ(Got, (std::vector<std::string>{"two:SN2:7", "one:SN1:5"}));
  // SN3 belongs to neither view, yet each view's change handler runs once, so Changes reaches 2.
  Layer.Plug(FakeCT("p3", "SN3"));
  EXPECT_EQ(Changes, 2) << "every view hears of a plug";

  // After Two is dropped and its device released, only One's report is expected in Got.
  Split.Drop(Two);
  Got.clear();
  D2.reset();
  Layer.Deliver("p1", {6});
  EXPECT_EQ(Got, std::vector<std::string>{"one:SN1:6"});
}

}  // namespace
