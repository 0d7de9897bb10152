/*
 * Moves the controller's settings between the chip and the settings window for one session. A long
 * read (ReadAllVol) stops the stream, requests the image from adr_SystemControl0 and arms a
 * single-shot timer; stream packets reach CollectLongRead, the collector fills FAllNonVol, and
 * CompleteLongRead dispatches on the purpose fixed at the start, the Settings purpose going
 * through UpdateAllVol and FinishSettingsRead. Group writes send register frames of at most 30
 * bytes or long-buffer writes, and reads use BeginRead to pause the stream. FLoadingSettings makes
 * writes report success without sending, and FGuiUpdate lets reads skip the comms check and the
 * stream pause while the window is filled from an image.
 */
#include "session/SettingsTransfer.h"

#include <algorithm>
#include <array>

#include "session/Session.h"

namespace {

using G = TSettingsGroup;

// Texts of the message-box items and change labels that the transfer reports.
constexpr const char* kControlWriteError = "Error writing to Control settings!";
constexpr const char* kStartupCompleted = "Device Startup completed!";
constexpr const char* kAllSettingsUpdated = "All settings updated from device";
constexpr const char* kSoftwareResetOccurred = "Software reset occurred";
constexpr const char* kLongReadTimedOut = "No settings received from device!";

constexpr int kMaxFrameEntries = 30;  // a register frame of one report: 2 address bytes and at most 30 data bytes
// The largest single register read: the compensation, touch-threshold and ATI C reads are split
// into reads of this many bytes.
constexpr int kCompChunk = 32;
// Read in chunks of 32: offsets 0, 32, 64, 96 and 128, the last chunk 22 bytes (150 - 128).
constexpr int kCompValues = 150;
// Every ALP compensation spin edit starts at this value (constructor) until ReadAllALPComp fills
// it from the chip.
constexpr int kALPCompInitial = 255;

// SysControl byte 0: the mode in bits 2-0; bit 7 acknowledges a reset. The command bits are
// sent once: bits 3 (reseed), 4, 5 (redo ATI) and 7 of byte 0 and bit 1 (software reset) of byte 1.
constexpr int kModeMask = 0x07;
constexpr uint8_t kAckResetBit = 7;
// Cleared from the current control states after every WriteSysControl, whether or not the write
// succeeded.
constexpr int kSysControl0OneShotBits = 0xB8;
constexpr int kSysControl1OneShotBits = 0x02;

// The Index-th register block of the group's descriptor, as WriteGroupBlock, WriteGroupLongBlock
// and WriteAllAtiC address blocks by position.
const TRegisterBlock& GroupBlock(TSettingsGroup Group, size_t Index) { return GroupDescriptor(Group).Blocks[Index]; }

}  // namespace

TSettingsTransfer::TSettingsTransfer(TSession& Session) : FSession(Session) {
  // A single shot, so an unanswered read is reported once; ReadAllVol re-arms it for each read.
  LongReadTimer.setInterval(kLongReadTimeLimitMs);
  LongReadTimer.setSingleShot(true);
  QObject::connect(&LongReadTimer, &QTimer::timeout, [this] { LongReadTimerTimer(); });
  // One named control per ALP channel, each holding 255 until read or edited.
  for (int Rx = 0; Rx < kALPChannels; ++Rx) ALPCompControls.SetValue(ALPCompSpinName(Rx), kALPCompInitial);
}

// Rx is zero-based and the name one-based: Rx 0 gives "SpinEdit1".
std::string TSettingsTransfer::ALPCompSpinName(int Rx) { return "SpinEdit" + std::to_string(Rx + 1); }

// ---- The long read of the settings image -------------------------------------------------------

