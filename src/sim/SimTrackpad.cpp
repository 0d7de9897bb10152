/*
 * Simulates the trackpad chip's register space, using addresses that Create resolves from the
 * memory-map file into a TSimChipMap. Read and Write delegate byte access to TSimRegisterDut and
 * add two special addresses: an indirect pointer window and a close-window register, whose access
 * applies any pending system-control commands. On each stream cycle, while the chip is powered and
 * not suspended, the settings bytes are decoded into TSimChipSettings. FModel advances with them,
 * and its live data is copied back into the read-only registers. Power-on reset runs at
 * construction, on software reset and on power-up; it rebuilds identification and firmware
 * defaults and then resets the model.
 */
#include "sim/SimTrackpad.h"

#include <algorithm>
#include <array>

namespace {

using R = TSimRegister;
using S = TSimSetting;

// System control byte 0 and 1 command bits.
constexpr uint8_t kModeBits = 0x07;
constexpr uint8_t kReseed = 0x08;
constexpr uint8_t kControlBit4 = 0x10;
constexpr uint8_t kRedoAti = 0x20;
constexpr uint8_t kAcknowledgeReset = 0x80;
// kSuspend and kSoftwareReset are bits of system control byte 1; the command bits above them
// belong to byte 0.
constexpr uint8_t kSuspend = 0x01;
constexpr uint8_t kSoftwareReset = 0x02;
constexpr uint8_t kManualControl = 0x80;     // configuration byte 0
constexpr uint8_t kAlpEnabled = 0x10;        // channel set-up byte 27
constexpr uint8_t kFlipX = 0x01, kFlipY = 0x02, kSwitchXY = 0x04;

// The Rx and Tx counts of the module each firmware image carries (any version where not given).
struct TModule {
  uint16_t Product, Project;
  int Major, Minor;  // -1: any
  int Rx, Tx;
};
// Versioned entries come before the unversioned ones. The first find in ModuleOf stops at them
// first, and the product fallback skips them.
constexpr TModule kModules[] = {
    {kSimProductKTP810, kSimProjectStandard, 1, 0, 6, 9},    // MX62 module defaults
    {kSimProductKTP830, kSimProjectStandard, 1, 0, 10, 14},  // MX41 module defaults
    {kSimProductKTP810, kSimProjectStandard, -1, -1, 8, 10},
    {kSimProductKTP820, kSimProjectStandard, -1, -1, 10, 13},
    {kSimProductKTP830, kSimProjectStandard, -1, -1, 10, 15},
    {kSimProductKTP830, kSimProjectVandor, -1, -1, 10, 15},
    {kSimProductKTP830, kSimProjectQuell, -1, -1, 9, 14},
};

// An exact match, else the first module of the same product, else the KTP810's.
const TModule& ModuleOf(const TSimChipConfig& Config) {
  auto matches = [&](const TModule& M) {
    return M.Product == Config.ProductNumber && M.Project == Config.ProjectNumber &&
           (M.Major < 0 || (M.Major == Config.MajorVersion && M.Minor == Config.MinorVersion));
  };
  // Example: a KTP830 standard 1.0 matches its versioned entry, 10 Rx by 14 Tx. Version 2.3 fails
  // that entry and matches the unversioned 10 by 15 instead.
  if (auto it = std::find_if(std::begin(kModules), std::end(kModules), matches); it != std::end(kModules)) return *it;
  // Only unversioned entries qualify here, so a KTP830 with an unknown project gets the first
  // unversioned KTP830 row, 10 by 15.
  auto sameProduct = [&](const TModule& M) { return M.Product == Config.ProductNumber && M.Major < 0; };
  if (auto it = std::find_if(std::begin(kModules), std::end(kModules), sameProduct); it != std::end(kModules))
    return *it;
  // A product that is not in the table gets the unversioned KTP810 entry, 8 by 10.
  return kModules[2];
}

struct TBlockDefault {
  R Register;
  std::vector<uint8_t> Bytes;
};

// The volatile settings the firmware starts with (multi-byte values high byte first).
std::vector<TBlockDefault> VolatileDefaults(bool Vandor) {
  // Written into XYConfig0 below as two bytes, high byte first: 1000 becomes 0x03 0xE8.
  const uint16_t holdScrollMs = Vandor ? 1000 : 0;
  std::vector<uint8_t> gestures =  // every gesture on, the timings of the gesture demo sets
      Vandor ? std::vector<uint8_t>{63, 15, 0, 100, 0, 25, 3, 232, 0, 200, 0, 25, 0, 0, 7, 208, 23, 0, 50, 37, 0, 50, 0, 5, 60}
             : std::vector<uint8_t>{63, 7, 0, 100, 0, 25, 1, 44, 0, 200, 0, 25, 0, 150, 0, 25, 23, 0, 50, 37, 0, 50, 0, 5, 0};
  // DefaultSettingsImage places each block at its register's mapped address, so a block may span
  // several neighbouring registers.
  return {
      {R::SystemControl0, {0x00, 0x00}},
      // Re-ATI on for trackpad and ALP, switch-input event, watchdog; gesture, tracking,
      // re-ATI, snap and touch events.
      {R::ConfigSettings0, {0x3C, 0x6E}},
      // Snap threshold 280, prox 20 (trackpad and ALP), touch set 48 and clear 32 (/256 of the reference).
      {R::SnapThreshold, {0x01, 0x18, 20, 20, 48, 32}},
      {R::ProxDebounce, {0x22, 0x55}},
      // ALP ATI C 3, targets 500 (trackpad) and 1000 (ALP), re-ATI deltas 8, limits 10, max count 4000, retry 5 s.
      {R::LPATIC, {3, 0x01, 0xF4, 0x03, 0xE8, 8, 8, 10, 10, 0x0F, 0xA0, 5}},
      {R::SuspectDecrThreshold, {20}},
      // Report rates 10, 40, 40, 80, 160 ms; timeouts Active 1 s, Idle-Touch 2 s, Idle 2 s, LP1 3 x 20 s;
      // reference update 8 s, snap timeout 10 s, RDY timeout 10 ms.
      {R::ActiveModeReportRate, {0, 10, 0, 40, 0, 40, 0, 80, 0, 160, 1, 2, 2, 3, 8, 10, 10}},
      {R::FilterSettings0, {0x0F, 128, 64, 3, 5, 64, 5, 0, 200}},
      // Palm reject on, 2 touches, split 16, palm threshold 30 and timeout 8, resolution 768 x 1024,
      // stationary threshold 4, hold-scroll time.
      {R::XYConfig0, {0x08, 2, 16, 30, 8, 0x03, 0x00, 0x04, 0x00, 4, static_cast<uint8_t>(holdScrollMs >> 8),
                      static_cast<uint8_t>(holdScrollMs), 0}},
      {R::HardwareSettings0, {0x04, 0x20, 0x20, 0x18, 0x18, 0x32, 0x32}},
      {R::GestureParameterStart, std::move(gestures)},
      {R::ATIC, {8}},
  };
}

// One bit per channel in use, two bytes per Tx row: Rx 8 and 9, then Rx 0 to 7.
std::vector<uint8_t> ChannelMask(int Rx, int Tx) {
  std::vector<uint8_t> mask(2 * kSimTxs, 0);
  // Example: Rx 10 gives 0x3FF, stored as 0x03 then 0xFF. Rx 8 gives 0x00 then 0xFF. Rows at Tx
  // and beyond stay zero.
  const unsigned rows = (1u << Rx) - 1;
  for (int t = 0; t < Tx; ++t) {
    mask[static_cast<size_t>(2 * t)] = static_cast<uint8_t>(rows >> 8);
    mask[static_cast<size_t>(2 * t + 1)] = static_cast<uint8_t>(rows);
  }
  return mask;
}

// The non-volatile block as the firmware images carry it: channel set-up (counts, identity
// mapping, ALP channel over every Rx and Tx in use), compensation 100 on the channels in use,
// no ATI C or touch-threshold adjustments, ALP compensation 100 per Rx in use, version 1.0.
std::vector<TBlockDefault> NonVolatileDefaults(int Rx, int Tx) {
  std::vector<uint8_t> compensation(kSimChannels, 0);
  // Compensation uses ten entries per Tx row, so Rx r of Tx t sits at index 10 * t + r.
  for (int t = 0; t < Tx; ++t)
    for (int r = 0; r < Rx; ++r) compensation[static_cast<size_t>(10 * t + r)] = 100;
  std::vector<uint8_t> alpCompensation(kSimRxs, 0);
  std::fill_n(alpCompensation.begin(), Rx, 100);
  // These have one bit per Rx or Tx in use, stored high byte first like the channel masks.
  const unsigned rxSelect = (1u << Rx) - 1, txSelect = (1u << Tx) - 1;
  std::vector<uint8_t> channels = {static_cast<uint8_t>(Rx), static_cast<uint8_t>(Tx)};
  for (int c = 0; c < kSimRxs; ++c) channels.push_back(static_cast<uint8_t>(c));
  for (int t = 0; t < kSimTxs; ++t) channels.push_back(static_cast<uint8_t>(t));
  channels.insert(channels.end(), {0x30, static_cast<uint8_t>(rxSelect >> 8), static_cast<uint8_t>(rxSelect),
                                   static_cast<uint8_t>(txSelect >> 8), static_cast<uint8_t>(txSelect), 0, 0});
  return {
      {R::ATICAdjustStart, std::vector<uint8_t>(kSimChannels, 0)},
      {R::ATICompensationStart, std::move(compensation)},
      {R::TTAdjustStart, std::vector<uint8_t>(kSimChannels, 0)},
      {R::LPATICompensationStart, std::move(alpCompensation)},
      {R::TotalRxs, std::move(channels)},
      {R::CustomerSettingsVersion, {1, 0}},
  };
}

}  // namespace

