// Moving the controller's settings between the chip and the settings window: the long read of
// the whole settings image and what follows it, the group writes with their register frames,
// the one-shot system-control commands, the non-volatile block write and the compensation reads.

#include <algorithm>

#include "common/Virelo.h"
#include "mainform/MainUnit.h"

namespace {

using G = TSettingsGroup;

constexpr const char* kControlWriteError = "Error writing to Control settings!";
constexpr const char* kStartupCompleted = "Device Startup completed!";
constexpr const char* kAllSettingsUpdated = "All settings updated from device";
constexpr const char* kSoftwareResetOccurred = "Software reset occurred";
constexpr const char* kLongReadTimedOut = "No settings received from device!";

constexpr int kAddressSize16 = 2;
constexpr int kMaxFrameEntries = 30;  // a register frame of one report: 2 address bytes and at most 30 data bytes
constexpr int kCompChunk = 32;
constexpr int kCompValues = 150;

// SysControl byte 0: the mode in bits 2-0; bit 7 acknowledges a reset. The command bits are
// sent once: bits 3 (reseed), 4, 5 (redo ATI) and 7 of byte 0 and bit 1 (software reset) of byte 1.
constexpr int kModeMask = 0x07;
constexpr uint8_t kAckResetBit = 7;
constexpr int kSysControl0OneShotBits = 0xB8;
constexpr int kSysControl1OneShotBits = 0x02;

const TRegisterBlock& GroupBlock(TSettingsGroup Group, size_t Index) { return GroupDescriptor(Group).Blocks[Index]; }

}  // namespace

// ---- The long read of the settings image -------------------------------------------------------

bool TMainForm::ReadAllVol(bool Startup) {
  FStartupRead = Startup;
  if (!FGuiUpdate) {
    if (!CommsChecks()) return false;
    if (!StopStreaming()) return true;
  }
  FLongRead = true;
  FStreamingRestart = false;
  FLongReadLength = kSettingsImageLength;
  LongReadCollector.Start(kSettingsImageLength);
  LongReadTimer.start();
  ComRes = VireloHidTool1.ReadLongBuffer(Addresses.adr_SystemControl0, kSettingsImageLength);
  if (ComRes != 0) {
    if (!SwitchToEventMode()) return true;
    ComRes = VireloHidTool1.ReadLongBuffer(Addresses.adr_SystemControl0, kSettingsImageLength);
  }
  EndCommsWindow();
  return true;
}

void TMainForm::CollectLongRead(const uint8_t* Frame, int Size) {
  if (!FPowerOn) {  // the session ended meanwhile; the image is of no use any more
    AbandonLongRead();
    return;
  }
  if (LongReadCollector.Feed(Frame, Size)) CompleteLongRead();
}

// The purpose of the read was fixed by the flags set before it started.
void TMainForm::CompleteLongRead() {
  LongReadTimer.stop();
  FLongRead = false;
  if (FCombineHex) {
    FCombineHex = false;
    if (OnCombineHexRead) OnCombineHexRead();
  } else if (FExportNonVolHex) {
    FExportNonVolHex = false;
    if (OnExportHexRead) OnExportHexRead();
  } else if (DoSaveSettings) {
    DoSaveSettings = false;
    if (OnSaveSettingsRead) OnSaveSettingsRead();
  } else if (UpdateAllVol()) {
    FinishSettingsRead();
  }
}

void TMainForm::AbandonLongRead() {
  LongReadTimer.stop();
  FLongRead = FStartup = FStartupRead = false;
  FCombineHex = FExportNonVolHex = DoSaveSettings = false;
}

// A read whose data never came: the session goes on streaming with what it has.
void TMainForm::LongReadTimerTimer() {
  if (!FLongRead) return;
  const bool SessionOpen = FPowerOn;
  AbandonLongRead();
  if (!SessionOpen) return;  // the end of the session has been reported already
  MessageBox.VrlAddItem(kLongReadTimedOut, TVrlItemType::aError);
  RestartStreaming();
}