bool TSettingsTransfer::ReadAllVol(bool Startup, TReadPurpose Purpose) {
  TRegisterAccess& Access = FSession.Access;
  FStartupRead = Startup;
  // While the window is filled from an image, no comms check or stream stop is made. Otherwise a
  // failed check fails the call, and a stream that cannot be stopped makes it report true with
  // nothing requested.
  if (!FGuiUpdate) {
    if (!Access.CommsChecks()) return false;
    if (!Access.StopStreaming()) return true;
  }
  // Flag and purpose are set before the request, so CompleteLongRead dispatches on this purpose
  // whenever the last frame arrives.
  FLongRead = true;
  FPurpose = Purpose;
  FSession.Settling.FStreamingRestart = false;
  // The collector expects kSettingsImageLength bytes and writes them into FAllNonVol.
  LongReadCollector.Start(kSettingsImageLength);
  // A timer left from an earlier read must not fire during this one.
  LongReadTimer.stop();
  const uint16_t Start = FSession.Addresses.adr_SystemControl0;
  Access.ComRes = FSession.VireloHidTool1.ReadLongBuffer(Start, kSettingsImageLength);
  // A refused request is retried once after switching to event mode; when that switch fails the
  // call returns true with the timer not armed.
  if (Access.ComRes != 0) {
    if (!Access.SwitchToEventMode()) return true;
    Access.ComRes = FSession.VireloHidTool1.ReadLongBuffer(Start, kSettingsImageLength);
  }
  Access.EndCommsWindow();
  // Each exchange above may take the whole reply limit with a slow controller; the data are
  // awaited from now on.
  if (FLongRead) LongReadTimer.start();
  return true;
}

void TSettingsTransfer::CollectLongRead(const uint8_t* Frame, int Size) {
  if (!FSession.PowerOn()) {  // the session ended meanwhile; the image is of no use any more
    AbandonLongRead();
    return;
  }
  // Only a Feed that reports the image whole completes the read; partial packets just accumulate.
  if (LongReadCollector.Feed(Frame, Size)) CompleteLongRead();
}

// The purpose of the read was fixed when it started.
void TSettingsTransfer::CompleteLongRead() {
  // FLongRead is cleared first, so a pending timer tick and ReadAllVol's arming check both see the
  // read as finished.
  LongReadTimer.stop();
  FLongRead = false;
  ++FImagesCompleted;
  // Taking the purpose also resets it, so the next read defaults to Settings while this one is
  // dispatched on its own.
  const TReadPurpose Purpose = std::exchange(FPurpose, TReadPurpose::Settings);
  // A purpose without a handler completes silently.
  const auto Complete = [](const std::function<void()>& Handler) {
    if (Handler) Handler();
  };
  switch (Purpose) {
    case TReadPurpose::CombineHex: Complete(OnCombineHexRead); break;
    case TReadPurpose::ExportHex: Complete(OnExportHexRead); break;
    case TReadPurpose::SaveSettings: Complete(OnSaveSettingsRead); break;
    case TReadPurpose::Settings:
      // FinishSettingsRead runs only when applying succeeded; a false UpdateAllVol means the
      // session was shut down.
      if (UpdateAllVol()) FinishSettingsRead();
      break;
  }
}

void TSettingsTransfer::AbandonLongRead() {
  LongReadTimer.stop();
  // Unlike SessionEnded, this also clears FStartup, so the start-up no longer waits for its
  // settings.
  FLongRead = FStartup = FStartupRead = false;
  FPurpose = TReadPurpose::Settings;
}

void TSettingsTransfer::SessionEnded() {
  LongReadTimer.stop();
  // FStartup and FStartupRead are left as they are here.
  FLongRead = false;
  FPurpose = TReadPurpose::Settings;
}

// A read whose data never came: the session goes on streaming with what it has.
void TSettingsTransfer::LongReadTimerTimer() {
  // A tick after the read completed or was abandoned does nothing.
  if (!FLongRead) return;
  // Whether the session is open decides only whether the timeout is reported; the read is
  // abandoned either way.
  const bool SessionOpen = FSession.PowerOn();
  AbandonLongRead();
  if (!SessionOpen) return;  // the end of the session has been reported already
  FSession.MessageBox.VrlAddItem(kLongReadTimedOut, TVrlItemType::aError);
  // Streaming, stopped by ReadAllVol, resumes without the new settings.
  FSession.Access.RestartStreaming();
}

// ---- Applying the image ------------------------------------------------------------------------