std::unique_ptr<TSimTrackpad> TSimTrackpad::Create(const TSimChipConfig& Config) {
  TSimRegisterLayout layout;
  // An empty MemoryMapFile means the file shipped beside the program. Create returns null if that
  // file cannot be read or its names do not resolve to every register the chip map needs.
  const auto file = Config.MemoryMapFile.empty() ? TSimRegisterLayout::ShippedMapFile() : Config.MemoryMapFile;
  TSimChipMap map;
  if (!layout.Load(file, Config.MapIndex) || !map.Resolve(layout)) return nullptr;
  return std::make_unique<TSimTrackpad>(Config, map);
}

TSimTrackpad::TSimTrackpad(const TSimChipConfig& Config, const TSimChipMap& Map) : FConfig(Config), FMap(Map) {
  // Status, count and identification registers are read-only to the host. Each range spans the
  // register's mapped address and its listed size.
  for (const R r : {R::ProductNumber, R::Bootloader, R::MaxTouchLocation, R::ProxStatusStart, R::TouchStatusStart,
                    R::SnapStatusStart, R::CountStart, R::ReferenceStart, R::DeltaStart, R::LP_ProxStatus,
                    R::LPIntegratedCount, R::LPLTAStart})
    FReadOnly.push_back({FMap[r], SimRegisterInfo(r).Size});
  // This runs last because it depends on FMap, FConfig and the read-only ranges.
  PowerOnReset();
}

