#pragma once
// The memory-map file that names the controller's registers, and the named register addresses
// the session resolves from it.
//
// The file ("Memory Map/memorymapFinal.csv" beside the program) is a ";"-separated table read
// byte by byte: a carriage return ends a row, line feeds are ignored everywhere, the number of
// ";" in the header row is the number of map columns, and every later row is one register byte,
// from address 0 upwards. The address of a name is the index of the first row whose cell in the
// selected column equals the name exactly. The names in the file are the field names below
// without their "adr_" prefix ("SystemControl0" gives adr_SystemControl0).

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What a lookup gives for a name the selected column does not hold. No transfer may use it.
constexpr uint16_t kAddressNotFound = 0xFFFF;

class TMemoryMap {
public:
  enum class TLoadStatus { Ok, FileMissing, FileUnreadable };

  // Reads the file and parses it (LoadMemoryMapFromBytes). A missing or unreadable file leaves
  // no map column and gives the reason in LoadErrorText.
  TLoadStatus LoadMemoryMap(const std::filesystem::path& FileName);
  // Parses the file's bytes; selects map column 0.
  void LoadMemoryMapFromBytes(std::string_view Bytes);
  // Empty after a successful load; otherwise the message for the error box.
  const std::string& LoadErrorText() const { return FLoadErrorText; }

  // One list per map column, each holding that column's cells in file order.
  const std::vector<std::vector<std::string>>& Columns() const { return FMemoryMap; }
  int ColumnCount() const { return static_cast<int>(FMemoryMap.size()); }
  // False when the file had no complete header row (for example a file without carriage
  // returns) or the selected column does not exist: nothing may then be resolved or used.
  bool HasSelectedColumn() const;

  int MapIndex() const { return FMapIndex; }
  void SetMapIndex(int Index) { FMapIndex = Index; }

  // Address of Name in the selected column, or kAddressNotFound. Case-sensitive, exact match.
  uint16_t Lookup(std::string_view Name) const;

private:
  std::vector<std::vector<std::string>> FMemoryMap;
  int FMapIndex = 0;
  std::string FLoadErrorText;
};

// AppPath (with trailing separator) followed by the map's place beside the program.
std::filesystem::path MemoryMapFileName(const std::filesystem::path& AppPath);

// The named register addresses. Every field starts as kAddressNotFound.
struct TRegisterAddresses {
  uint16_t adr_ProductNumber = kAddressNotFound;        // identification block, 6 bytes
  uint16_t adr_Bootloader = kAddressNotFound;           // bootloader status byte
  uint16_t adr_SystemControl0 = kAddressNotFound;       // base of the 676-byte settings image
  uint16_t adr_ConfigSettings0 = kAddressNotFound;
  uint16_t adr_SnapThreshold = kAddressNotFound;
  uint16_t adr_ProxDebounce = kAddressNotFound;
  uint16_t adr_LPATIC = kAddressNotFound;
  uint16_t adr_SuspectDecrThreshold = kAddressNotFound;
  uint16_t adr_ActiveModeReportRate = kAddressNotFound;
  uint16_t adr_FilterSettings0 = kAddressNotFound;
  uint16_t adr_XYConfig0 = kAddressNotFound;
  uint16_t adr_HardwareSettings0 = kAddressNotFound;
  uint16_t adr_GestureParameterStart = kAddressNotFound;
  uint16_t adr_TotalRxs = kAddressNotFound;
  uint16_t adr_ActiveChannelStart = kAddressNotFound;
  uint16_t adr_SnapEnabledChannelStart = kAddressNotFound;
  uint16_t adr_ATIC = kAddressNotFound;
  uint16_t adr_ATICAdjustStart = kAddressNotFound;      // start of the 506-byte non-volatile block
  uint16_t adr_ATICompensationStart = kAddressNotFound;
  uint16_t adr_TTAdjustStart = kAddressNotFound;
  uint16_t adr_LPATICompensationStart = kAddressNotFound;
  uint16_t adr_CustomerSettingsVersion = kAddressNotFound;
  uint16_t adr_MaxTouchLocation = kAddressNotFound;     // streamed XY block
  uint16_t adr_ProxStatusStart = kAddressNotFound;
  uint16_t adr_TouchStatusStart = kAddressNotFound;
  uint16_t adr_SnapStatusStart = kAddressNotFound;
  uint16_t adr_CountStart = kAddressNotFound;
  uint16_t adr_ReferenceStart = kAddressNotFound;
  uint16_t adr_DeltaStart = kAddressNotFound;
  uint16_t adr_LP_ProxStatus = kAddressNotFound;        // the byte after it is streamed
  uint16_t adr_LPIntegratedCount = kAddressNotFound;
  uint16_t adr_LPLTAStart = kAddressNotFound;

  // Stream block sizes, set by ResolveRegisterAddresses.
  uint16_t const_len_XYDadta = 0;
  uint16_t len_XYData = 0;
  uint16_t len_ProxData = 0;
  uint16_t len_TouchData = 0;
};

struct TRegisterName {
  std::string_view FieldName;  // "adr_SystemControl0"
  uint16_t TRegisterAddresses::*Field;
  uint16_t BlockSize;          // bytes of the register's own block (the XY block with 5 touches)
  bool Identification;         // resolved at program start already

  // The name in the memory-map file: the field name without "adr_".
  std::string_view MapName() const { return FieldName.substr(4); }
};

constexpr int kRegisterNameCount = 32;
// Every named register, in the order of TRegisterAddresses.
extern const std::array<TRegisterName, kRegisterNameCount> kRegisterNames;

struct TResolveResult {
  bool NoMapColumn = false;            // the map has no usable column: nothing was resolved
  std::vector<std::string> Missing;    // field names that resolved to kAddressNotFound, in order
  bool Ok() const { return !NoMapColumn && Missing.empty(); }
};

// Looks up every name in the selected column and sets the stream block sizes.
TResolveResult ResolveRegisterAddresses(const TMemoryMap& Map, TRegisterAddresses& Addresses);
// Looks up adr_ProductNumber and adr_Bootloader only; the other fields are left as they are.
TResolveResult ResolveIdentificationAddresses(const TMemoryMap& Map, TRegisterAddresses& Addresses);
// The address held in the field named FieldName ("adr_LPATIC"); kAddressNotFound for a name
// that is not a named register.
uint16_t RegisterAddress(const TRegisterAddresses& Addresses, std::string_view FieldName);
// Field names of every named register whose address is kAddressNotFound, in table order.
std::vector<std::string> MissingRegisterNames(const TRegisterAddresses& Addresses);
