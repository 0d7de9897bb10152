// The device list: device-change passes, the CT list, hot-plug events, the streaming registry
// on unplug and the handlers it installs on the HID layer.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/FakeHid.h"
#include "link/VireloDevList.h"

namespace {

// An ID pair the list does not take as a CT.
THidDeviceInfo Keyboard(const std::string& Path = "kbd") { return THidDeviceInfo{Path, 0x046D, 0xC31C, "USB Keyboard", ""}; }

// Every owner event in the order raised, as text.
struct TEventLog {
  std::vector<std::string> Events;
  std::vector<std::string> LastMultiple;
  void Attach(TVireloDevList& List) {
    // Logs "change arrived" when the list reports an arrival with the change, and "change"
    // otherwise.
    List.OnDeviceChange = [this](bool Arrived) { Events.push_back(Arrived ? "change arrived" : "change"); };
    List.OnMultipleDevices = [this](const std::vector<std::string>& Devices) {
      Events.push_back("multiple");
      LastMultiple = Devices;
    };
  }
};

// Registers Dev as streaming with CT ID ID, as the HID tool's stream start does.
void RegisterStreaming(TVireloDevList& List, THidDevice* Dev, int ID, int Counter = 0) {
  // NumberOfDevices serves as the next free slot: the device and its ID go there, then the count
  // grows, and the counter gets an entry keyed by ID.
  TStreamingDevices& Reg = List.StreamingDevices();
  List.SetStreamingDevice(Reg.NumberOfDevices, Dev);
  List.SetStreamingDeviceID(Reg.NumberOfDevices, ID);
  ++Reg.NumberOfDevices;
  List.StreamingCounter().Add(ID, Counter);
  List.SetIsStreaming(true);
}

TEST(DevListPass, FirstPassAtConstructionFillsTheCTList) {
  TFakeHidController Hid;
  Hid.Plug(Keyboard(), false);
  Hid.Plug(FakeCT("ct1", "SN42", "Virelo CT210"), false);
  // The constructor runs the first pass itself; the devices were plugged silently, so no handler
  // was involved.
  TVireloDevList List(Hid);

  EXPECT_TRUE(List.Connected());
  EXPECT_EQ(List.DeviceNames(), (std::vector<std::string>{"USB Keyboard", "Virelo CT210"}));
  const TCTData& CT = List.HidDevices();
  ASSERT_EQ(CT.Count, 1);
  EXPECT_EQ(CT.Name, std::vector<std::string>{"Virelo CT210"});
  EXPECT_EQ(CT.Index, std::vector<std::string>{"1"});  // its place among all held devices
  // IDs are kept as decimal text: 0x2E5A is 11866 and 0x0A01 is 2561.
  EXPECT_EQ(CT.VendorID, std::vector<std::string>{"11866"});
  EXPECT_EQ(CT.ProductID, std::vector<std::string>{"2561"});
  EXPECT_EQ(CT.SerialNumber, std::vector<std::string>{"SN42"});
  ASSERT_EQ(CT.Objects.size(), 1u);
  EXPECT_EQ(CT.Objects[0], Hid.Device("ct1"));
  // DeviceObject counts over all held devices, with the keyboard at 0 and the CT at 1, so 2 and -1
  // lie outside and give nullptr.
  EXPECT_EQ(List.DeviceObject(1), Hid.Device("ct1"));
  EXPECT_EQ(List.DeviceObject(2), nullptr);
  EXPECT_EQ(List.DeviceObject(-1), nullptr);
}

struct TNameCase {
  THidDeviceInfo Info;
  const char* Expected;
};

class DevListDisplayName : public ::testing::TestWithParam<TNameCase> {};

TEST_P(DevListDisplayName, ProductStringOrIds) {
  TFakeHidController Hid;
  Hid.Plug(GetParam().Info, false);
  TVireloDevList List(Hid);
  // With an empty product string the name falls back to VID and PID, each as four lower-case hex
  // digits; the serial plays no part.
  EXPECT_EQ(TVireloDevList::DisplayName(GetParam().Info), GetParam().Expected);
  ASSERT_EQ(List.DeviceNames().size(), 1u);
  EXPECT_EQ(List.DeviceNames()[0], GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DevListDisplayName,
    ::testing::Values(TNameCase{{"a", 0x2E5A, 0x0A01, "Virelo CT210", "S"}, "Virelo CT210"},
                      TNameCase{{"b", 0x2E5A, 0x0A01, "", "S"}, "Device VID=2e5a PID=0a01"},
                      TNameCase{{"c", 0x0001, 0x00AB, "", ""}, "Device VID=0001 PID=00ab"},
                      TNameCase{{"d", 0xFFFF, 0xBEEF, "", ""}, "Device VID=ffff PID=beef"}));

struct TIdCase {
  uint16_t VendorID, ProductID;
  bool IsCT;
};

class DevListAcceptedIds : public ::testing::TestWithParam<TIdCase> {};

TEST_P(DevListAcceptedIds, OnlyAcceptedPairsAreListed) {
  TFakeHidController Hid;
  Hid.Plug({"dev", GetParam().VendorID, GetParam().ProductID, "Some device", "SN"}, false);
  TVireloDevList List(Hid);
  EXPECT_EQ(List.DeviceNames().size(), 1u);  // held whatever it is
  EXPECT_EQ(List.HidDevices().Count, GetParam().IsCT ? 1 : 0);
  EXPECT_EQ(List.Connected(), GetParam().IsCT);
}

// The cases take both ends of the 0x0Axx products and neighbours that differ by one, such as
// 0x0D01 against 0x0D02. They also include 0x0A01 under a foreign vendor.
INSTANTIATE_TEST_SUITE_P(Ids, DevListAcceptedIds,
                         ::testing::Values(TIdCase{0x2E5A, 0x0A00, true}, TIdCase{0x2E5A, 0x0AFF, true},
                                           TIdCase{0x2E5A, 0x0B37, true}, TIdCase{0x2E5A, 0x0C01, true},
                                           TIdCase{0x2E5A, 0x0D01, true}, TIdCase{0x2E5B, 0x0001, true},
                                           TIdCase{0x2E5C, 0x0100, true}, TIdCase{0x2E5A, 0x0C03, false},
                                           TIdCase{0x2E5A, 0x0D02, false}, TIdCase{0x2E5B, 0x0002, false},
                                           TIdCase{0x046D, 0x0A01, false}));

TEST(DevListPass, NonCTIsHeldButNeverListedAndFreedOnUnplug) {
  TFakeHidController Hid;
  TVireloDevList List(Hid);
  TEventLog Log;
  Log.Attach(List);
  List.Activate();

  Hid.Plug(FakeCT("ct1"));
  Hid.Plug(Keyboard());
  EXPECT_EQ(List.DeviceNames().size(), 2u);
  // Two devices are held, but only one of them is a CT.
  EXPECT_EQ(List.HidDevices().Count, 1);
  EXPECT_EQ(Hid.Device("kbd"), nullptr);  // held by name only: never opened
  ASSERT_NE(List.DeviceObject(1), nullptr);
  EXPECT_EQ(List.DeviceObject(1)->Info().Path, "kbd");

  Hid.Unplug("kbd");
  EXPECT_EQ(List.DeviceNames(), std::vector<std::string>{"Virelo CT210"});
  EXPECT_EQ(List.HidDevices().Count, 1);
  // Each notified plug raised one event with the arrival marked, and the unplug raised a plain
  // change.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"change arrived", "change arrived", "change"}));
}

TEST(DevListPass, HeldDevicesKeepTheirObjects) {
  TFakeHidController Hid;
  int CheckOuts = 0;
  Hid.OnCheckOut = [&](TFakeHidDevice&) { ++CheckOuts; };
  Hid.Plug(FakeCT("ct1", "SN0001"), false);
  TVireloDevList List(Hid);
  THidDevice* First = Hid.Device("ct1");

  Hid.Plug(FakeCT("ct2", "SN0002"));
  // ct1 was checked out at construction and ct2 at the next pass; ct1 was not checked out again.
  EXPECT_EQ(CheckOuts, 2);
  EXPECT_EQ(List.HidDevices().Objects.at(0), First);

  Hid.Unplug("ct1");
  Hid.Plug(FakeCT("ct1", "SN0001"));
  // The re-plugged device is new to the list, so it is checked out again.
  EXPECT_EQ(CheckOuts, 3);
  const TCTData& CT = List.HidDevices();
  ASSERT_EQ(CT.Count, 2);
  EXPECT_EQ(CT.SerialNumber, (std::vector<std::string>{"SN0002", "SN0001"}));  // the re-plugged one goes last
  // Index counts from 0 here because no other device is held ahead of the CTs.
  EXPECT_EQ(CT.Index, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(CT.Objects[1], Hid.Device("ct1"));
  EXPECT_EQ(Hid.Open.size(), 2u);
}

TEST(DevListEvents, OneCTRaisesChangeOnlyTwoCTsAlsoMultiple) {
  TFakeHidController Hid;
  TVireloDevList List(Hid);
  TEventLog Log;
  Log.Attach(List);
  List.Activate();

  Hid.Plug(FakeCT("ct1", "SN1", "CT one"));
  EXPECT_EQ(Log.Events, std::vector<std::string>{"change arrived"});

  Hid.Plug(FakeCT("ct2", "SN2", "CT two"));
  // The second CT adds "multiple" after its change, carrying the product names in list order.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"change arrived", "change arrived", "multiple"}));
  EXPECT_EQ(Log.LastMultiple, (std::vector<std::string>{"CT one", "CT two"}));

  // A pass with no arrival repeats both events, now without the arrival mark.
  List.HidDeviceChange();
  EXPECT_EQ(Log.Events.size(), 5u);
  EXPECT_EQ(Log.Events[3], "change");
  EXPECT_EQ(Log.Events[4], "multiple");
}

TEST(DevListEvents, SilentBeforeActivate) {
  TFakeHidController Hid;
  TVireloDevList List(Hid);
  TEventLog Log;
  Log.Attach(List);

  Hid.Plug(FakeCT("ct1"));
  Hid.Plug(FakeCT("ct2", "SN2"));
  // Passes still ran while inactive: the list is up to date, and only the events were held back.
  EXPECT_TRUE(Log.Events.empty());
  EXPECT_TRUE(List.Connected());
  EXPECT_EQ(List.HidDevices().Count, 2);
  EXPECT_FALSE(List.Activated());

  List.Activate();
  EXPECT_TRUE(List.Activated());
  List.HidDeviceChange();
  // The arrivals seen while inactive are reported with the first event.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"change arrived", "multiple"}));
}

TEST(DevListEvents, ArrivedOnlyInTheFirstChangeAfterAnArrival) {
  TFakeHidController Hid;
  TVireloDevList List(Hid);
  TEventLog Log;
  Log.Attach(List);
  List.Activate();

  Hid.Plug(FakeCT("ct1"));
  List.HidDeviceChange();
  Hid.Unplug("ct1");
  Hid.Plug(Keyboard());
  // The explicit pass clears the arrival mark and the unplug is a plain change. The keyboard's
  // plug is marked arrived although it is not a CT.
  EXPECT_EQ(Log.Events, (std::vector<std::string>{"change arrived", "change", "change", "change arrived"}));
  EXPECT_FALSE(List.Connected());
}

TEST(DevListPass, EnumerationFailureKeepsThePassGoing) {
  TFakeHidController Hid;
  Hid.Plug(FakeCT("ct1"), false);
  TVireloDevList List(Hid);
  TEventLog Log;
  Log.Attach(List);
  List.Activate();

  Hid.OnCheckOut = [](TFakeHidDevice& Dev) {
    // The exception leaves the fake's CheckOut and reaches the list in the middle of its pass.
    if (Dev.Info().Path == "ct2") throw std::runtime_error("cannot open");
  };
  // ct1 leaves without a notice, so the pass raised by ct2's plug is the one that must see both.
  Hid.Unplug("ct1", false);
  Hid.Plug(FakeCT("ct2", "SN2"));
  // ct1's removal still happened and the owner was told; ct2 could not be taken.
  EXPECT_EQ(Hid.Device("ct1"), nullptr);
  EXPECT_TRUE(List.DeviceNames().empty());
  EXPECT_FALSE(List.Connected());
  EXPECT_EQ(Log.Events, std::vector<std::string>{"change arrived"});

  Hid.OnCheckOut = nullptr;
  // With the throw gone, the next pass picks ct2 up.
  List.HidDeviceChange();
  EXPECT_EQ(List.HidDevices().SerialNumber, std::vector<std::string>{"SN2"});
}

TEST(DevListUnplug, OnlyStreamingCTStopsTheStream) {
  TFakeHidController Hid;
  Hid.Plug(FakeCT("ct1"), false);
  TVireloDevList List(Hid);
  List.Activate();
  // Slot 0, with CT ID 3 and a counter value of 17.
  RegisterStreaming(List, Hid.Device("ct1"), 3, 17);

  Hid.Unplug("ct1");

  EXPECT_FALSE(List.IsStreaming());
  // JustStopped is set because a streaming CT went away; IsStreaming falls here because no slot is
  // left.
  EXPECT_TRUE(List.JustStopped);
  EXPECT_EQ(List.StreamingCounter().Find(3), -1);
  EXPECT_TRUE(List.StreamingCounter().Counter.empty());
  EXPECT_EQ(List.StreamingNumberOfDevices(), 0);
  EXPECT_EQ(List.GetStreamingDevice(0), nullptr);
  EXPECT_FALSE(List.Connected());
  EXPECT_EQ(List.HidDevices().Count, 0);
}

TEST(DevListUnplug, OneOfTwoStreamingCTsLeavesTheOtherRegistered) {
  TFakeHidController Hid;
  Hid.Plug(FakeCT("ct1", "SN1"), false);
  Hid.Plug(FakeCT("ct2", "SN2"), false);
  TVireloDevList List(Hid);
  RegisterStreaming(List, Hid.Device("ct1"), 3, 10);
  RegisterStreaming(List, Hid.Device("ct2"), 7, 20);
  THidDevice* Second = Hid.Device("ct2");

  Hid.Unplug("ct1");

  EXPECT_TRUE(List.IsStreaming());
  EXPECT_TRUE(List.JustStopped);
  EXPECT_EQ(List.StreamingNumberOfDevices(), 1);
  // Slots do not move up: slot 0 is emptied and ct2 stays in slot 1, while the count drops to 1.
  EXPECT_EQ(List.GetStreamingDevice(0), nullptr);
  EXPECT_EQ(List.GetStreamingDevice(1), Second);
  EXPECT_EQ(List.FindStreamingSlot(Second), 1);
  EXPECT_EQ(List.StreamingCounter().DevID, std::vector<int>{7});
  // The counter entry for ID 3 went with ct1; ID 7 keeps its value of 20.
  EXPECT_EQ(List.StreamingCounter().Counter, std::vector<int>{20});
}

TEST(DevListUnplug, NonStreamingCTLeavesTheStreamAlone) {
  TFakeHidController Hid;
  Hid.Plug(FakeCT("ct1", "SN1"), false);
  Hid.Plug(FakeCT("ct2", "SN2"), false);
  TVireloDevList List(Hid);
  RegisterStreaming(List, Hid.Device("ct1"), 3, 10);

  Hid.Unplug("ct2");

  EXPECT_TRUE(List.IsStreaming());
  // Unplugging a CT that is not registered leaves JustStopped unset.
  EXPECT_FALSE(List.JustStopped);
  EXPECT_EQ(List.StreamingNumberOfDevices(), 1);
  EXPECT_EQ(List.StreamingCounter().DevID, std::vector<int>{3});
}

TEST(DevListRegistry, SlotAccessOutsideTheSlotsReadsNothingAndWritesNothing) {
  TFakeHidController Hid;
  Hid.Plug(FakeCT("ct1"), false);
  TVireloDevList List(Hid);
  THidDevice* Dev = Hid.Device("ct1");

  // -1 and kMaxStreamingDevices lie just outside the slots: the setters ignore them, and the
  // getters give nullptr and -1.
  for (int Index : {-1, kMaxStreamingDevices}) {
    List.SetStreamingDevice(Index, Dev);
    List.SetStreamingDeviceID(Index, 9);
    EXPECT_EQ(List.GetStreamingDevice(Index), nullptr);
    EXPECT_EQ(List.GetStreamingDeviceID(Index), -1);
  }
  for (int Slot = 0; Slot < kMaxStreamingDevices; ++Slot) EXPECT_EQ(List.GetStreamingDevice(Slot), nullptr);
  EXPECT_EQ(List.FindStreamingSlot(Dev), -1);

  // Slot 15 is inside, so kMaxStreamingDevices is at least 16 here.
  List.SetStreamingDevice(15, Dev);
  List.SetStreamingDeviceID(15, 9);
  EXPECT_EQ(List.GetStreamingDevice(15), Dev);
  EXPECT_EQ(List.GetStreamingDeviceID(15), 9);
  EXPECT_EQ(List.FindStreamingSlot(Dev), 15);
}

TEST(DevListRegistry, CounterFindAddErase) {
  TStreamingCounter C;
  C.Add(3, 0);
  C.Add(7, 200);
  C.Add(12, 5);
  // Find gives the position in DevID, not the ID; DevID and Counter are parallel vectors.
  EXPECT_EQ(C.Find(7), 1);
  EXPECT_EQ(C.Find(4), -1);
  // Erase takes a position: 1 removes ID 7 with its 200, so ID 12 moves up to position 1.
  C.Erase(1);
  C.Erase(5);  // outside: nothing
  C.Erase(-1);
  EXPECT_EQ(C.DevID, (std::vector<int>{3, 12}));
  EXPECT_EQ(C.Counter, (std::vector<int>{0, 5}));
  EXPECT_EQ(C.Find(12), 1);
}

TEST(DevListHandlers, DataHandlerFollowsActivation) {
  TFakeHidController Hid;
  auto List = std::make_unique<TVireloDevList>(Hid);
  // The data handler is installed at construction, before Activate.
  EXPECT_TRUE(Hid.HasDataHandler());
  List->Activate();
  EXPECT_TRUE(Hid.HasDataHandler());
  // Deactivate removes the handler, and Activate puts it back.
  List->Deactivate();
  EXPECT_FALSE(Hid.HasDataHandler());
  EXPECT_FALSE(List->Activated());
  List->Activate();
  EXPECT_TRUE(Hid.HasDataHandler());
}

TEST(DevListHandlers, DestructionRemovesHandlersThenFreesDevices) {
  TFakeHidController Hid;
  Hid.Plug(FakeCT("ct1"), false);
  Hid.Plug(Keyboard(), false);
  {
    TVireloDevList List(Hid);
    List.Activate();
    ASSERT_EQ(Hid.Open.size(), 1u);  // the CT; the keyboard is held by name only
  }
  // The destructor removed the data handler and freed the CT, whose fake destructor emptied Open.
  EXPECT_FALSE(Hid.HasDataHandler());
  EXPECT_TRUE(Hid.Open.empty());
  Hid.Plug(FakeCT("ct2"));  // notifications after destruction reach nobody
  // No pass ran, so nothing was checked out.
  EXPECT_TRUE(Hid.Open.empty());
}

TEST(DevListHandlers, DevicesStayWhenFreeDevicesIsOff) {
  TFakeHidController Hid;
  Hid.Plug(FakeCT("ct1"), false);
  {
    TVireloDevList List(Hid);
    List.FreeDevices = false;
  }
  // With FreeDevices off, the list's destructor left the device object alive.
  TFakeHidDevice* Left = Hid.Device("ct1");
  ASSERT_NE(Left, nullptr);
  delete Left;  // whoever turned FreeDevices off owns the objects now
  EXPECT_TRUE(Hid.Open.empty());
}

}  // namespace