bool TSettingsTransfer::UpdateAllVol() {
  ISessionSettings& Settings = FSession.Settings();
  // Both flags stay set while the controls are filled, so the group reads and writes their changes
  // trigger send nothing; every exit below clears them.
  FGuiUpdate = true;
  FLoadingSettings = true;
  TSettingsModel& Model = Settings.SettingsModel();
  // Only the image's first kSettingsImageLength bytes are applied.
  const std::span<const uint8_t> Image(FAllNonVol.data(), kSettingsImageLength);
  // The baselines come from the image first; every control is then set from them.
  Model.ImageToBaselines(Image, ImageLayout);
  Model.SetAllFromBaselines();

  // Major and minor version are the byte at VersionOffset and the next; during start-up the
  // version is shown with the proposal flag set.
  CustomerVer1 = Image[static_cast<size_t>(ImageLayout.VersionOffset())];
  CustomerVer2 = Image[static_cast<size_t>(ImageLayout.VersionOffset()) + 1];
  Settings.ShowSettingsVersion({CustomerVer1, CustomerVer2}, FStartup);

  TakeXYSettings();
  // The touch-point count is taken from the window after the controls were set from the image.
  FSession.SetMaxMultiTouches(Settings.ControlValue("MultiTouchSpin"));
  // When event mode was wanted but could not be entered, the session is already shut down: nothing
  // else is shown.
  if (!FollowEventModeOption()) {
    FGuiUpdate = FLoadingSettings = false;
    return false;
  }
  FSession.LiveData.TSMax = Settings.TouchStrengthScale();

  Settings.ShowSettingsFromChip();
  // The start-up read reports completion once; a reread without a file load shows the change label
  // instead.
  if (FStartupRead) {
    FSession.MessageBox.VrlAddItem(kStartupCompleted, TVrlItemType::aInfo);
    FStartupRead = false;
  } else if (!DoLoadSettings) {
    Settings.UpdateChangeLabel(kAllSettingsUpdated);
  }
  FGuiUpdate = FLoadingSettings = false;
  // During a file load the stream is left stopped for the file's own steps.
  if (!DoLoadSettings) FSession.Access.RestartStreaming();
  return true;
}

// The resolution from the XY settings, and the view turned to match "Switch XY".
void TSettingsTransfer::TakeXYSettings() {
  const ISessionSettings& Settings = FSession.Settings();
  // The resolution comes from the window's spins, which UpdateAllVol has just set from the image.
  FSession.LiveData.XResolution = Settings.ControlValue("ResXSpin");
  FSession.LiveData.YResolution = Settings.ControlValue("ResYSpin");
  FSession.Host().FollowSwitchXY(Settings.SwitchXYChecked());
}

// The link's event mode follows "Event Mode Comms"; false when switching to it failed and the
// session was shut down.
bool TSettingsTransfer::FollowEventModeOption() {
  TRegisterAccess& Access = FSession.Access;
  const bool Wanted = FSession.Settings().EventModeChecked();
  // The link is switched only when its mode differs from the option; a failed switch into event
  // mode returns false, leaving it is not checked.
  if (Wanted && !Access.EventMode() && !Access.SwitchToEventMode()) return false;
  if (!Wanted && Access.EventMode()) Access.LeaveEventMode();
  return true;
}

// What the start-up and a software reset wait for once the settings are shown.
void TSettingsTransfer::FinishSettingsRead() {
  if (FStartup) {
    // "Setup Complete" is set unless "Manual Start" is chosen; a failed write returns with
    // FStartup still set and the session shut down.
    if (!ApplySetupComplete(!FSession.Host().ManualStart())) return;
    FStartup = false;
  }
  if (FSWResetSetup) {
    // The flag is cleared before the write, so a failed write does not retry at the next read.
    FSWResetSetup = false;
    if (!ApplySetupComplete(true)) return;
  }
  // Reached only when the steps above succeeded; the reset notice is shown once and AckReset is
  // disarmed.
  if (FSWReset) {
    FSWReset = false;
    FSession.Settings().UpdateChangeLabel(kSoftwareResetOccurred);
    AckReset = false;
  }
}

