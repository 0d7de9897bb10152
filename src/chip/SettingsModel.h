#pragma once
// The settings model of the settings window: for every settings group a current array (what
// the controls show) and a baseline array (what was last read from the chip, written to it or
// loaded from a file), the changed flags, and the Get/Set operations between the arrays and
// the controls. The controls are a widget-free store the window binds to.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/ControlStates.h"
#include "common/Listeners.h"
#include "common/Prompt.h"
#include "chip/SettingsGroups.h"
#include "chip/SettingsTables.h"

inline constexpr const char* kIdleTimeoutRefusedText =
    "Please note, setting \"no timeout\" (255) for Idle mode is not allowed.  The system must transition to LP1 "
    "for the reference values to be updated correctly.  Rather set LP1 and LP2 report rates the same as Idle mode "
    "if you dont want to lose response time.";
inline constexpr const char* kGestureUpdateErrorText = "Error updating Gestures";
// The two lines of SetClearErrorPanel, shown while the touch set threshold is below the clear one.
inline constexpr const char* kSetClearErrorText = "The set threshold must be bigger or equal to the clear threshold.";
inline constexpr const char* kSetClearAdviceText =
    "It is recommended that the set threshold is larger than the clear threshold so that noise cannot set and "
    "clear the touch output when close to the threshold point.";
// Sliders of 16-bit values span at least this much; a larger value widens them to the value.
inline constexpr int kWideTrackMax = 3000;
inline constexpr int kMaxCountTrackMax = 5000;

// The maximum of slider Track when its spin holds Value; FieldMax for sliders that span their field.
int TrackMaximum(std::string_view Track, int Value, int FieldMax);

using TGestureSet = std::array<int, 25>;

// What the model tells whoever listens when data reach the channel controls.
struct TSettingsModelNotices {
  // The Channels group was set from data (RxCount, TxCount): the main window takes the counts as
  // FMaxRxs, FMaxTxs.
  TListeners<int, int> ChannelCountsSet;
  // The ALP Rx select was set or read: the main window enables the per-Rx ALP count boxes.
  TListeners<uint16_t> ALPRxSelectChanged;
  // A group was set from data (its Set operation ran): the channel grid shows the new values.
  TListeners<TSettingsGroup> GroupSet;
};

class TSettingsModel {
public:
  // MaxTxs, MaxRxs: the main window's applied channel counts.
  explicit TSettingsModel(int MaxTxs = kGridTxs, int MaxRxs = kGridRxs);

  TControlStates Controls;
  TChannelGridCells Grid;
  TSettingsModelNotices Notices;
  IPrompt* Prompt = nullptr;  // error boxes; none shown when null

  const TChipVariant& Variant() const { return FVariant; }
  // Takes the chip and firmware variant and shows, hides, enables the controls that depend on it.
  void SetVariant(const TChipVariant& Variant);

  // ---- Groups: current and baseline arrays, changed flags ----
  int FCurSetup = 0;
  int FPrevSetup = 0;
  bool FStreamSetupChanged = false;
  std::array<int, 6> FCurSetupCheckStates{}, FPrevSetupCheckStates{};
  bool FSetupChecksChanged = false;
  std::array<int, 4> FCurControlStates{}, FPrevControlStates{};
  bool FSysControlChecksChanged = false;  // entry 0
  bool FCofControlChecksChanged = false;  // entries 1-3
  std::array<int, 13> FATIValues{}, FPrevATIValues{};
  bool FATISetupChanged = false;
  std::array<int, 9> FFilterValues{}, FPrevFilterValues{};
  bool FFilterSetupChanged = false;
  std::array<int, 13> FXYValues{}, FPrevXYValues{};
  bool FXYSetupChanged = false;
  std::array<int, 7> FHWValues{}, FPrevHWValues{};
  bool FHWSetupChanged = false;
  std::array<int, 8> FThrValues{}, FPrevThrValues{};
  bool FThrSetupChanged = false;
  std::array<int, 17> FTimValues{}, FPrevTimValues{};
  bool FTimSetupChanged = false;
  TGestureSet FGestureValues{}, FPrevGestureValues{};
  bool FGestureSetupChanged = false;
  std::array<int, 34> FChValues{}, FPrevChValues{};
  bool FChSetupChanged = false;
  std::array<int, 30> FAcChValues{}, FPrevAcChValues{};
  bool FAcChSetupChanged = false;
  std::array<int, 30> FSnapChValues{}, FPrevSnapChValues{};
  bool FSnapChSetupChanged = false;
  std::array<int, 150> FCompValues{}, FPrevCompValues{};
  bool FCompSetupChanged = false;
  std::array<int, 150> FTThrValues{}, FPrevTThrValues{};  // signed bytes after a Get
  bool FTThrSetupChanged = false;
  std::array<int, 151> FAtiCValues{}, FPrevAtiCValues{};  // 0-149 signed bytes after a Get, 150 unsigned
  bool FAtiCSetupChanged = false;

  // ---- Further model fields ----
  int FTrackpadTarget = 500;  // trackpad ATI target last shown; also the snap-threshold slider's maximum
  int TempMaxTx;
  int TempMaxRx;
  uint16_t PMRxSelect = 0;
  uint16_t PMTxSelect = 0;
  uint16_t KTP820RxToTx = 0;
  static constexpr TGestureSet FGestureValuesDemo = {63, 7, 0, 100, 0, 25, 1, 44, 0, 200, 0, 25, 0,
                                                     150, 0, 25, 23, 0, 50, 37, 0, 50, 0, 5, 0};
  static constexpr TGestureSet FGestureValuesDemoVariant = {63, 15, 0, 100, 0, 25, 3, 232, 0, 200, 0, 25, 0,
                                                            0, 7, 208, 23, 0, 50, 37, 0, 50, 0, 5, 60};
  TGestureSet FGestureValuesTemp{};