// ---- Register access ------------------------------------------------------------------------

bool TSimTrackpad::Read(uint16_t Address, size_t Count, uint8_t* Out) {
  if (!FPowered) return false;
  // An indirect read returns the bytes at the stored pointer and leaves the pointer where it is.
  // It does not close the window.
  if (Address == kSimIndirectData) return TSimRegisterDut::Read(FIndirectPointer, Count, Out);
  TSimRegisterDut::Read(Address, Count, Out);
  // The close happens after the bytes are copied, so the host still sees the register's value from
  // before the commands take effect.
  if (Address == kSimCloseRegister) CloseWindow();
  return true;
}

bool TSimTrackpad::Write(uint16_t Address, const uint8_t* Data, size_t Count) {
  if (!FPowered) return false;
  if (Address == kSimCloseRegister) {
    CloseWindow();
  } else if (Address == kSimIndirectPointer) {
    if (Count >= 2) {
      // The first two bytes set the pointer, high byte first, and any further bytes are stored
      // from there. Example: 0x01 0x20 0xAA sets 0x0120 and writes 0xAA to it. Writes shorter than
      // two bytes are ignored.
      FIndirectPointer = static_cast<uint16_t>(Data[0] << 8 | Data[1]);
      Store(FIndirectPointer, Data + 2, Count - 2);
    }
  } else {
    Store(Address, Data, Count);
  }
  return true;
}

void TSimTrackpad::Store(uint16_t Address, const uint8_t* Data, size_t Count) {
  for (size_t i = 0; i < Count; ++i) {
    const auto address = static_cast<uint16_t>(Address + i);
    // Read-only bytes are skipped one by one, so a write that straddles a read-only range still
    // stores the writable bytes on either side of it.
    if (!ReadOnly(address)) (*this)[address] = Data[i];
  }
}

bool TSimTrackpad::ReadOnly(uint16_t Address) const {
  // This is a linear scan over the twelve ranges. The subtraction runs only once Address >= Start,
  // so it cannot wrap.
  return std::any_of(FReadOnly.begin(), FReadOnly.end(),
                     [Address](const TRange& R) { return Address >= R.Start && Address - R.Start < R.Length; });
}