// "Setup Complete" as decided, sent to the chip when it is set. The shown control states then
// follow the current bytes.
bool TSettingsTransfer::ApplySetupComplete(bool Complete) {
  ISessionSettings& Settings = FSession.Settings();
  TSettingsModel& Model = Settings.SettingsModel();
  Settings.SetSetupComplete(Complete);
  // The model gathers the control check states after the checkbox changed and before anything is
  // sent.
  Model.GetControlCheckStates();
  // Only a set "Setup Complete" is written; a failed write shuts the session down before the error
  // item is added.
  if (Complete && !WriteConfSettings()) {
    FSession.ShutDownSession();
    FSession.MessageBox.VrlAddItem(kControlWriteError, TVrlItemType::aError);
    return false;
  }
  // The shown check states follow FCurControlStates and the change flag is cleared, so
  // CheckChanges compares against the state just applied.
  Model.SetControlCheckStates(Model.FCurControlStates);
  Model.FCofControlChecksChanged = false;
  Settings.CheckChanges();
  return true;
}

// ---- Register frames ---------------------------------------------------------------------------

// One register write: address high, address low, then the entries' low bytes.
bool TSettingsTransfer::WriteEntries(uint16_t Address, std::span<const int> Entries) {
  // Count is capped at the frame's 30 data bytes; WriteImageBeforeNonVol splits its blocks so none
  // exceeds that.
  std::array<uint8_t, kMaxFrameEntries> Bytes{};
  const size_t Count = std::min(Entries.size(), Bytes.size());
  // Only the low byte of each entry is sent: 300 goes as 44 (300 - 256).
  std::transform(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(Count), Bytes.begin(),
                 [](int v) { return static_cast<uint8_t>(v); });
  TRegisterAccess& Access = FSession.Access;
  Access.WriteRegisters(Address, std::span<const uint8_t>(Bytes.data(), Count));
  // Success is judged by ComRes after HandleRes has processed the result.
  Access.HandleRes();
  return Access.ComRes == 0;
}

bool TSettingsTransfer::WriteGroupBlock(TSettingsGroup Group, size_t Block) {
  const TRegisterBlock& B = GroupBlock(Group, Block);
  // The block's entries are the slice FirstEntry .. FirstEntry + Count of the group's current
  // values.
  const std::span<const int> Entries = FSession.Settings().SettingsModel().Current(Group);
  return WriteEntries(RegisterAddress(FSession.Addresses, B.Start),
                      Entries.subspan(static_cast<size_t>(B.FirstEntry), static_cast<size_t>(B.Count)));
}

// Every register block of the group, one frame each, stopping at the first failure.
bool TSettingsTransfer::WriteGroupFrames(TSettingsGroup Group) {
  // One comms check covers every frame of the group.
  if (!FSession.Access.CommsChecks()) return false;
  for (size_t Block = 0; Block < GroupDescriptor(Group).Blocks.size(); ++Block)
    if (!WriteGroupBlock(Group, Block)) return false;
  return true;
}

// ---- Group writes ------------------------------------------------------------------------------

bool TSettingsTransfer::WriteAllThr() {
  // While an image or file is applied, each group write reports success without sending.
  if (FLoadingSettings) return true;
  if (!WriteGroupFrames(G::Thresholds)) return false;
  FSession.Access.EndCommsWindow();
  // LiveData.TSMax follows the window's scale once the group is on the chip.
  FSession.LiveData.TSMax = FSession.Settings().TouchStrengthScale();
  return true;
}

bool TSettingsTransfer::WriteAllATI() {
  if (FLoadingSettings) return true;
  if (!WriteGroupFrames(G::ATI)) return false;
  FSession.LiveData.TSMax = FSession.Settings().TouchStrengthScale();
  return true;
}

bool TSettingsTransfer::WriteAllTim() { return FLoadingSettings || WriteGroupFrames(G::Timings); }
bool TSettingsTransfer::WriteAllFilters() { return FLoadingSettings || WriteGroupFrames(G::Filters); }
bool TSettingsTransfer::WriteAllHW() { return FLoadingSettings || WriteGroupFrames(G::HW); }