// ---- Applying the image ------------------------------------------------------------------------

bool TMainForm::UpdateAllVol() {
  FGuiUpdate = true;
  FLoadingSettings = true;
  TSettingsModel& Model = SettingsForm.Model;
  const std::span<const uint8_t> Image(FAllNonVol.data(), kSettingsImageLength);
  Model.ImageToBaselines(Image, ImageLayout);
  Model.SetAllFromBaselines();

  CustomerVer1 = Image[static_cast<size_t>(ImageLayout.VersionOffset())];
  CustomerVer2 = Image[static_cast<size_t>(ImageLayout.VersionOffset()) + 1];
  SettingsForm.ShowSettingsVersion({CustomerVer1, CustomerVer2}, FStartup);

  TakeXYSettings();
  MaxMultiTouches = SettingsForm.ControlValue("MultiTouchSpin");
  UpdateXYPanels();
  if (!FollowEventModeOption()) {
    FGuiUpdate = FLoadingSettings = false;
    return false;
  }
  LiveData.TSMax = SettingsForm.TouchStrengthScale();

  SettingsForm.SetView();
  SettingsForm.SetupStreaming();
  SettingsForm.ResetDefault();
  SettingsForm.CheckChanges();
  if (FStartupRead) {
    MessageBox.VrlAddItem(kStartupCompleted, TVrlItemType::aInfo);
    FStartupRead = false;
  } else if (!DoLoadSettings) {
    SettingsForm.UpdateChangeLabel(kAllSettingsUpdated);
  }
  FGuiUpdate = FLoadingSettings = false;
  if (!DoLoadSettings) RestartStreaming();
  return true;
}

// The resolution from the XY settings, and the view turned to match "Switch XY".
void TMainForm::TakeXYSettings() {
  LiveData.XResolution = SettingsForm.ControlValue("ResXSpin");
  LiveData.YResolution = SettingsForm.ControlValue("ResYSpin");
  const TControlState* SwitchXY = SettingsForm.Controls.Find("SwopXYCheck");
  const bool Switched = SwitchXY && SwitchXY->Checked;
  if (!RotateView) return;
  if (Switched && FViewDir != TViewDirection::vdNorth)
    RotateView(true);
  else if (!Switched && FViewDir != TViewDirection::vdWest)
    RotateView(false);
}

// The link's event mode follows "Event Mode Comms"; false when switching to it failed and the
// session was shut down.
bool TMainForm::FollowEventModeOption() {
  const bool Wanted = SettingsForm.EventModeChecked();
  if (Wanted && !FEventMode && !SwitchToEventMode()) return false;
  if (!Wanted && FEventMode) LeaveEventMode();
  return true;
}

// What the start-up and a software reset wait for once the settings are shown.
void TMainForm::FinishSettingsRead() {
  if (FStartup) {
    if (!ApplySetupComplete(!Controls["ManualSetupCheck"].Checked)) return;
    FStartup = false;
  }
  if (FSWResetSetup) {
    FSWResetSetup = false;
    if (!ApplySetupComplete(true)) return;
  }
  if (FSWReset) {
    FSWReset = false;
    SettingsForm.UpdateChangeLabel(kSoftwareResetOccurred);
    AckReset = false;
  }
}

// "Setup Complete" as decided, sent to the chip when it is set. The shown control states then
// follow the current bytes.
bool TMainForm::ApplySetupComplete(bool Complete) {
  TSettingsModel& Model = SettingsForm.Model;
  SettingsForm.SetSetupComplete(Complete);
  Model.GetControlCheckStates();
  if (Complete && !WriteConfSettings()) {
    ShutDownSession();
    MessageBox.VrlAddItem(kControlWriteError, TVrlItemType::aError);
    return false;
  }
  Model.SetControlCheckStates(Model.FCurControlStates);
  Model.FCofControlChecksChanged = false;
  SettingsForm.CheckChanges();
  return true;
}

