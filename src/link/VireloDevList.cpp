#include "link/VireloDevList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "link/CtIds.h"
#include "link/CtTypes.h"

namespace {

const char* const kRemove = "Remove";
const char* const kStay = "Stay";

// Header bytes of a stream report before its frame bytes: CT ID/type, counter, length or index.
constexpr int kStreamHeader = 3;
// Frame bytes carried by one stream report at most.
constexpr int kStreamChunk = 32;
// Bytes of a stream error report up to its error code.
constexpr int kErrorReportSize = 5;

uint8_t ReportType(const uint8_t* Data) { return Data[0] & 0x0F; }

bool IsLongBufferData(const uint8_t* Data, uint16_t Size) {
  return ReportType(Data) == kReportLongBuffer && Size >= 2 && Data[1] == 0xFF;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Small containers

void TCTData::Clear() {
  Name.clear();
  Objects.clear();
  Index.clear();
  VendorID.clear();
  ProductID.clear();
  SerialNumber.clear();
  Count = 0;
}

int TStreamingCounter::Find(int ID) const {
  auto it = std::find(DevID.begin(), DevID.end(), ID);
  return it == DevID.end() ? -1 : static_cast<int>(it - DevID.begin());
}

void TStreamingCounter::Add(int ID, int Value) {
  DevID.push_back(ID);
  Counter.push_back(Value);
}

void TStreamingCounter::Erase(int Index) {
  if (Index < 0 || Index >= static_cast<int>(DevID.size())) return;
  DevID.erase(DevID.begin() + Index);
  Counter.erase(Counter.begin() + Index);
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TVireloDevList::TVireloDevList(THidController& Controller) : FHidController(Controller) {
  FHidController.SetArrivalHandler([this] { HidDeviceArrival(); });
  FHidController.SetDataHandler(
      [this](THidDevice& Dev, uint8_t ReportID, const uint8_t* Data, uint16_t Size) { HidDeviceData(Dev, ReportID, Data, Size); });
  FHidController.SetDeviceChangeHandler([this] { HidDeviceListChanged(); });
  // The first pass: the list is current from construction on.
  FHidController.DeviceChange();
}

TVireloDevList::~TVireloDevList() {
  // The layer must not call into a list that is going away, so its handlers go first.
  FHidController.SetDataHandler(nullptr);
  FHidController.SetDeviceChangeHandler(nullptr);
  FHidController.SetArrivalHandler(nullptr);
  FCTData.Clear();
  if (!FreeDevices)
    for (std::unique_ptr<THidDevice>& d : FDeviceObjects) (void)d.release();
  FDeviceObjects.clear();
}

void TVireloDevList::Activate() {
  FActivated = true;
  FHidController.SetDataHandler(
      [this](THidDevice& Dev, uint8_t ReportID, const uint8_t* Data, uint16_t Size) { HidDeviceData(Dev, ReportID, Data, Size); });
}

void TVireloDevList::Deactivate() {
  FActivated = false;
  FHidController.SetDataHandler(nullptr);
}

void TVireloDevList::HidDeviceChange() { FHidController.DeviceChange(); }

void TVireloDevList::CallOnDataEvent(THidDevice* HidDev, uint8_t ReportID, const uint8_t* Data, uint16_t Size) {
  if (HidDev) HidDeviceData(*HidDev, ReportID, Data, Size);
}

// ---------------------------------------------------------------------------------------------
// Devices and the CT list

std::string TVireloDevList::DisplayName(const THidDeviceInfo& Info) {
  if (!Info.ProductName.empty()) return Info.ProductName;
  char Text[32];
  std::snprintf(Text, sizeof Text, "Device VID=%.4x PID=%.4x", static_cast<unsigned>(Info.VendorID),
                static_cast<unsigned>(Info.ProductID));
  return Text;
}

THidDevice* TVireloDevList::DeviceObject(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(FDeviceObjects.size())) return nullptr;
  return FDeviceObjects[Index].get();
}

// A device that left and one that came in the same pass (a CT reset or replugged on the same
// node) are told as two changes: first the removal, with the CT list without the gone devices,
// then the arrival. The owner thus ends what ran on the gone device before it sees the new one.
void TVireloDevList::HidDeviceListChanged() {
  FRemoveIndex.assign(FDevices.size(), kRemove);
  FArrivedDevices.clear();
  try {
    FHidController.Enumerate([this](const THidDeviceInfo& Info, int) {
      TakeOrKeepDevice(Info);
      return true;
    });
  } catch (const std::exception&) {
    // A device that could not be taken over stays out of the list; the pass goes on so that
    // unplugged devices are still released.
  }
  const bool Removed = ReleaseGoneDevices();
  const bool Arrived = !FArrivedDevices.empty();
  if (Removed && Arrived) {
    UpdateCTList();
    FConnected = FCTData.Count > 0;
    if (FActivated && OnDeviceChange) OnDeviceChange(false);
  }
  for (auto& [Name, Dev] : FArrivedDevices) {
    FDevices.push_back(std::move(Name));
    FDeviceObjects.push_back(std::move(Dev));
    FRemoveIndex.push_back(kStay);
  }
  FArrivedDevices.clear();
  if (Removed && Arrived) FArrivalEvent = true;
  UpdateCTList();
  FConnected = FCTData.Count > 0;
  if (FActivated) RaiseDeviceChangeEvents();
}

// A held device stays when the same device is still present: same path, same instance, and its
// object still alive (a reader that failed marks it gone even if the node came back).
void TVireloDevList::TakeOrKeepDevice(const THidDeviceInfo& Info) {
  for (size_t i = 0; i < FDeviceObjects.size(); ++i) {
    const THidDevice& Held = *FDeviceObjects[i];
    if (Held.Info().Path == Info.Path && Held.Info().Instance == Info.Instance && !Held.Gone()) {
      FRemoveIndex[i] = kStay;
      return;
    }
  }
  // Only CTs are opened (two handles and a reader each); other HID devices are held by name.
  std::unique_ptr<THidDevice> Dev = IsCT(Info.VendorID, Info.ProductID)
                                        ? FHidController.CheckOut(Info)
                                        : std::make_unique<TUnopenedHidDevice>(Info);
  if (!Dev) return;  // the layer could not open it; it is tried again with the next pass
  FArrivedDevices.emplace_back(DisplayName(Info), std::move(Dev));
}

bool TVireloDevList::ReleaseGoneDevices() {
  bool Released = false;
  size_t i = 0;
  while (i < FDevices.size()) {
    if (FRemoveIndex[i] != kRemove) {
      ++i;
      continue;
    }
    UnregisterStreamingDevice(FDeviceObjects[i].get());
    FDevices.erase(FDevices.begin() + i);
    FDeviceObjects.erase(FDeviceObjects.begin() + i);  // frees the device object
    FRemoveIndex.erase(FRemoveIndex.begin() + i);
    Released = true;
  }
  return Released;
}

void TVireloDevList::UnregisterStreamingDevice(const THidDevice* Dev) {
  for (int Slot = 0; Slot < kMaxStreamingDevices; ++Slot) {
    if (FStreamingDevices.Device[Slot] != Dev) continue;
    FStreamingDevices.Device[Slot] = nullptr;
    --FStreamingDevices.NumberOfDevices;
    int Entry = FStreamingCounter.Find(FStreamingDevices.DeviceID[Slot]);
    if (Entry >= 0) {
      FStreamingCounter.Erase(Entry);
      JustStopped = true;
    }
  }
  if (FIsStreaming && FStreamingDevices.NumberOfDevices <= 0) FIsStreaming = false;
}

void TVireloDevList::UpdateCTList() {
  FCTData.Clear();
  for (size_t i = 0; i < FDeviceObjects.size(); ++i) {
    THidDevice* Dev = FDeviceObjects[i].get();
    if (!IsCT(Dev->VendorID(), Dev->ProductID()) || !Dev->RefusedReason().empty()) continue;
    FCTData.Name.push_back(FDevices[i]);
    FCTData.Objects.push_back(Dev);
    FCTData.Index.push_back(std::to_string(i));
    FCTData.VendorID.push_back(std::to_string(Dev->VendorID()));
    FCTData.ProductID.push_back(std::to_string(Dev->ProductID()));
    FCTData.SerialNumber.push_back(Dev->SerialNumber());
    ++FCTData.Count;
  }
}

void TVireloDevList::RaiseDeviceChangeEvents() {
  if (OnDeviceChange) OnDeviceChange(FArrivalEvent);
  FArrivalEvent = false;
  if (FCTData.Count > 1 && OnMultipleDevices) OnMultipleDevices(FCTData.Name);
}

void TVireloDevList::SetExtraCtIds(std::vector<TCtIdRule> Rules) {
  FExtraCtIds = std::move(Rules);
  for (size_t i = 0; i < FDeviceObjects.size();) {
    const THidDevice* Dev = FDeviceObjects[i].get();
    if (dynamic_cast<const TUnopenedHidDevice*>(Dev) && IsCT(Dev->VendorID(), Dev->ProductID())) {
      FDevices.erase(FDevices.begin() + static_cast<std::ptrdiff_t>(i));
      FDeviceObjects.erase(FDeviceObjects.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < FRemoveIndex.size()) FRemoveIndex.erase(FRemoveIndex.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

bool TVireloDevList::IsCT(uint16_t VendorID, uint16_t ProductID) const {
  return IsAcceptedCT(VendorID, ProductID) ||
         std::any_of(FExtraCtIds.begin(), FExtraCtIds.end(),
                     [&](const TCtIdRule& Rule) { return Matches(Rule, VendorID, ProductID); });
}

std::vector<std::string> TVireloDevList::RefusedDevices() const {
  std::vector<std::string> Refused;
  for (size_t i = 0; i < FDeviceObjects.size(); ++i)
    if (!FDeviceObjects[i]->RefusedReason().empty())
      Refused.push_back(FDevices[i] + " is not used: " + FDeviceObjects[i]->RefusedReason());
  return Refused;
}

int TVireloDevList::CTIndexOf(const THidDevice* Dev) const {
  auto it = std::find(FCTData.Objects.begin(), FCTData.Objects.end(), Dev);
  return it == FCTData.Objects.end() ? -1 : static_cast<int>(it - FCTData.Objects.begin());
}

// ---------------------------------------------------------------------------------------------
// Streaming registry

THidDevice* TVireloDevList::GetStreamingDevice(int Index) const {
  if (Index < 0 || Index >= kMaxStreamingDevices) return nullptr;
  return FStreamingDevices.Device[Index];
}

void TVireloDevList::SetStreamingDevice(int Index, THidDevice* Device) {
  if (Index >= 0 && Index < kMaxStreamingDevices) FStreamingDevices.Device[Index] = Device;
}

int TVireloDevList::GetStreamingDeviceID(int Index) const {
  if (Index < 0 || Index >= kMaxStreamingDevices) return -1;
  return FStreamingDevices.DeviceID[Index];
}

void TVireloDevList::SetStreamingDeviceID(int Index, int ID) {
  if (Index >= 0 && Index < kMaxStreamingDevices) FStreamingDevices.DeviceID[Index] = ID;
}

int TVireloDevList::FindStreamingSlot(const THidDevice* Device) const {
  for (int Slot = 0; Slot < kMaxStreamingDevices; ++Slot)
    if (FStreamingDevices.Device[Slot] == Device) return Slot;
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Receive path. Runs for every input report; allocates nothing and never reads past Size.

void TVireloDevList::HidDeviceData(THidDevice& Dev, uint8_t ReportID, const uint8_t* Data, uint16_t Size) {
  if (OnInputReport) OnInputReport(Dev, ReportID, Data, Size);
  if (Size < 1) {
    ++FFaults.ShortReports;
    return;
  }
  uint8_t ID = 0;
  if (RawStream) {
    if (OnStreaming && FActivated && ReportType(Data) == kReportStream) OnStreaming(Size, 0, Data);
  } else if (!OnStreaming || FCTData.Count == 0 || !FIsStreaming) {
    if (OnStreaming && IsLongBufferData(Data, Size)) OnStreaming(Size, 0, Data);
  } else {
    ID = Data[0] >> 4;
    const bool Handled = ReportType(Data) == kReportStream && FStreamingCounter.Find(ID) >= 0
                             ? HandleStreamReport(Dev, ID, Data, Size)
                             : HandleErrorReport(Data, Size);
    if (!Handled) return;
  }
  if (OnDeviceData) OnDeviceData(Size, ID, Data);
}

// Any report that is not a frame of a registered CT: a stream error (code byte high 0) raises
// OnStreamingError; replies and everything else pass on untouched.
bool TVireloDevList::HandleErrorReport(const uint8_t* Data, uint16_t Size) {
  if (ReportType(Data) != kReportError) return true;
  if (Size < kErrorReportSize) {
    ++FFaults.ShortReports;
    return false;
  }
  if (Data[3] == 0 && OnStreamingError) OnStreamingError(static_cast<uint16_t>(Data[3] * 256 + Data[4]));
  return true;
}

bool TVireloDevList::HandleStreamReport(const THidDevice& Dev, uint8_t ID, const uint8_t* Data, uint16_t Size) {
  if (Size < kStreamHeader) {
    ++FFaults.ShortReports;
    return false;
  }
  const bool FromCT = CTIndexOf(&Dev) >= 0;
  if (FromCT) CheckFrameCounter(ID, Data[1]);
  int Length = Data[2];
  if (DoLongStream && !LongPacketLength(Data[2], Length)) return false;
  if (!AssembleFrame(Data, Size, Length)) return false;
  if (FActivated && FromCT && !FStreamingPacket.InProgress) DeliverFrame(ID, Data, Size);
  return true;
}

void TVireloDevList::CheckFrameCounter(uint8_t ID, uint8_t Counter) {
  const int Entry = FStreamingCounter.Find(ID);
  int& Expected = FStreamingCounter.Counter[Entry];
  if (Expected == Counter) return;
  bool Missed = false;
  if (JustStopped && (Expected == 0 || Expected == 1)) {
    JustStopped = false;
    JustFixed = true;
  } else if (JustFixed) {
    JustFixed = false;
  } else {
    Missed = true;
  }
  Expected = Counter;  // the counter follows the CT's from here on
  if (Missed && OnStreamingDataMissed) OnStreamingDataMissed(ID);
}

// The frame bytes that long-stream packet PacketIndex announces; false when the packet is not the
// one expected (or lies beyond the frame's last), which drops it and the frame in progress.
// A packet 0 always starts a frame: when the frame in progress lost its end, only that frame is
// lost, not the next one as well.
bool TVireloDevList::LongPacketLength(uint8_t PacketIndex, int& Length) {
  if (PacketIndex == 0 && TempPacketNum != 0) {
    ++FFaults.IncompleteFrames;
    AbandonFrame();
  }
  const int Expected = TempPacketNum;
  if (PacketIndex != Expected || Expected > LongStreamingPackets) {
    ++FFaults.OutOfOrderPackets;
    AbandonFrame();
    return false;
  }
  if (Expected < LongStreamingPackets) {
    Length = LongStreamingLength;
    TempPacketNum = Expected + 1;
  } else {
    Length = LongStreamingLength % kStreamChunk;
    if (Length == 0) Length = kStreamChunk;
  }
  return true;
}

bool TVireloDevList::AssembleFrame(const uint8_t* Data, uint16_t Size, int Length) {
  TStreamingPacket& P = FStreamingPacket;
  const int Chunk = std::min(Length, kStreamChunk);
  if (Size < kStreamHeader + Chunk) {
    ++FFaults.ShortReports;
    AbandonFrame();
    return false;
  }
  if (P.InProgress) {
    if (P.PacketPos + Chunk > kVrlByteArraySize) {
      ++FFaults.OversizedFrames;
      AbandonFrame();
      return false;
    }
    std::memcpy(P.Packet.data() + P.PacketPos, Data + kStreamHeader, Chunk);
    P.PacketPos += Chunk;
    if (Length <= kStreamChunk) {
      P.InProgress = false;
      TempPacketNum = 0;
      P.FireEvent = true;
    }
  } else if (Length > kStreamChunk) {
    if (Length + kStreamHeader > kVrlByteArraySize) {
      ++FFaults.OversizedFrames;
      AbandonFrame();
      return false;
    }
    P.InProgress = true;
    P.PacketSize = Length + kStreamHeader;
    std::memset(P.Packet.data(), 0, P.PacketSize);
    std::memcpy(P.Packet.data(), Data, kStreamHeader + kStreamChunk);
    if (DoLongStream) P.Packet[2] = 0xFF;
    P.PacketPos = kStreamHeader + kStreamChunk;
  } else {
    P.FireEvent = false;  // this report is a whole frame; nothing assembled earlier is due
  }
  return true;
}

void TVireloDevList::AbandonFrame() {
  FStreamingPacket.InProgress = false;
  TempPacketNum = 0;
}

void TVireloDevList::DeliverFrame(uint8_t ID, const uint8_t* Data, uint16_t Size) {
  const int Entry = FStreamingCounter.Find(ID);
  if (Entry >= 0) FStreamingCounter.Counter[Entry] = (FStreamingCounter.Counter[Entry] + 1) & 0xFF;
  TStreamingPacket& P = FStreamingPacket;
  const bool Assembled = P.FireEvent;
  P.FireEvent = false;
  if (!OnStreaming) return;
  if (Assembled)
    OnStreaming(static_cast<uint16_t>(P.PacketSize), ID, P.Packet.data());
  else
    OnStreaming(Size, ID, Data);
}