bool TSettingsTransfer::WriteAllXY() {
  if (FLoadingSettings) return true;
  if (!WriteGroupFrames(G::XY)) return false;
  // After the write the resolution, the view and the touch-point count follow the new XY values.
  TakeXYSettings();
  TakeMultiTouchSpin();
  return true;
}

// The streamed XY block grows with the touch points: a new count needs a new stream definition.
void TSettingsTransfer::TakeMultiTouchSpin() {
  const int Touches = FSession.Settings().ControlValue("MultiTouchSpin");
  // A count outside 0 .. kMaxTouchPoints, or equal to the current one, changes nothing.
  if (Touches < 0 || Touches > kMaxTouchPoints || Touches == FSession.MaxMultiTouches()) return;
  // The count is stored first; the stream definition is rebuilt only when the stream could be
  // stopped.
  FSession.SetMaxMultiTouches(Touches);
  if (!FSession.Access.StopStreaming()) return;
  FSession.Settings().SetupStreaming();
  FSession.Access.RestartStreaming();
}

bool TSettingsTransfer::WriteAllALPComp() {
  if (FLoadingSettings) return true;
  if (!FSession.Access.CommsChecks()) return false;
  std::array<int, kALPChannels> Values{};
  // The values come from the named spin controls and go in one register frame.
  for (int n = 0; n < kALPChannels; ++n) Values[n] = ALPCompControls[ALPCompSpinName(n)].Value;
  return WriteEntries(FSession.Addresses.adr_LPATICompensationStart, Values);
}

bool TSettingsTransfer::WriteAllComp() {
  TRegisterAccess& Access = FSession.Access;
  if (FLoadingSettings) return true;
  if (!Access.CommsChecks()) return false;
  // A stream that cannot be stopped makes this report true with nothing sent.
  if (!Access.StopStreaming()) return true;
  const auto& Comp = FSession.Settings().SettingsModel().FCompValues;
  // The 150 compensation values' low bytes fill the transfer buffer for one long-buffer write.
  std::transform(Comp.begin(), Comp.end(), Access.TransferBuffer().begin(),
                 [](int v) { return static_cast<uint8_t>(v); });
  Access.WriteLongBuffer(FSession.Addresses.adr_ATICompensationStart, kCompValues);
  // A result HandleRes rejects ends the write here, before the stream restart.
  if (!Access.HandleRes()) return false;
  const bool Written = Access.ComRes == 0;
  Access.RestartStreaming();
  return Written;
}

// The one-shot command bits go to the chip once and are cleared after the write.
bool TSettingsTransfer::WriteSysControl(bool Mode) {
  if (FLoadingSettings) return true;
  if (!FSession.Access.CommsChecks()) return false;
  auto& States = FSession.Settings().SettingsModel().FCurControlStates;
  // Bits 2-0 take the mode radio's low three bits: byte 0x8D with mode 2 becomes (0x8D & ~7) | 2 =
  // 0x8A.
  if (Mode) States[0] = (States[0] & ~kModeMask) | (FSession.Settings().ControlValue("ModeRadio") & kModeMask);
  const bool Written = WriteGroupBlock(G::SysControl, 0);
  // The byte as sent decides AckReset: bit 7 set arms the unexpected-reset warning.
  if (BitIsSet(static_cast<uint8_t>(States[0]), kAckResetBit)) AckReset = true;
  // Continuing the example, 0x8A & ~0xB8 leaves 0x02, so the mode survives and the command bits go
  // only once.
  States[0] &= ~kSysControl0OneShotBits;
  States[1] &= ~kSysControl1OneShotBits;
  return Written;
}

bool TSettingsTransfer::WriteConfSettings() {
  if (FLoadingSettings) return true;
  if (!FSession.Access.CommsChecks()) return false;
  // The result of the stream stop is not checked; block 1 of the system-control group is written
  // either way.
  FSession.Access.StopStreaming();
  const bool Written = WriteGroupBlock(G::SysControl, 1);
  // A changed "Event Mode Comms" option takes effect on the link right after the write.
  FollowEventModeOption();
  FSession.Access.RestartStreaming();
  return Written;
}