// ---- Register frames ---------------------------------------------------------------------------

// One register write: address high, address low, then the entries' low bytes.
bool TMainForm::WriteEntries(uint16_t Address, std::span<const int> Entries) {
  std::array<uint8_t, kMaxFrameEntries> Bytes{};
  const size_t Count = std::min(Entries.size(), Bytes.size());
  std::transform(Entries.begin(), Entries.begin() + static_cast<std::ptrdiff_t>(Count), Bytes.begin(),
                 [](int v) { return static_cast<uint8_t>(v); });
  WriteRegisters(Address, std::span<const uint8_t>(Bytes.data(), Count));
  HandleRes();
  return ComRes == 0;
}

bool TMainForm::WriteGroupBlock(TSettingsGroup Group, size_t Block) {
  const TRegisterBlock& B = GroupBlock(Group, Block);
  const std::span<const int> Entries = SettingsForm.Model.Current(Group);
  return WriteEntries(RegisterAddress(Addresses, B.Start), Entries.subspan(static_cast<size_t>(B.FirstEntry),
                                                                                  static_cast<size_t>(B.Count)));
}

// Every register block of the group, one frame each, stopping at the first failure.
bool TMainForm::WriteGroupFrames(TSettingsGroup Group) {
  if (!CommsChecks()) return false;
  for (size_t Block = 0; Block < GroupDescriptor(Group).Blocks.size(); ++Block)
    if (!WriteGroupBlock(Group, Block)) return false;
  return true;
}

// ---- Group writes ------------------------------------------------------------------------------

bool TMainForm::WriteAllThr() {
  if (FLoadingSettings) return true;
  if (!WriteGroupFrames(G::Thresholds)) return false;
  EndCommsWindow();
  LiveData.TSMax = SettingsForm.TouchStrengthScale();
  return true;
}

bool TMainForm::WriteAllATI() {
  if (FLoadingSettings) return true;
  if (!WriteGroupFrames(G::ATI)) return false;
  LiveData.TSMax = SettingsForm.TouchStrengthScale();
  return true;
}

bool TMainForm::WriteAllTim() { return FLoadingSettings || WriteGroupFrames(G::Timings); }
bool TMainForm::WriteAllFilters() { return FLoadingSettings || WriteGroupFrames(G::Filters); }
bool TMainForm::WriteAllHW() { return FLoadingSettings || WriteGroupFrames(G::HW); }

bool TMainForm::WriteAllXY() {
  if (FLoadingSettings) return true;
  if (!WriteGroupFrames(G::XY)) return false;
  TakeXYSettings();
  TakeMultiTouchSpin();
  return true;
}

// The streamed XY block grows with the touch points: a new count needs a new stream definition.
void TMainForm::TakeMultiTouchSpin() {
  const int Touches = SettingsForm.ControlValue("MultiTouchSpin");
  if (Touches < 0 || Touches > kMaxTouchPoints || Touches == MaxMultiTouches) return;
  MaxMultiTouches = Touches;
  UpdateXYPanels();
  if (!StopStreaming()) return;
  SettingsForm.SetupStreaming();
  RestartStreaming();
}

bool TMainForm::WriteAllALPComp() {
  if (FLoadingSettings) return true;
  if (!CommsChecks()) return false;
  std::array<int, kALPChannels> Values{};
  for (int n = 0; n < kALPChannels; ++n) Values[n] = ALPCompControls[ALPCompSpinName(n)].Value;
  return WriteEntries(Addresses.adr_LPATICompensationStart, Values);
}

bool TMainForm::WriteAllComp() {
  if (FLoadingSettings) return true;
  if (!CommsChecks()) return false;
  if (!StopStreaming()) return true;
  const auto& Comp = SettingsForm.Model.FCompValues;
  std::transform(Comp.begin(), Comp.end(), FTransferBuffer.begin(), [](int v) { return static_cast<uint8_t>(v); });
  ComRes = VireloHidTool1.WriteLongBuffer(kAddressSize16, Addresses.adr_ATICompensationStart, FTransferBuffer, kCompValues);
  if (!HandleRes()) return false;
  const bool Written = ComRes == 0;
  RestartStreaming();
  return Written;
}