// The command bits of the system control bytes take effect when the host closes the window.
void TSimTrackpad::CloseWindow() {
  ++FWindowCloses;
  uint8_t& control0 = At(R::SystemControl0, 0);
  uint8_t& control1 = At(R::SystemControl0, 1);
  // A software reset rebuilds every register and returns early, so the other command bits in the
  // same window are not applied.
  if (control1 & kSoftwareReset) {
    PowerOnReset();
    return;
  }
  if (control0 & kAcknowledgeReset) FModel.AcknowledgeReset();
  if (control0 & kReseed) FModel.Reseed();
  if (control0 & kRedoAti) FModel.RedoAti();
  // Only the one-shot bits are cleared, so they do not fire again on the next close. The mode bits
  // stay set, so manual mode persists across windows.
  control0 &= static_cast<uint8_t>(~(kReseed | kControlBit4 | kRedoAti | kAcknowledgeReset));
}

// ---- Cycles and power -----------------------------------------------------------------------

void TSimTrackpad::OnStreamCycle() {
  // Settings are decoded again on every cycle, so a host write takes effect on the next cycle.
  if (!FPowered || (Setting(S::SystemControl1) & kSuspend)) return;
  FModel.Cycle(ReadSettings());
  PublishLive();
}

void TSimTrackpad::OnPowerChanged(bool On) {
  FPowered = On;
  // While off, Read and Write return false; powering on always restarts the chip from defaults.
  if (On) PowerOnReset();
}

int TSimTrackpad::ReportRateHz() const {
  const int period = std::max(1, Setting(S::ActiveReportRate));
  // This rounds to the nearest Hz. A 10 ms period gives 1005 / 10 = 100, and 3 ms gives 1001 / 3 =
  // 333. A zero period counts as 1 ms, giving 1000 Hz.
  return std::max(1, (1000 + period / 2) / period);
}

void TSimTrackpad::PowerOnReset() {
  // Every byte is cleared, live registers included, before the identification and defaults are
  // written.
  for (size_t a = 0; a < kSize; ++a) (*this)[static_cast<uint16_t>(a)] = 0;
  WriteIdentification();
  WriteDefaultSettings();
  FIndirectPointer = 0;
  // The ATI of a channel that cannot reach its target, or reaches it only with all the
  // compensation there is, leaves its compensation at the top.
  for (int c = 0; c < kSimChannels; ++c)
    if (FConfig.Faults.CompensationAtTop(c)) At(R::ATICompensationStart, c) = kSimCompensationMax;
  FModel.SetFaults(FConfig.Faults);
  // The model is reset with the settings just written, including any compensation forced to the
  // top above.
  FModel.Reset(FConfig.Seed, FConfig.VandorGestures(), ReadSettings());
  FModel.SetTouching(FConfig.Touching);
  FModel.SetTouchMode(FConfig.TouchMode);
  PublishLive();
}

void TSimTrackpad::WriteIdentification() {
  const uint16_t product = FConfig.ProductNumber, project = FConfig.ProjectNumber;
  // Example: product 0x0123, project 0x4567, version 2.1. The old layout gives 23 45 67 02 01 00;
  // the new one gives 01 23 45 67 02 01.
  const std::array<uint8_t, 6> block =
      FConfig.OldLayout
          ? std::array<uint8_t, 6>{static_cast<uint8_t>(product), static_cast<uint8_t>(project >> 8),
                                   static_cast<uint8_t>(project), FConfig.MajorVersion, FConfig.MinorVersion, 0}
          : std::array<uint8_t, 6>{static_cast<uint8_t>(product >> 8), static_cast<uint8_t>(product),
                                   static_cast<uint8_t>(project >> 8), static_cast<uint8_t>(project),
                                   FConfig.MajorVersion, FConfig.MinorVersion};
  for (size_t i = 0; i < block.size(); ++i) At(R::ProductNumber, static_cast<int>(i)) = block[i];
  At(R::Bootloader) = FConfig.Bootloader;
}

// ---- Settings -------------------------------------------------------------------------------