// The non-volatile block of an image loaded from a settings file.
bool TSettingsTransfer::WriteAllNonVol() {
  TRegisterAccess& Access = FSession.Access;
  if (FLoadingSettings) return true;
  // During a file load the stream is not stopped here.
  if (!DoLoadSettings && !Access.StopStreaming()) return true;
  // The kNonVolLength bytes at the image's NonVolOffset go in one long-buffer write to
  // adr_ATICAdjustStart.
  const auto Block = FAllNonVol.begin() + ImageLayout.NonVolOffset();
  std::copy_n(Block, TSettingsImageLayout::kNonVolLength, Access.TransferBuffer().begin());
  Access.WriteLongBuffer(FSession.Addresses.adr_ATICAdjustStart, TSettingsImageLayout::kNonVolLength);
  Access.HandleRes();
  const bool Written = Access.ComRes == 0;
  Access.EndCommsWindow();
  Access.RestartStreaming();
  return Written;
}

bool TSettingsTransfer::WriteImageBeforeNonVol() {
  TRegisterAccess& Access = FSession.Access;
  if (FLoadingSettings) return true;
  if (!Access.CommsChecks()) return false;
  // Blocks whose first entry lies at or after this offset are left to WriteAllNonVol.
  const int NonVol = ImageLayout.NonVolOffset();
  std::array<int, kMaxFrameEntries> Entries{};
  for (TSettingsGroup Group : ImageApplyOrder()) {
    // The system-control bytes are skipped here; they have their own writes.
    if (Group == G::SysControl) continue;
    for (const TRegisterBlock& B : GroupDescriptor(Group).Blocks) {
      // The image offset of the block's first entry; the block's bytes are taken as consecutive
      // from there.
      const int Start = ImageLayout.Offsets(Group)[static_cast<size_t>(B.FirstEntry)];
      if (Start >= NonVol) continue;
      const uint16_t Address = RegisterAddress(FSession.Addresses, B.Start);
      // Long blocks go in frames of 30: a 70-entry block is sent as 30, 30 and 10 entries at
      // Address, Address + 30 and Address + 60.
      for (int Done = 0; Done < B.Count; Done += kMaxFrameEntries) {
        const int Count = std::min(kMaxFrameEntries, B.Count - Done);
        std::copy_n(FAllNonVol.begin() + Start + Done, Count, Entries.begin());
        if (!WriteEntries(static_cast<uint16_t>(Address + Done), std::span<const int>(Entries.data(), static_cast<size_t>(Count))))
          return false;
      }
    }
  }
  // Success, once every frame was taken, is the result of closing the comms window.
  return Access.EndCommsWindow();
}

// ---- Group reads -------------------------------------------------------------------------------

// Unless the window is being filled from an image: the power check and the stream pause.
TSettingsTransfer::TReadStart TSettingsTransfer::BeginRead() {
  // Filling from an image goes ahead with no comms check and no stream stop; callers then leave
  // the stream as it is.
  if (FGuiUpdate) return TReadStart::Go;
  if (!FSession.Access.CommsChecks()) return TReadStart::Fail;
  // Skip is a stream that could not be stopped: the ReadAll callers report it as true with nothing
  // read.
  return FSession.Access.StopStreaming() ? TReadStart::Go : TReadStart::Skip;
}

bool TSettingsTransfer::ReadAllComp() {
  TRegisterAccess& Access = FSession.Access;
  const TReadStart Start = BeginRead();
  if (Start != TReadStart::Go) return Start == TReadStart::Skip;
  std::array<int, kCompValues> Values{};
  // Five reads of up to 32 bytes, the last of 22, from adr_ATICompensationStart upward.
  for (int Offset = 0; Offset < kCompValues; Offset += kCompChunk) {
    const int Count = std::min(kCompChunk, kCompValues - Offset);
    const auto Address = static_cast<uint16_t>(FSession.Addresses.adr_ATICompensationStart + Offset);
    if (!Access.ReadRegisters(Address, static_cast<uint8_t>(Count))) return false;
    std::copy_n(Access.ReadBuffer().begin(), Count, Values.begin() + Offset);
  }
  if (!Access.EndCommsWindow()) return false;
  // The model takes the values only after every chunk arrived and the comms window closed; a
  // failed read leaves it as it was.
  FSession.Settings().SettingsModel().SetCompValues(Values);
  // Streaming restarts only when BeginRead had stopped it.
  if (!FGuiUpdate) Access.RestartStreaming();
  return true;
}

