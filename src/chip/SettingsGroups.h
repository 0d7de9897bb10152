#pragma once
// Moving settings groups between their entry arrays, the controls that edit them and the
// settings image, driven by the group tables.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ControlStates.h"
#include "chip/SettingsTables.h"

// The channel grid's per-cell state that the per-channel groups are edited in, indexed [tx][rx].
struct TChannelGridCells {
  template <typename T>
  using TCells = std::array<std::array<T, kGridRxs>, kGridTxs>;

  TCells<bool> GridTotal{};          // inside the Tx and Rx counts being edited
  TCells<bool> GridDisabled{};       // outside those counts
  TCells<bool> GridAcChDisabled{};   // the channel is disabled (its AcChannels bit is clear)
  TCells<bool> GridFinalDisabled{};  // GridDisabled or GridAcChDisabled
  TCells<bool> GridSnap{};           // snap is enabled on the channel
  TCells<std::string> GridThr;       // decimal edit buffers of the TouchThr, ATIC and Comp values
  TCells<std::string> GridAtiC;
  TCells<std::string> GridComp;

  TChannelGridCells();
  // Marks the cells inside TxCount rows and RxCount columns as in use and the others disabled.
  void SetCounts(int TxCount, int RxCount);
  void UpdateFinalDisabled();

  bool& Flag(TGridArray Array, int Cell);
  bool Flag(TGridArray Array, int Cell) const;
  std::string& Text(TGridArray Array, int Cell);
  const std::string& Text(TGridArray Array, int Cell) const;
};

// The value a field holds in a group's entries (a 16-bit pair as high x 256 + low, a bit
// field shifted down, a signed byte as -128..127).
int ExtractFieldValue(const TSettingsField& Field, std::span<const int> Entries);
// Stores Value into the field's place: pairs split into high and low byte, bit fields replace
// their bits only, whole entries take the value.
void InsertFieldValue(const TSettingsField& Field, int Value, std::span<int> Entries);
int ClampToField(const TSettingsField& Field, int Value);

// The value the field's control shows, clamped to the field's range.
int ReadFieldControl(const TSettingsField& Field, const TControlStates& Controls, const TChannelGridCells& Grid);
// Shows Value in the field's control (and its partner control).
void WriteFieldControl(const TSettingsField& Field, int Value, TControlStates& Controls, TChannelGridCells& Grid);

// Set direction: every control of the group shows its field of Entries, clamped to its range.
void ShowGroupEntries(const TGroupDescriptor& Group, std::span<const int> Entries, TControlStates& Controls,
                      TChannelGridCells& Grid);
// Get direction: Entries (holding the current values) are rebuilt from 0 out of the controls;
// kept fields, and fields a variant keeps, keep their values; bits no control owns become 0.
void TakeGroupEntries(const TGroupDescriptor& Group, const TChipVariant& Variant, const TControlStates& Controls,
                      const TChannelGridCells& Grid, std::span<int> Entries);

// Whether two copies of a group hold the same settings: entries that reach the chip compare
// by the byte written (so a signed -5 equals the 251 read from the chip).
bool GroupEntriesEqual(const TGroupDescriptor& Group, std::span<const int> A, std::span<const int> B);

// Shows every field's initial value and sets every control's caption and visibility.
void CreateSettingsControls(TControlStates& Controls, TChannelGridCells& Grid);

// Resolved positions of every group's entries in the settings image.
class TSettingsImageLayout {
public:
  static constexpr int kImageLength = 676;   // bytes from adr_SystemControl0 on
  static constexpr int kNonVolLength = 506;  // the non-volatile block from adr_ATICAdjustStart on
  static constexpr int kVersionLength = 2;   // major, minor settings version

  // Address of a named register ("adr_LPATIC"), nothing when the memory map lacks it.
  using TAddressLookup = std::function<std::optional<int>(std::string_view Name)>;

  // Resolves all offsets (address - AdrSystemControl0). False, leaving the layout unresolved,
  // when a register is unknown or a block lies outside the image.
  bool Resolve(const TAddressLookup& Lookup, int AdrSystemControl0);
  bool Resolved() const { return FResolved; }

  // Image offset of every entry of the group; empty for groups that never reach the chip.
  std::span<const int> Offsets(TSettingsGroup Group) const;
  int NonVolOffset() const { return FNonVolOffset; }
  int VersionOffset() const { return FVersionOffset; }

private:
  std::array<std::vector<int>, kSettingsGroupCount> FOffsets;
  int FNonVolOffset = -1;
  int FVersionOffset = -1;
  bool FResolved = false;
};

// Every image byte goes into its entry as an unsigned value 0-255.
void ImageToEntries(std::span<const uint8_t> Image, std::span<const int> Offsets, std::span<int> Entries);
// The low 8 bits of every entry go into its image byte; other image bytes are left alone.
void EntriesToImage(std::span<const int> Entries, std::span<const int> Offsets, std::span<uint8_t> Image);