// The one-shot command bits go to the chip once and are cleared after the write.
bool TMainForm::WriteSysControl(bool Mode) {
  if (FLoadingSettings) return true;
  if (!CommsChecks()) return false;
  auto& States = SettingsForm.Model.FCurControlStates;
  if (Mode) States[0] = (States[0] & ~kModeMask) | (SettingsForm.ControlValue("ModeRadio") & kModeMask);
  const bool Written = WriteGroupBlock(G::SysControl, 0);
  if (BitIsSet(static_cast<uint8_t>(States[0]), kAckResetBit)) AckReset = true;
  States[0] &= ~kSysControl0OneShotBits;
  States[1] &= ~kSysControl1OneShotBits;
  return Written;
}

bool TMainForm::WriteConfSettings() {
  if (FLoadingSettings) return true;
  if (!CommsChecks()) return false;
  StopStreaming();
  const bool Written = WriteGroupBlock(G::SysControl, 1);
  FollowEventModeOption();
  RestartStreaming();
  return Written;
}

// The non-volatile block of an image loaded from a settings file.
bool TMainForm::WriteAllNonVol() {
  if (FLoadingSettings) return true;
  if (!DoLoadSettings && !StopStreaming()) return true;
  const auto Block = FAllNonVol.begin() + ImageLayout.NonVolOffset();
  std::copy_n(Block, TSettingsImageLayout::kNonVolLength, FTransferBuffer.begin());
  ComRes = VireloHidTool1.WriteLongBuffer(kAddressSize16, Addresses.adr_ATICAdjustStart, FTransferBuffer,
                                          TSettingsImageLayout::kNonVolLength);
  HandleRes();
  const bool Written = ComRes == 0;
  EndCommsWindow();
  RestartStreaming();
  return Written;
}

// ---- Group reads -------------------------------------------------------------------------------

// Unless the window is being filled from an image: the power check and the stream pause.
TMainForm::TReadStart TMainForm::BeginRead() {
  if (FGuiUpdate) return TReadStart::Go;
  if (!CommsChecks()) return TReadStart::Fail;
  return StopStreaming() ? TReadStart::Go : TReadStart::Skip;
}

bool TMainForm::ReadAllComp() {
  const TReadStart Start = BeginRead();
  if (Start != TReadStart::Go) return Start == TReadStart::Skip;
  std::array<int, kCompValues> Values{};
  for (int Offset = 0; Offset < kCompValues; Offset += kCompChunk) {
    const int Count = std::min(kCompChunk, kCompValues - Offset);
    if (!ReadRegisters(static_cast<uint16_t>(Addresses.adr_ATICompensationStart + Offset), static_cast<uint8_t>(Count)))
      return false;
    std::copy_n(FReadBuffer.begin(), Count, Values.begin() + Offset);
  }
  if (!EndCommsWindow()) return false;
  SettingsForm.Model.SetCompValues(Values);
  if (!FGuiUpdate) RestartStreaming();
  return true;
}

bool TMainForm::ReadAllALPComp() {
  const TReadStart Start = BeginRead();
  if (Start != TReadStart::Go) return Start == TReadStart::Skip;
  if (!ReadRegisters(Addresses.adr_LPATICompensationStart, kALPChannels)) return false;
  for (int Rx = 0; Rx < kALPChannels; ++Rx) ALPCompControls.SetValue(ALPCompSpinName(Rx), FReadBuffer[Rx]);
  EndCommsWindow();
  if (!FGuiUpdate) RestartStreaming();
  return true;
}

std::string TMainForm::ALPCompSpinName(int Rx) { return "SpinEdit" + std::to_string(Rx + 1); }