bool TSettingsTransfer::ReadAllALPComp() {
  TRegisterAccess& Access = FSession.Access;
  const TReadStart Start = BeginRead();
  if (Start != TReadStart::Go) return Start == TReadStart::Skip;
  // One read covers every ALP channel; each byte goes to its channel's spin control.
  if (!Access.ReadRegisters(FSession.Addresses.adr_LPATICompensationStart, kALPChannels)) return false;
  for (int Rx = 0; Rx < kALPChannels; ++Rx) ALPCompControls.SetValue(ALPCompSpinName(Rx), Access.ReadBuffer()[Rx]);
  Access.EndCommsWindow();
  if (!FGuiUpdate) Access.RestartStreaming();
  return true;
}

// ---- The settings window's own groups ----------------------------------------------------------

// The entries' low bytes in one long-buffer write; the result is reported.
bool TSettingsTransfer::LongWriteEntries(uint16_t Address, std::span<const int> Entries) {
  TRegisterAccess& Access = FSession.Access;
  std::transform(Entries.begin(), Entries.end(), Access.TransferBuffer().begin(),
                 [](int v) { return static_cast<uint8_t>(v); });
  // The count goes as the entries' number, cast to 16 bits.
  Access.WriteLongBuffer(Address, static_cast<uint16_t>(Entries.size()));
  return Access.HandleRes();
}

// A group of one register block, written in one long-buffer write around a stream pause.
bool TSettingsTransfer::WriteGroupLongBlock(TSettingsGroup Group) {
  TRegisterAccess& Access = FSession.Access;
  if (FLoadingSettings) return true;
  if (!Access.CommsChecks()) return false;
  if (!Access.StopStreaming()) return true;
  // Only block 0 of the group is written.
  const TRegisterBlock& B = GroupBlock(Group, 0);
  const std::span<const int> Entries = FSession.Settings().SettingsModel().Current(Group);
  const bool Written = LongWriteEntries(RegisterAddress(FSession.Addresses, B.Start),
                                        Entries.subspan(static_cast<size_t>(B.FirstEntry), static_cast<size_t>(B.Count)));
  Access.RestartStreaming();
  return Written;
}

bool TSettingsTransfer::WriteAllTThr() { return WriteGroupLongBlock(G::TouchThr); }
bool TSettingsTransfer::WriteAllCh() { return WriteGroupLongBlock(G::Channels); }
bool TSettingsTransfer::WriteAllGestures() { return WriteGroupLongBlock(G::Gestures); }
bool TSettingsTransfer::WriteAllAcCh() { return WriteGroupLongBlock(G::AcChannels); }
bool TSettingsTransfer::WriteAllSnapCh() { return WriteGroupLongBlock(G::SnapCh); }

// The nominal ATI C first: the adjustments are relative to it.
bool TSettingsTransfer::WriteAllAtiC() {
  TRegisterAccess& Access = FSession.Access;
  if (FLoadingSettings) return true;
  if (!Access.CommsChecks()) return false;
  if (!Access.StopStreaming()) return true;
  const std::span<const int> Entries = FSession.Settings().SettingsModel().Current(G::ATIC);
  // The nominal value (block 1) goes in a register frame first; the adjustments (block 0) follow
  // in one long write only when it was taken.
  bool Written = WriteGroupBlock(G::ATIC, 1);
  if (Written) {
    const TRegisterBlock& Adjust = GroupBlock(G::ATIC, 0);
    Written = LongWriteEntries(RegisterAddress(FSession.Addresses, Adjust.Start),
                               Entries.subspan(static_cast<size_t>(Adjust.FirstEntry), static_cast<size_t>(Adjust.Count)));
  }
  if (Written) Written = Access.EndCommsWindow();
  // Streaming restarts whether or not the writes succeeded.
  Access.RestartStreaming();
  return Written;
}

