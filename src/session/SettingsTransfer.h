#pragma once
// Moving the controller's settings between the chip and the settings window: the long read of
// the whole settings image through the stream and what follows it, the group writes with their
// register frames, the one-shot system-control commands, the non-volatile block write and the
// compensation reads.

#include <QTimer>

#include <functional>
#include <span>
#include <string>

#include "chip/LongReadCollector.h"
#include "chip/SettingsGroups.h"
#include "common/ControlStates.h"
#include "common/Virelo.h"

class TSession;

// What a long read of the settings image is for; fixed when it starts.
enum class TReadPurpose {
  Settings,      // into the settings window (start-up, "Update all settings from chip", reset)
  CombineHex,    // merged into the firmware image of an update that keeps the settings
  ExportHex,     // the hex export
  SaveSettings,  // a settings file
};

class TSettingsTransfer {
public:
  // A long read whose data never arrive ends with an error item this long after the read and the
  // exchanges that follow it were sent.
  static constexpr int kLongReadTimeLimitMs = 3000;

  explicit TSettingsTransfer(TSession& Session);
  TSettingsTransfer(const TSettingsTransfer&) = delete;
  TSettingsTransfer& operator=(const TSettingsTransfer&) = delete;

  TVrlByteArray FAllNonVol{};  // the settings image in its first 676 bytes, from adr_SystemControl0 on
  TLongReadCollector LongReadCollector{FAllNonVol};
  TSettingsImageLayout ImageLayout;  // where each group lies in the image; resolved at every start
  QTimer LongReadTimer;
  int CustomerVer1 = 0;  // settings version (major, minor) as last read from the chip
  int CustomerVer2 = 0;
  TControlStates ALPCompControls;  // the ALP compensation dialog's SpinEdit1 ... SpinEdit10 (Rx 0 to 9)
  static std::string ALPCompSpinName(int Rx);

  // Flags the settings features set around their own steps.
  bool DoLoadSettings = false;  // a settings file is being loaded into the window and the chip
  bool FSWReset = false;        // a software reset of this program is being followed by a settings read
  bool FSWResetSetup = false;   // ... and "Setup Complete" is to be restored on the chip afterwards
  bool AckReset = false;        // a reset was acknowledged: arms the unexpected-reset warning

  // What completes a read of each purpose other than Settings.
  std::function<void()> OnCombineHexRead;
  std::function<void()> OnExportHexRead;
  std::function<void()> OnSaveSettingsRead;

  // ---- The long read ----
  // Starts the read of the whole image; Startup marks the start sequence's read.
  bool ReadAllVol(bool Startup, TReadPurpose Purpose = TReadPurpose::Settings);
  bool Reading() const { return FLongRead; }
  TReadPurpose Purpose() const { return FPurpose; }
  bool StartupPending() const { return FStartup; }  // the start-up waits for its settings
  // Long reads that delivered the whole image, since the program started.
  uint64_t ImagesCompleted() const { return FImagesCompleted; }
  // A long-read packet of the stream.
  void CollectLongRead(const uint8_t* Frame, int Size);
  void LongReadTimerTimer();
  // The start sequence begins, or ends without its settings.
  void BeginStartup() { FStartup = true; }
  void EndStartup() { FStartup = false; }
  // The session ended: no read is awaited any more.
  void SessionEnded();

  // Applies the image in FAllNonVol to the settings window; false when switching to event mode
  // failed and the session was shut down.
  bool UpdateAllVol();
  // The windows are being filled from an image or a file: reads and writes are not sent.
  bool Loading() const { return FLoadingSettings; }
  void SetLoading(bool Loading) { FLoadingSettings = Loading; }
  bool GuiUpdate() const { return FGuiUpdate; }

  // ---- Group writes ----
  bool WriteAllThr();
  bool WriteAllATI();
  bool WriteAllTim();
  bool WriteAllFilters();
  bool WriteAllXY();
  bool WriteAllHW();
  bool WriteAllComp();
  bool WriteAllALPComp();
  bool WriteSysControl(bool Mode);
  bool WriteConfSettings();
  bool WriteAllNonVol();
  // The image's bytes of every group register block that lies before the non-volatile block
  // (thresholds, ATI, timings, filters, XY, hardware, gestures, channel bits, the nominal ATI C),
  // in register frames; the system-control bytes have their own writes. With WriteAllNonVol this
  // puts a whole image loaded from a file on the chip.
  bool WriteImageBeforeNonVol();
  // ---- Group reads ----
  bool ReadAllComp();
  bool ReadAllALPComp();

  // ---- The settings window's own groups: block writes and reads around a stream pause ----
  // True exactly when the CT took every write made; false on a failed comms check or write (the
  // stream is restarted all the same); true with nothing sent when the stream cannot be paused or
  // while a file is being applied.
  bool WriteAllAtiC();  // adr_ATIC (one byte), then the 150 adjustments; the comms window is closed
  bool WriteAllTThr();
  bool WriteAllCh();
  bool WriteAllGestures();
  bool WriteAllAcCh();
  bool WriteAllSnapCh();
  // Into the group's baseline in reads of at most 32 bytes, then shown with the group's Set.
  bool ReadAllTThr();
  bool ReadAllAtiC();
  // What the chip holds for the group, every register block in reads of at most 32 bytes, into
  // Entries (unsigned bytes) and nowhere else: a read-back that leaves the window as it is. False
  // when a read failed or the stream could not be paused.
  bool ReadGroupFromChip(TSettingsGroup Group, std::span<int> Entries);

private:
  void CompleteLongRead();
  void AbandonLongRead();
  void TakeXYSettings();
  void TakeMultiTouchSpin();
  bool FollowEventModeOption();
  void FinishSettingsRead();
  bool ApplySetupComplete(bool Complete);
  bool WriteEntries(uint16_t Address, std::span<const int> Entries);
  bool WriteGroupBlock(TSettingsGroup Group, size_t Block);
  bool WriteGroupFrames(TSettingsGroup Group);
  bool LongWriteEntries(uint16_t Address, std::span<const int> Entries);
  bool WriteGroupLongBlock(TSettingsGroup Group);
  bool ReadChunks(uint16_t Address, std::span<int> Entries);
  enum class TReadStart { Go, Skip, Fail };
  TReadStart BeginRead();

  TSession& FSession;
  bool FLongRead = false;         // a long read is in progress
  TReadPurpose FPurpose = TReadPurpose::Settings;
  bool FStartup = false;          // the start-up has not finished with its settings yet
  bool FStartupRead = false;      // the read in progress is the start-up's
  bool FGuiUpdate = false;        // the window is being filled from the image
  bool FLoadingSettings = false;  // ... and nothing is sent meanwhile
  uint64_t FImagesCompleted = 0;
};
