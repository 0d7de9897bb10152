/*
 * Loads the memory map into one list of cells per column. Cells are separated by ';' and rows end
 * with '\r'. It then resolves register addresses from the map: a register's address is the row
 * index of its name in the selected column. Resolve writes the fields of TRegisterAddresses
 * through the member pointers of kRegisterNames and reports the names it did not find.
 */
#include "chip/MemoryMap.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

constexpr char kCellSeparator = ';';
constexpr char kRowEnd = '\r';
constexpr char kIgnored = '\n';

std::string CannotOpenText(const std::filesystem::path& FileName, const std::string& Reason) {
  return "Cannot open file \"" + FileName.string() + "\". " + Reason;
}

// Builds the column lists row by row. Cells of a row beyond the map's columns are dropped, so a
// row with more separators than the header can never reach a list that does not exist.
class TMapParser {
public:
  explicit TMapParser(std::vector<std::vector<std::string>>& Lists) : FLists(Lists) {}

  // '\n' is dropped, so '\r\n' line ends act as '\r'. Header characters are never stored; only the
  // header's separator count is used.
  void Feed(char C) {
    if (C == kCellSeparator)
      EndCell();
    else if (C == kRowEnd)
      EndRow();
    else if (!FHeader && C != kIgnored)
      FCell.push_back(C);
  }

private:
  void EndCell() {
    // The cell before a row's first separator goes to no list. On the row "x;1;2", "x" is dropped,
    // "1" goes to list 0 at the second separator, and "2" goes to list 1 at the row end.
    if (FColumn > 0)
      AddTo(FColumn - 1);
    ++FSeparators;
    if (!FHeader)
      ++FColumn;
    FCell.clear();
  }

  void EndRow() {
    if (FHeader) {
      // The header's separator count fixes the number of lists: "Name;A;B" gives two. Without any
      // '\r' the header never ends and the map stays empty.
      FLists.assign(FSeparators, {});
      FHeader = false;
    } else {
      // The cell before '\r' always goes to the last list, whatever its column. Characters after
      // the final '\r' are never stored.
      if (!FLists.empty())
        AddTo(FLists.size() - 1);
      FCell.clear();
      FColumn = 0;
    }
  }

  void AddTo(size_t List) {
    if (List < FLists.size())
      FLists[List].push_back(FCell);
  }

  std::vector<std::vector<std::string>>& FLists;
  bool FHeader = true;
  std::string FCell;
  size_t FSeparators = 0;
  size_t FColumn = 0;
};

TResolveResult Resolve(const TMemoryMap& Map, TRegisterAddresses& Addresses, bool IdentificationOnly) {
  TResolveResult Result;
  // With no column selected every lookup fails, so every name considered lands in Missing.
  Result.NoMapColumn = !Map.HasSelectedColumn();
  for (const TRegisterName& Name : kRegisterNames) {
    // Only the entries flagged for identification, adr_ProductNumber and adr_Bootloader, are
    // resolved then; the other fields keep their values.
    if (IdentificationOnly && !Name.Identification)
      continue;
    // The field is written even when the name is not found, leaving kAddressNotFound in it.
    Addresses.*Name.Field = Map.Lookup(Name.MapName());
    if (Addresses.*Name.Field == kAddressNotFound)
      Result.Missing.emplace_back(Name.FieldName);
  }
  return Result;
}

}  // namespace

TMemoryMap::TLoadStatus TMemoryMap::LoadMemoryMap(const std::filesystem::path& FileName) {
  // The old map is cleared before any check, so a failed load leaves an empty map.
  FMapIndex = 0;
  FMemoryMap.clear();
  std::error_code Error;
  // The error_code overloads report failures without throwing; a failed check counts as a missing
  // file.
  if (!std::filesystem::exists(FileName, Error)) {
    FLoadErrorText = CannotOpenText(FileName, "The file does not exist.");
    return TLoadStatus::FileMissing;
  }
  std::ifstream File;
  // A directory is never opened, so it is reported as unreadable.
  if (!std::filesystem::is_directory(FileName, Error))
    File.open(FileName, std::ios::binary);
  std::string Bytes;
  if (File.is_open())
    Bytes.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  if (!File.is_open() || File.bad()) {
    FLoadErrorText = CannotOpenText(FileName, "The file cannot be read.");
    return TLoadStatus::FileUnreadable;
  }
  LoadMemoryMapFromBytes(Bytes);
  // Ok means only that the bytes were read; a file with no '\r' loads as a map with no columns.
  return TLoadStatus::Ok;
}

void TMemoryMap::LoadMemoryMapFromBytes(std::string_view Bytes) {
  // Clears the error text, so the last failed load's message does not remain.
  FMapIndex = 0;
  FLoadErrorText.clear();
  FMemoryMap.clear();
  TMapParser Parser(FMemoryMap);
  for (char C : Bytes)
    Parser.Feed(C);
}

bool TMemoryMap::HasSelectedColumn() const {
  return FMapIndex >= 0 && FMapIndex < ColumnCount();
}

// A linear search; if a name appears twice, the first row wins.
uint16_t TMemoryMap::Lookup(std::string_view Name) const {
  if (!HasSelectedColumn())
    return kAddressNotFound;
  const std::vector<std::string>& Column = FMemoryMap[FMapIndex];
  const auto Found = std::find(Column.begin(), Column.end(), Name);
  const auto Index = std::distance(Column.begin(), Found);
  // Rows past 0xFFFE cannot be addressed with a 16-bit word other than "not found".
  if (Found == Column.end() || Index >= kAddressNotFound)
    return kAddressNotFound;
  // The row index is the address: a name in the third data row gives 2.
  return static_cast<uint16_t>(Index);
}