// Count entries from Address in reads of at most 32 bytes; false at the first failed read.
bool TSettingsTransfer::ReadChunks(uint16_t Address, std::span<int> Entries) {
  TRegisterAccess& Access = FSession.Access;
  const int Total = static_cast<int>(Entries.size());
  // 150 entries at address A are read at A, A + 32, A + 64, A + 96 and A + 128, the last read 22
  // bytes.
  for (int Offset = 0; Offset < Total; Offset += kCompChunk) {
    const int Count = std::min(kCompChunk, Total - Offset);
    if (!Access.ReadRegisters(static_cast<uint16_t>(Address + Offset), static_cast<uint8_t>(Count))) return false;
    std::copy_n(Access.ReadBuffer().begin(), Count, Entries.begin() + Offset);
  }
  return true;
}

bool TSettingsTransfer::ReadAllTThr() {
  TRegisterAccess& Access = FSession.Access;
  const TReadStart Start = BeginRead();
  if (Start != TReadStart::Go) return Start == TReadStart::Skip;
  TSettingsModel& Model = FSession.Settings().SettingsModel();
  std::array<int, kGridChannels> Values{};  // a failed read leaves the baseline as it was
  if (!ReadChunks(FSession.Addresses.adr_TTAdjustStart, Values)) return false;
  if (!Access.EndCommsWindow()) return false;
  // The values become the group's baseline, are shown from it, and the changed state is recomputed
  // against it.
  std::copy(Values.begin(), Values.end(), Model.FPrevTThrValues.begin());
  Model.SetTThrValues(Model.FPrevTThrValues);
  Model.UpdateChanged(G::TouchThr);
  if (!FGuiUpdate) Access.RestartStreaming();
  return true;
}

bool TSettingsTransfer::ReadGroupFromChip(TSettingsGroup Group, std::span<int> Entries) {
  TRegisterAccess& Access = FSession.Access;
  // Every block must fit into Entries before anything is sent; otherwise false with no comms.
  for (const TRegisterBlock& Block : GroupDescriptor(Group).Blocks)
    if (Block.FirstEntry + Block.Count > static_cast<int>(Entries.size())) return false;
  // Unlike the ReadAll methods, a stream that cannot be paused gives false here.
  if (BeginRead() != TReadStart::Go) return false;
  bool Read = true;
  for (const TRegisterBlock& Block : GroupDescriptor(Group).Blocks) {
    // Reading stops at the first failed block; the comms window is closed only after all blocks
    // were read, and the stream restarts either way unless the window is being filled from an
    // image.
    Read = Read && ReadChunks(RegisterAddress(FSession.Addresses, Block.Start),
                              Entries.subspan(static_cast<size_t>(Block.FirstEntry), static_cast<size_t>(Block.Count)));
  }
  Read = Read && Access.EndCommsWindow();
  if (!FGuiUpdate) Access.RestartStreaming();
  return Read;
}

bool TSettingsTransfer::ReadAllAtiC() {
  TRegisterAccess& Access = FSession.Access;
  const TReadStart Start = BeginRead();
  if (Start != TReadStart::Go) return Start == TReadStart::Skip;
  TSettingsModel& Model = FSession.Settings().SettingsModel();
  // The adjustments fill the first kGridChannels slots and the nominal value the last, the layout
  // copied into FPrevAtiCValues.
  std::array<int, kGridChannels + 1> Values{};  // a failed read leaves the baseline as it was
  // The nominal value at adr_ATIC is read first, into the last slot.
  if (!ReadChunks(FSession.Addresses.adr_ATIC, std::span<int>(Values).last(1))) return false;
  if (!ReadChunks(FSession.Addresses.adr_ATICAdjustStart, std::span<int>(Values).first(kGridChannels))) return false;
  if (!Access.EndCommsWindow()) return false;
  std::copy(Values.begin(), Values.end(), Model.FPrevAtiCValues.begin());
  Model.SetAtiCValues(Model.FPrevAtiCValues);
  Model.UpdateChanged(G::ATIC);
  if (!FGuiUpdate) Access.RestartStreaming();
  return true;
}