std::vector<uint8_t> TSimTrackpad::DefaultSettingsImage() const {
  std::vector<uint8_t> image(kSimSettingsImageLength, 0);
  const uint16_t base = FMap[R::SystemControl0];
  auto put = [&](const TBlockDefault& Block) {
    for (size_t k = 0; k < Block.Bytes.size(); ++k) {
      // The offset is measured from SystemControl0. A register mapped below that would wrap in
      // size_t, which the check rejects, and bytes past the image end are dropped.
      const size_t offset = static_cast<size_t>(FMap[Block.Register] - base) + k;
      if (FMap[Block.Register] >= base && offset < image.size()) image[offset] = Block.Bytes[k];
    }
  };
  const TModule& module = ModuleOf(FConfig);
  // Later blocks overwrite earlier ones where they overlap. The channel masks and the non-volatile
  // block are placed after the volatile defaults.
  for (const TBlockDefault& block : VolatileDefaults(FConfig.VandorGestures())) put(block);
  put({R::ActiveChannelStart, ChannelMask(module.Rx, module.Tx)});
  put({R::SnapEnabledChannelStart, ChannelMask(module.Rx, module.Tx)});
  for (const TBlockDefault& block : NonVolatileDefaults(module.Rx, module.Tx)) put(block);
  return image;
}

void TSimTrackpad::WriteDefaultSettings() {
  const std::vector<uint8_t> image = DefaultSettingsImage();
  // The image lands from SystemControl0's address onward, the same base DefaultSettingsImage
  // measures from.
  for (size_t k = 0; k < image.size(); ++k) (*this)[static_cast<uint16_t>(FMap[R::SystemControl0] + k)] = image[k];
}

int TSimTrackpad::Setting(TSimSetting Setting) const {
  const uint16_t address = FMap.At(Setting);
  const uint8_t first = (*this)[address];
  // Two-byte settings are read high byte first: 0x01 0x18 gives 280.
  return SimSettingPlace(Setting).Width == 2 ? first << 8 | (*this)[static_cast<uint16_t>(address + 1)] : first;
}

TSimChipSettings TSimTrackpad::ReadSettings() const {
  TSimChipSettings s;
  // Counts are clamped so that a zeroed count byte still gives the model at least a 1 by 1 pad.
  s.RxCount = std::clamp(Setting(S::RxCount), 1, kSimRxs);
  s.TxCount = std::clamp(Setting(S::TxCount), 1, kSimTxs);
  for (int t = 0; t < kSimTxs; ++t) {
    auto row = [&](R Register) {
      const uint16_t address = static_cast<uint16_t>(FMap[Register] + 2 * t);
      // Only the low two bits of the high byte count, which leaves ten Rx bits per row, the way
      // ChannelMask writes them.
      return static_cast<uint16_t>(((*this)[address] & 0x03) << 8 | (*this)[static_cast<uint16_t>(address + 1)]);
    };
    s.ActiveRows[static_cast<size_t>(t)] = row(R::ActiveChannelStart);
    s.SnapRows[static_cast<size_t>(t)] = row(R::SnapEnabledChannelStart);
  }
  s.ProxThreshold = Setting(S::ProxThreshold);
  s.AlpProxThreshold = Setting(S::AlpProxThreshold);
  s.TouchSetThreshold = Setting(S::TouchSetThreshold);
  s.TouchClearThreshold = Setting(S::TouchClearThreshold);
  s.SnapThreshold = Setting(S::SnapThreshold);
  s.ThresholdScale = FConfig.ThresholdScale;
  for (int c = 0; c < kSimChannels; ++c)
    s.TouchAdjust[static_cast<size_t>(c)] = static_cast<int8_t>((*this)[static_cast<uint16_t>(FMap[R::TTAdjustStart] + c)]);
  s.TrackpadAtiTarget = Setting(S::TrackpadAtiTarget);
  s.AlpAtiTarget = Setting(S::AlpAtiTarget);
  const S rates[] = {S::ActiveReportRate, S::IdleTouchReportRate, S::IdleReportRate, S::LP1ReportRate,
                     S::LP2ReportRate};
  // Zero report periods become 1 ms, the same as in ReportRateHz.
  for (size_t m = 0; m < s.ReportPeriodMs.size(); ++m) s.ReportPeriodMs[m] = std::max(1, Setting(rates[m]));
  s.ActiveTimeoutS = Setting(S::ActiveTimeout);
  s.IdleTimeoutS = Setting(S::IdleTimeout);
  s.LP1Timeout = Setting(S::LP1Timeout);
  s.ManualControl = (Setting(S::ConfigSettings0) & kManualControl) != 0;
  s.ManualMode = Setting(S::SystemControl0) & kModeBits;
  s.MaxMultiTouches = Setting(S::MaxMultiTouches);
  s.XResolution = Setting(S::XResolution);
  s.YResolution = Setting(S::YResolution);
  const int flags = Setting(S::XYFlags);
  s.FlipX = (flags & kFlipX) != 0;
  s.FlipY = (flags & kFlipY) != 0;
  s.SwitchXY = (flags & kSwitchXY) != 0;
  s.SingleFingerGestures = static_cast<uint8_t>(Setting(S::SingleFingerGestures));
  s.MultiFingerGestures = static_cast<uint8_t>(Setting(S::MultiFingerGestures));
  s.HoldScrollDirections = static_cast<uint8_t>(Setting(S::HoldScrollDirections));
  s.TapTimeMs = Setting(S::TapTime);
  s.HoldTimeMs = Setting(S::HoldTime);
  s.HoldScrollTimeMs = Setting(S::HoldScrollTime);
  s.AlpEnabled = (Setting(S::AlpChannel) & kAlpEnabled) != 0;
  s.AlpRxSelect = static_cast<uint16_t>(Setting(S::AlpRxSelect));
  return s;
}

