#pragma once
// The list of HID devices on the machine, the Configuration Tools among them (HidDevices),
// hot-plug handling, the registry of streaming CTs and the receive path of every input report
// (stream frame assembly, counter check, long-buffer data and stream errors).

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Virelo.h"
#include "link/CtIds.h"
#include "link/HidLayer.h"

// The CT list: one row per connected CT, in FDevices order.
struct TCTData {
  std::vector<std::string> Name;       // display name
  std::vector<THidDevice*> Objects;    // the device object attached to each Name item
  std::vector<std::string> Index;      // index in FDevices, decimal
  std::vector<std::string> VendorID;   // decimal
  std::vector<std::string> ProductID;  // decimal
  std::vector<std::string> SerialNumber;
  int Count = 0;
  void Clear();
};

inline constexpr int kMaxStreamingDevices = 16;

struct TStreamingDevices {
  int NumberOfDevices = 0;
  std::array<THidDevice*, kMaxStreamingDevices> Device{};
  std::array<int, kMaxStreamingDevices> DeviceID{};
};

// Per streaming CT: its ID and the counter expected with its next frame (kept as numbers;
// the device list's users read them through Find/Erase).
struct TStreamingCounter {
  std::vector<int> DevID;
  std::vector<int> Counter;
  int Find(int ID) const;  // index or -1
  void Add(int ID, int Counter);
  void Erase(int Index);
};

struct TStreamingPacket {
  TVrlByteArray Packet{};
  int PacketSize = 0;
  int PacketPos = 0;
  bool InProgress = false;
  bool FireEvent = false;
};

// Counts of reports the data handler refused because they were malformed.
struct TStreamFaultCounters {
  uint64_t ShortReports = 0;      // shorter than their frame bytes claim
  uint64_t OutOfOrderPackets = 0; // long-stream packet index not the expected one
  uint64_t OversizedFrames = 0;   // frame longer than the packet buffer
  uint64_t IncompleteFrames = 0;  // long-stream frame cut short by the next frame's packet 0
};

class TVireloDevList {
public:
  // The controller is the HID layer (system hidapi or simulated CTs); it must outlive the list.
  explicit TVireloDevList(THidController& Controller);
  ~TVireloDevList();
  TVireloDevList(const TVireloDevList&) = delete;
  TVireloDevList& operator=(const TVireloDevList&) = delete;

  static constexpr const char* Version() { return "2.1.2.265"; }

  bool Connected() const { return FConnected; }
  bool IsStreaming() const { return FIsStreaming; }
  void SetIsStreaming(bool Value) { FIsStreaming = Value; }
  bool Activated() const { return FActivated; }

  void Activate();
  void Deactivate();
  void HidDeviceChange();
  void ForceStreaming() { FIsStreaming = true; }
  void CallOnDataEvent(THidDevice* HidDev, uint8_t ReportID, const uint8_t* Data, uint16_t Size);

  const TCTData& HidDevices() const { return FCTData; }
  // Every HID device taken from the layer: display names and objects, in order.
  const std::vector<std::string>& DeviceNames() const { return FDevices; }
  THidDevice* DeviceObject(int Index) const;

  THidDevice* GetStreamingDevice(int Index) const;
  void SetStreamingDevice(int Index, THidDevice* Device);
  int GetStreamingDeviceID(int Index) const;
  void SetStreamingDeviceID(int Index, int ID);
  int StreamingNumberOfDevices() const { return FStreamingDevices.NumberOfDevices; }
  TStreamingDevices& StreamingDevices() { return FStreamingDevices; }
  TStreamingCounter& StreamingCounter() { return FStreamingCounter; }
  const TStreamingCounter& StreamingCounter() const { return FStreamingCounter; }
  // The first registry slot that holds Device, or -1.
  int FindStreamingSlot(const THidDevice* Device) const;

  // Input reports lost between the HID layer's readers and this list because the hand-over
  // queue was full, over all devices since start (a device's own share: THidDevice::DroppedReports).
  // Shown beside the missed-data count: a frame dropped here shows as a missed frame too.
  uint64_t DroppedReports() const { return FHidController.DroppedReports(); }
  // One text per held CT that the layer refused ("<name> is not used: <reason>"), e.g. for
  // report lengths the link cannot work with. Such a CT is never listed in HidDevices.
  std::vector<std::string> RefusedDevices() const;