std::filesystem::path MemoryMapFileName(const std::filesystem::path& AppPath) {
  return AppPath / "Memory Map" / "memorymapFinal.csv";
}

const std::array<TRegisterName, kRegisterNameCount> kRegisterNames = {{
    {"adr_ProductNumber", &TRegisterAddresses::adr_ProductNumber, 6, true},
    {"adr_Bootloader", &TRegisterAddresses::adr_Bootloader, 1, true},
    {"adr_SystemControl0", &TRegisterAddresses::adr_SystemControl0, 2, false},
    {"adr_ConfigSettings0", &TRegisterAddresses::adr_ConfigSettings0, 2, false},
    {"adr_SnapThreshold", &TRegisterAddresses::adr_SnapThreshold, 6, false},
    {"adr_ProxDebounce", &TRegisterAddresses::adr_ProxDebounce, 2, false},
    {"adr_LPATIC", &TRegisterAddresses::adr_LPATIC, 12, false},
    {"adr_SuspectDecrThreshold", &TRegisterAddresses::adr_SuspectDecrThreshold, 1, false},
    {"adr_ActiveModeReportRate", &TRegisterAddresses::adr_ActiveModeReportRate, 17, false},
    {"adr_FilterSettings0", &TRegisterAddresses::adr_FilterSettings0, 9, false},
    {"adr_XYConfig0", &TRegisterAddresses::adr_XYConfig0, 13, false},
    {"adr_HardwareSettings0", &TRegisterAddresses::adr_HardwareSettings0, 7, false},
    {"adr_GestureParameterStart", &TRegisterAddresses::adr_GestureParameterStart, 25, false},
    {"adr_TotalRxs", &TRegisterAddresses::adr_TotalRxs, 34, false},
    {"adr_ActiveChannelStart", &TRegisterAddresses::adr_ActiveChannelStart, 30, false},
    {"adr_SnapEnabledChannelStart", &TRegisterAddresses::adr_SnapEnabledChannelStart, 30, false},
    {"adr_ATIC", &TRegisterAddresses::adr_ATIC, 1, false},
    {"adr_ATICAdjustStart", &TRegisterAddresses::adr_ATICAdjustStart, 150, false},
    {"adr_ATICompensationStart", &TRegisterAddresses::adr_ATICompensationStart, 150, false},
    {"adr_TTAdjustStart", &TRegisterAddresses::adr_TTAdjustStart, 150, false},
    {"adr_LPATICompensationStart", &TRegisterAddresses::adr_LPATICompensationStart, 10, false},
    {"adr_CustomerSettingsVersion", &TRegisterAddresses::adr_CustomerSettingsVersion, 2, false},
    {"adr_MaxTouchLocation", &TRegisterAddresses::adr_MaxTouchLocation, 11 + 5 * 7, false},
    {"adr_ProxStatusStart", &TRegisterAddresses::adr_ProxStatusStart, 30, false},
    {"adr_TouchStatusStart", &TRegisterAddresses::adr_TouchStatusStart, 30, false},
    {"adr_SnapStatusStart", &TRegisterAddresses::adr_SnapStatusStart, 30, false},
    {"adr_CountStart", &TRegisterAddresses::adr_CountStart, 300, false},
    {"adr_ReferenceStart", &TRegisterAddresses::adr_ReferenceStart, 300, false},
    {"adr_DeltaStart", &TRegisterAddresses::adr_DeltaStart, 300, false},
    {"adr_LP_ProxStatus", &TRegisterAddresses::adr_LP_ProxStatus, 2, false},
    {"adr_LPIntegratedCount", &TRegisterAddresses::adr_LPIntegratedCount, 22, false},
    {"adr_LPLTAStart", &TRegisterAddresses::adr_LPLTAStart, 2, false},
}};

TResolveResult ResolveRegisterAddresses(const TMemoryMap& Map, TRegisterAddresses& Addresses) {
  TResolveResult Result = Resolve(Map, Addresses, false);
  // These fixed lengths are set whatever the lookups found.
  Addresses.const_len_XYDadta = 11;
  Addresses.len_XYData = 7;
  Addresses.len_ProxData = 2;
  Addresses.len_TouchData = 2;
  return Result;
}

TResolveResult ResolveIdentificationAddresses(const TMemoryMap& Map, TRegisterAddresses& Addresses) {
  return Resolve(Map, Addresses, true);
}

// An unknown field name gives kAddressNotFound, the same as a field that was not resolved.
uint16_t RegisterAddress(const TRegisterAddresses& Addresses, std::string_view FieldName) {
  const auto Found = std::find_if(kRegisterNames.begin(), kRegisterNames.end(),
                                  [&](const TRegisterName& Name) { return Name.FieldName == FieldName; });
  return Found == kRegisterNames.end() ? kAddressNotFound : Addresses.*Found->Field;
}

// Checks every table entry, identification or not, against the addresses as they stand now.
std::vector<std::string> MissingRegisterNames(const TRegisterAddresses& Addresses) {
  std::vector<std::string> Missing;
  for (const TRegisterName& Name : kRegisterNames)
    if (Addresses.*Name.Field == kAddressNotFound)
      Missing.emplace_back(Name.FieldName);
  return Missing;
}