// ---- Live data ------------------------------------------------------------------------------

void TSimTrackpad::PutWord(uint16_t Address, uint16_t Value) {
  (*this)[Address] = static_cast<uint8_t>(Value >> 8);
  (*this)[static_cast<uint16_t>(Address + 1)] = static_cast<uint8_t>(Value);
}

// This writes through operator[] directly, so it fills the very ranges that Store keeps the host
// from writing.
void TSimTrackpad::PublishLive() {
  const TSimLiveData& live = FModel.Live();
  const uint16_t xy = FMap[R::MaxTouchLocation];
  // The live block starts at MaxTouchLocation with these seven bytes. Relative X follows at +7 and
  // relative Y at +9, then seven bytes per touch point from +11.
  const uint8_t head[] = {live.MaxTouchLocation, live.PrevCycleTime, live.GestureEvents0, live.GestureEvents1,
                          live.InfoByte0,        live.InfoByte1,     live.NoOfTouches};
  for (size_t k = 0; k < std::size(head); ++k) (*this)[static_cast<uint16_t>(xy + k)] = head[k];
  PutWord(static_cast<uint16_t>(xy + 7), static_cast<uint16_t>(live.RelX));
  PutWord(static_cast<uint16_t>(xy + 9), static_cast<uint16_t>(live.RelY));
  for (size_t k = 0; k < live.Points.size(); ++k) {
    // Each point holds X, Y and strength as high-byte-first words, then one area byte. Point 1
    // starts at +18.
    const auto point = static_cast<uint16_t>(xy + 11 + 7 * k);
    PutWord(point, live.Points[k].X);
    PutWord(static_cast<uint16_t>(point + 2), live.Points[k].Y);
    PutWord(static_cast<uint16_t>(point + 4), live.Points[k].Strength);
    (*this)[static_cast<uint16_t>(point + 6)] = live.Points[k].Area;
  }
  for (size_t r = 0; r < kSimTxs; ++r) {
    PutWord(static_cast<uint16_t>(FMap[R::ProxStatusStart] + 2 * r), live.ProxRows[r]);
    PutWord(static_cast<uint16_t>(FMap[R::TouchStatusStart] + 2 * r), live.TouchRows[r]);
    PutWord(static_cast<uint16_t>(FMap[R::SnapStatusStart] + 2 * r), live.SnapRows[r]);
  }
  for (size_t i = 0; i < kSimChannels; ++i) {
    PutWord(static_cast<uint16_t>(FMap[R::CountStart] + 2 * i), live.Counts[i]);
    PutWord(static_cast<uint16_t>(FMap[R::ReferenceStart] + 2 * i), live.References[i]);
    // Negative deltas are written in two's complement: -3 becomes 0xFFFD.
    PutWord(static_cast<uint16_t>(FMap[R::DeltaStart] + 2 * i), static_cast<uint16_t>(live.Deltas[i]));
  }
  At(R::LP_ProxStatus, 1) = live.AlpProx;
  PutWord(FMap[R::LPIntegratedCount], live.AlpCount);
  // The per-Rx ALP counts follow the two-byte integrated count, so Rx n is at +2 + 2n.
  for (size_t n = 0; n < kSimRxs; ++n)
    PutWord(static_cast<uint16_t>(FMap[R::LPIntegratedCount] + 2 + 2 * n), live.AlpCounts[n]);
  PutWord(FMap[R::LPLTAStart], live.AlpLta);
}