  // IDs of CTs beyond the program's own table (read from the application-state file). Devices of
  // these IDs that are held as plain HID devices are let go, so that the next device-change pass
  // takes them as CTs.
  void SetExtraCtIds(std::vector<TCtIdRule> Rules);
  // A CT of the program's table or of the extra IDs.
  bool IsCT(uint16_t VendorID, uint16_t ProductID) const;

  // Display name of a device: its product string, or "Device VID=%.4x PID=%.4x".
  static std::string DisplayName(const THidDeviceInfo& Info);

  // Events to the owner.
  std::function<void(bool Arrived)> OnDeviceChange;
  std::function<void(const std::vector<std::string>& Devices)> OnMultipleDevices;
  TStreamingEvent OnStreaming;
  TStreamingEvent OnDeviceData;
  TStreamingErrorEvent OnStreamingError;
  TStreamingDataMissedEvent OnStreamingDataMissed;
  // Every input report of every held device, as it arrives and before it is handled (a session
  // recorder listens here).
  std::function<void(const THidDevice& Dev, uint8_t ReportID, const uint8_t* Data, uint16_t Size)> OnInputReport;

  // Streaming state (read and written by the HID tool's stream commands).
  bool RawStream = false;
  uint16_t LongStreamingLength = 0;
  int LongStreamingSetupLength = 0;
  int LongStreamingSetupPackets = 0;
  int LongStreamingPackets = 0;
  int TempPacketNum = 0;
  bool DoLongStream = false;
  bool JustStopped = false;
  bool JustFixed = false;
  bool FreeDevices = true;

  const TStreamingPacket& StreamingPacket() const { return FStreamingPacket; }
  const TStreamFaultCounters& FaultCounters() const { return FFaults; }
  THidController& Controller() { return FHidController; }

private:
  void HidDeviceListChanged();
  void HidDeviceArrival() { FArrivalEvent = true; }
  void HidDeviceData(THidDevice& Dev, uint8_t ReportID, const uint8_t* Data, uint16_t Size);
  void UpdateCTList();
  int CTIndexOf(const THidDevice* Dev) const;
  // Device-change pass steps.
  void TakeOrKeepDevice(const THidDeviceInfo& Info);
  bool ReleaseGoneDevices();  // true when a device was released
  void UnregisterStreamingDevice(const THidDevice* Dev);
  void RaiseDeviceChangeEvents();
  // Receive path steps; the bool results are false for a report that is dropped.
  bool HandleStreamReport(const THidDevice& Dev, uint8_t ID, const uint8_t* Data, uint16_t Size);
  bool HandleErrorReport(const uint8_t* Data, uint16_t Size);
  void CheckFrameCounter(uint8_t ID, uint8_t Counter);
  bool LongPacketLength(uint8_t PacketIndex, int& Length);
  bool AssembleFrame(const uint8_t* Data, uint16_t Size, int Length);
  void AbandonFrame();
  void DeliverFrame(uint8_t ID, const uint8_t* Data, uint16_t Size);

  THidController& FHidController;
  bool FConnected = false;
  bool FIsStreaming = false;
  bool FActivated = false;
  bool FArrivalEvent = false;
  std::vector<std::string> FRemoveIndex;                 // "Remove" / "Stay" per FDevices entry
  std::vector<std::string> FDevices;                     // display names
  std::vector<std::unique_ptr<THidDevice>> FDeviceObjects;  // parallel to FDevices
  // Devices taken during a pass, appended to FDevices once the gone ones are released.
  std::vector<std::pair<std::string, std::unique_ptr<THidDevice>>> FArrivedDevices;
  TCTData FCTData;
  TStreamingDevices FStreamingDevices;
  TStreamingCounter FStreamingCounter;
  TStreamingPacket FStreamingPacket;
  TStreamFaultCounters FFaults;
  std::vector<TCtIdRule> FExtraCtIds;
};