  // ---- Get (controls -> current array) and Set (data -> current array and controls) ----
  void GetStreamingSetup();
  void SetStreamingSetup(int Data);
  void GetSetupCheckStates();
  void SetSetupCheckStates(std::span<const int> Data);
  void GetControlCheckStates();
  void SetControlCheckStates(std::span<const int> Data);
  void GetATIValues();
  void SetATIValues(std::span<const int> Data);
  void GetFilterValues();
  void SetFilterValues(std::span<const int> Data);
  void GetXYValues();
  void SetXYValues(std::span<const int> Data);
  void GetHWValues();
  void SetHWValues(std::span<const int> Data);
  void GetThrValues();
  void SetThrValues(std::span<const int> Data);
  // False when the Idle timeout is 255 or more: the spin is set to 254, an error box is shown
  // and the array is left unchanged.
  bool GetTimValues();
  void SetTimValues(std::span<const int> Data);
  void GetGestureValues();
  void SetGestureValues(std::span<const int> Data);
  void GetChValues();
  void SetChValues(std::span<const int> Data);
  void GetAcChValues();
  void SetAcChValues(std::span<const int> Data);
  void GetSnapChValues();
  void SetSnapChValues(std::span<const int> Data);
  void GetCompValues();
  void SetCompValues(std::span<const int> Data);
  void GetTThrValues();
  void SetTThrValues(std::span<const int> Data);
  void GetAtiCValues();
  void SetAtiCValues(std::span<const int> Data);

  // ---- The same by group ----
  std::span<int> Current(TSettingsGroup Group);
  std::span<const int> Current(TSettingsGroup Group) const;
  std::span<int> Baseline(TSettingsGroup Group);
  std::span<const int> Baseline(TSettingsGroup Group) const;
  bool GetGroup(TSettingsGroup Group);  // false only when the Timings controls are refused
  void SetGroup(TSettingsGroup Group, std::span<const int> Data);

  // ---- Edits of single controls ----
  // The user changed control Name (a spin, slider, check box, combo or radio group): a slider
  // sets its spin and a spin moves its slider (whose maximum may follow the value), the global and
  // nominal ATI C spins mirror each other, and the owning group is read again with its changed
  // flag recomputed. Returns that group; nothing for a control of no group.
  std::optional<TSettingsGroup> ControlChanged(const std::string& Name);

  // ---- Change tracking ----
  // Recomputes the group's changed flag(s) from current against baseline; returns whether it changed.
  bool UpdateChanged(TSettingsGroup Group);
  bool IsChanged(TSettingsGroup Group) const;
  bool AnyChanged() const;
  // A change handler: reads the group's controls and recomputes its flag.
  bool ControlsChanged(TSettingsGroup Group);
  // Baseline := current, flag cleared (after a successful write).
  void AcceptGroup(TSettingsGroup Group);
  // Reads the controls, then baseline := current (Apply after a write, ResetDefault).
  void TakeControlsAsBaseline(TSettingsGroup Group);
  // Shows the baseline again and clears the flag (Undo of one group).
  void RevertGroup(TSettingsGroup Group);
  // Every group's controls become its baseline, in the window's group order.
  void ResetDefault();
  // The group counts as changed whatever its arrays hold (every group is written again).
  void MarkChanged(TSettingsGroup Group);
  // The ATI settings reached the chip: the trackpad target shown becomes FTrackpadTarget and the
  // snap-threshold slider's maximum.
  void TrackpadTargetApplied();
  // Undo: every changed group goes back to its baseline, in the window's group order.
  void RevertChanged();

  // ---- Settings image ----
  // Copies every on-chip group's image bytes into its baseline array (unsigned 0-255).
  void ImageToBaselines(std::span<const uint8_t> Image, const TSettingsImageLayout& Layout);
  // Calls every on-chip group's Set operation with its baseline, in the image's apply order.
  void SetAllFromBaselines();
  // Writes every on-chip group's current array (low bytes) into the image.
  void CurrentToImage(std::span<uint8_t> Image, const TSettingsImageLayout& Layout) const;

  // ---- Gesture demo ----
  const TGestureSet& DemoGestureSet() const;
  // Keeps the user's set in FGestureValuesTemp, shows the demo set and writes it with
  // WriteAllGestures; on success the shown set becomes the baseline. On failure an error box.
  bool SetGestureValuesDemo(const std::function<bool()>& WriteAllGestures);
  // Shows and writes FGestureValuesTemp back the same way.
  bool ResetGestureValues(const std::function<bool()>& WriteAllGestures);

private:
  bool* ChangedFlag(TSettingsGroup Group);  // null for SysControl, which has two
  void AfterSet(TSettingsGroup Group);
  void RefreshDependentControls(TSettingsGroup Group);
  bool IdleTimeoutRefused();
  bool ShowAndWriteGestures(const TGestureSet& Set, const std::function<bool()>& WriteAllGestures);
  void ShowError(const char* Text);
  void FollowSpin(const TSettingsField& Field);
  void FollowATICGloSpin();
  void SetTrackMaximum(const std::string& Track, int Max);
  int ShownValue(TSettingsGroup Group, std::string_view Control) const;

  TChipVariant FVariant;
};
