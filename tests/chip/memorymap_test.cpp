/*
 * Tests the memory map. TMemoryMap parses semicolon-separated rows into one list per map column
 * and looks names up in the selected column. The register name table lists the address fields, and
 * the resolve functions fill TRegisterAddresses from a map. Maps built in memory check the parsing
 * rules and resolution. The ShippedMemoryMap fixture loads the real file beside the test binary
 * and checks its format and register layout. A name's row index is its address, so the parsing
 * rules decide every resolved address.
 */
#include "chip/MemoryMap.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

using TColumns = std::vector<std::vector<std::string>>;

// Folder of the running binary, read through the Linux /proc/self/exe link.
std::filesystem::path ProgramFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

std::string ReadFile(const std::filesystem::path& FileName) {
  // Binary mode keeps the CR bytes that the format checks need.
  std::ifstream File(FileName, std::ios::binary);
  std::ostringstream Text;
  Text << File.rdbuf();
  return Text.str();
}

// A map file with one row per register byte: every register of the table named in column 1 at
// the row given by Rows, all other rows "-".
std::string MapWithNames(const std::map<std::string, int>& Rows, int RowCount) {
  std::vector<std::string> Cells(RowCount, "-");
  for (const auto& [Name, Row] : Rows)
    Cells[Row] = Name;
  std::string Bytes = "Address;Map\r\n";
  for (int Row = 0; Row < RowCount; ++Row)
    Bytes += std::to_string(Row) + ";" + Cells[Row] + "\r\n";
  return Bytes;
}

struct TLoadCase {
  const char* Title;
  std::string Bytes;
  TColumns Expected;
};

// Lets gtest print a case by its title instead of its raw bytes.
void PrintTo(const TLoadCase& Case, std::ostream* Out) { *Out << Case.Title; }

class MemoryMapLoad : public testing::TestWithParam<TLoadCase> {};

TEST_P(MemoryMapLoad, FillsTheColumnListsByTheFileRules) {
  TMemoryMap Map;
  Map.LoadMemoryMapFromBytes(GetParam().Bytes);
  EXPECT_EQ(Map.Columns(), GetParam().Expected);
  EXPECT_EQ(Map.MapIndex(), 0);
}

// The cases show these rules. The header's separator count fixes the column count, only CR ends a
// row, and LF is dropped wherever it appears. Cells are kept as written, and each row's first cell
// is the address and is not stored. A row's last cell always goes to the last list, and a final
// row without CR loses its last cell.
INSTANTIATE_TEST_SUITE_P(
    Rules, MemoryMapLoad,
    testing::Values(
        TLoadCase{"TwoSeparatorsTwoColumns", "Addr;v1;v2\r\n0;A;B\r\n1;C;D\r\n", {{"A", "C"}, {"B", "D"}}},
        TLoadCase{"ThreeSeparatorsThreeColumns", "h;a;b;c\r\n0;A;B;C\r\n", {{"A"}, {"B"}, {"C"}}},
        // The short middle row gives its last cell to the last list; the middle list gets
        // nothing, so S sits at row 1 of list 1 although it is in data row 2.
        TLoadCase{"ShortRowShiftsMiddleColumn", "h;a;b;c\r0;X;Y;Z\r1;P;Q\r2;R;S;T\r",
                  {{"X", "P", "R"}, {"Y", "S"}, {"Z", "Q", "T"}}},
        TLoadCase{"TrailingSeparatorAddsEmptyEntry", "h;a;b\r0;A;B;\r1;C;D\r", {{"A", "C"}, {"B", "", "D"}}},
        TLoadCase{"LineFeedsOnlyGiveNoColumn", "h;a;b\n0;A;B\n1;C;D\n", {}},
        TLoadCase{"LineFeedsIgnoredInsideCells", "h;a\r0;A\nB\r\n", {{"AB"}}},
        TLoadCase{"CellsKeptAsTheyAre", "h;a\r0; \"A\" \r", {{" \"A\" "}}},
        TLoadCase{"LastRowWithoutRowEndLosesItsLastCell", "h;a;b\r0;A;B\r1;C;D", {{"A", "C"}, {"B"}}},
        TLoadCase{"HeaderWithoutSeparatorGivesNoColumn", "h\r0;A\r", {}},
        // A row with more cells than the map has columns: the surplus middle cell is dropped,
        // the last cell still goes to the last list.
        TLoadCase{"SurplusCellsDropped", "h;a\r0;A;B;C\r", {{"A", "C"}}},
        TLoadCase{"EmptyFile", "", {}}),
    [](const testing::TestParamInfo<TLoadCase>& Info) { return Info.param.Title; });

TEST(MemoryMap, AddressIsTheRowOfTheFirstMatchInTheSelectedColumn) {
  // Rows 12 and 14 both hold B in column 0 and C in column 1; Lookup returns the first match, 12.
  std::string Bytes = "Addr;v1;v2\r\n";
  for (int Row = 0; Row < 14; ++Row)
    Bytes += std::to_string(Row) + ";" + (Row == 12 ? "B" : "x") + ";" + (Row == 12 ? "C" : "y") + "\r\n";
  Bytes += "14;B;C\r\n";
  TMemoryMap Map;
  Map.LoadMemoryMapFromBytes(Bytes);
  EXPECT_EQ(Map.Lookup("B"), 12);
  EXPECT_EQ(Map.Lookup("C"), kAddressNotFound);
  // Matching is case-sensitive.
  EXPECT_EQ(Map.Lookup("b"), kAddressNotFound);
  EXPECT_EQ(Map.Lookup("x"), 0);
  Map.SetMapIndex(1);
  EXPECT_EQ(Map.Lookup("C"), 12);
  EXPECT_EQ(Map.Lookup("B"), kAddressNotFound);
  // Index 2 is past the two columns, so nothing is selected and every lookup fails.
  Map.SetMapIndex(2);
  EXPECT_FALSE(Map.HasSelectedColumn());
  EXPECT_EQ(Map.Lookup("C"), kAddressNotFound);
}

TEST(MemoryMap, LoadingSelectsTheFirstColumnAgain) {
  TMemoryMap Map;
  Map.LoadMemoryMapFromBytes("h;a;b\r0;A;B\r");
  Map.SetMapIndex(1);
  // Reloading resets the selection, so B is found in column 0 at row 0.
  Map.LoadMemoryMapFromBytes("h;a;b\r0;B;A\r");
  EXPECT_EQ(Map.MapIndex(), 0);
  EXPECT_EQ(Map.Lookup("B"), 0);
}

TEST(MemoryMap, MissingFileIsReportedAndLeavesNoColumn) {
  TMemoryMap Map;
  Map.LoadMemoryMapFromBytes("h;a\r0;A\r");
  const auto FileName = std::filesystem::temp_directory_path() / "ktp-no-such-folder" / "memorymapFinal.csv";
  // A failed load also drops the previously loaded column, and the error text names the path.
  EXPECT_EQ(Map.LoadMemoryMap(FileName), TMemoryMap::TLoadStatus::FileMissing);
  EXPECT_NE(Map.LoadErrorText().find(FileName.string()), std::string::npos);
  EXPECT_EQ(Map.ColumnCount(), 0);
  EXPECT_EQ(Map.Lookup("A"), kAddressNotFound);
}

TEST(MemoryMap, FolderInPlaceOfTheFileIsUnreadable) {
  TMemoryMap Map;
  // A folder path gives FileUnreadable rather than FileMissing.
  EXPECT_EQ(Map.LoadMemoryMap(std::filesystem::temp_directory_path()), TMemoryMap::TLoadStatus::FileUnreadable);
  EXPECT_FALSE(Map.LoadErrorText().empty());
  EXPECT_FALSE(Map.HasSelectedColumn());
}

TEST(MemoryMap, LoadsFromAFile) {
  // The process id in the name keeps parallel runs from sharing the file.
  const auto FileName = std::filesystem::temp_directory_path() / ("ktp-memorymap-test-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(FileName, std::ios::binary) << "h;a;b\r\n0;A;B\r\n1;C;D\r\n";
  TMemoryMap Map;
  EXPECT_EQ(Map.LoadMemoryMap(FileName), TMemoryMap::TLoadStatus::Ok);
  EXPECT_TRUE(Map.LoadErrorText().empty());
  EXPECT_EQ(Map.Columns(), (TColumns{{"A", "C"}, {"B", "D"}}));
  std::filesystem::remove(FileName);
}

TEST(MemoryMap, FileNameLiesBesideTheProgram) {
  // Joins the fixed subfolder and file name under the given folder.
  EXPECT_EQ(MemoryMapFileName("/opt/ktp/"), std::filesystem::path("/opt/ktp/Memory Map/memorymapFinal.csv"));
}

TEST(RegisterNames, CoverEveryAddressFieldOnce) {
  std::set<std::string_view> Names;
  for (size_t k = 0; k < kRegisterNames.size(); ++k) {
    Names.insert(kRegisterNames[k].FieldName);
    // Each field name has the adr_ prefix and a block of at least one byte.
    EXPECT_EQ(kRegisterNames[k].FieldName.substr(0, 4), "adr_");
    EXPECT_GT(kRegisterNames[k].BlockSize, 0);
    // Pairwise check that no two entries point at the same member.
    for (size_t Other = k + 1; Other < kRegisterNames.size(); ++Other)
      EXPECT_NE(kRegisterNames[k].Field, kRegisterNames[Other].Field) << kRegisterNames[k].FieldName;
  }
  EXPECT_EQ(Names.size(), kRegisterNames.size());
  // The address fields and the four stream-size words, nothing else.
  EXPECT_EQ(sizeof(TRegisterAddresses), (kRegisterNames.size() + 4) * sizeof(uint16_t));
}

TEST(RegisterNames, LookedUpWithoutThePrefix) {
  const TRegisterName& First = kRegisterNames.front();
  EXPECT_EQ(First.FieldName, "adr_ProductNumber");
  // MapName drops the adr_ prefix, so map files hold the bare register name.
  EXPECT_EQ(First.MapName(), "ProductNumber");
}

TEST(RegisterNames, AddressByFieldName) {
  TRegisterAddresses Addresses;
  Addresses.adr_LPATIC = 0x048C;
  // Only full field names from the table resolve; the stream-size words are not addresses.
  EXPECT_EQ(RegisterAddress(Addresses, "adr_LPATIC"), 0x048C);
  EXPECT_EQ(RegisterAddress(Addresses, "adr_ATIC"), kAddressNotFound);
  EXPECT_EQ(RegisterAddress(Addresses, "LPATIC"), kAddressNotFound);
  EXPECT_EQ(RegisterAddress(Addresses, "len_XYData"), kAddressNotFound);
}

std::map<std::string, int> EveryNameAtItsOwnRow() {
  std::map<std::string, int> Rows;
  // Names land at rows 8, 13, 18 and so on, five apart; 200 rows hold them only while the table
  // has at most 39 entries.
  int Row = 3;
  for (const TRegisterName& Name : kRegisterNames)
    Rows[std::string(Name.MapName())] = Row += 5;
  return Rows;
}

TEST(ResolveRegisterAddresses, StoresTheRowOfEveryNameAndTheStreamSizes) {
  const auto Rows = EveryNameAtItsOwnRow();
  TMemoryMap Map;
  Map.LoadMemoryMapFromBytes(MapWithNames(Rows, 200));
  TRegisterAddresses Addresses;
  const TResolveResult Result = ResolveRegisterAddresses(Map, Addresses);
  EXPECT_TRUE(Result.Ok());
  for (const TRegisterName& Name : kRegisterNames)
    EXPECT_EQ(Addresses.*Name.Field, Rows.at(std::string(Name.MapName()))) << Name.FieldName;
  EXPECT_EQ(Addresses.adr_SystemControl0, Rows.at("SystemControl0"));
  // The stream sizes are fixed values, not looked up in the map.
  EXPECT_EQ(Addresses.const_len_XYDadta, 11);
  EXPECT_EQ(Addresses.len_XYData, 7);
  EXPECT_EQ(Addresses.len_ProxData, 2);
  EXPECT_EQ(Addresses.len_TouchData, 2);
  EXPECT_TRUE(MissingRegisterNames(Addresses).empty());
}

TEST(ResolveRegisterAddresses, NamesTheMissingRegistersInTableOrder) {
  auto Rows = EveryNameAtItsOwnRow();
  Rows.erase("LPLTAStart");
  Rows.erase("ConfigSettings0");
  // The lowercase c does not match, so ConfigSettings0 still counts as missing.
  Rows["configSettings0"] = 199;
  TMemoryMap Map;
  Map.LoadMemoryMapFromBytes(MapWithNames(Rows, 200));
  TRegisterAddresses Addresses;
  const TResolveResult Result = ResolveRegisterAddresses(Map, Addresses);
  // Missing names are listed in table order, not in the order they were removed.
  const std::vector<std::string> Expected = {"adr_ConfigSettings0", "adr_LPLTAStart"};
  EXPECT_FALSE(Result.Ok());
  EXPECT_FALSE(Result.NoMapColumn);
  EXPECT_EQ(Result.Missing, Expected);
  EXPECT_EQ(MissingRegisterNames(Addresses), Expected);
  EXPECT_EQ(Addresses.adr_ConfigSettings0, kAddressNotFound);
  EXPECT_EQ(Addresses.adr_LPLTAStart, kAddressNotFound);
}

TEST(ResolveRegisterAddresses, WithoutMapColumnEveryNameIsMissing) {
  TMemoryMap Map;
  // LF-only rows give no column at all.
  Map.LoadMemoryMapFromBytes("Addr;v1\n0;ProductNumber\n1;Bootloader\n");
  TRegisterAddresses Addresses;
  Addresses.adr_SystemControl0 = 0x0480;
  const TResolveResult Result = ResolveRegisterAddresses(Map, Addresses);
  EXPECT_TRUE(Result.NoMapColumn);
  EXPECT_FALSE(Result.Ok());
  EXPECT_EQ(Result.Missing.size(), kRegisterNames.size());
  // A name that cannot be resolved is overwritten with kAddressNotFound, even if it held a value.
  EXPECT_EQ(Addresses.adr_SystemControl0, kAddressNotFound);
}

TEST(ResolveIdentificationAddresses, ResolvesOnlyTheIdentificationRegisters) {
  const auto Rows = EveryNameAtItsOwnRow();
  TMemoryMap Map;
  Map.LoadMemoryMapFromBytes(MapWithNames(Rows, 200));
  TRegisterAddresses Addresses;
  const TResolveResult Result = ResolveIdentificationAddresses(Map, Addresses);
  EXPECT_TRUE(Result.Ok());
  EXPECT_EQ(Addresses.adr_ProductNumber, Rows.at("ProductNumber"));
  EXPECT_EQ(Addresses.adr_Bootloader, Rows.at("Bootloader"));
  EXPECT_EQ(Addresses.adr_SystemControl0, kAddressNotFound);
  // The stream sizes stay zero, since only the two identification names are resolved.
  EXPECT_EQ(Addresses.len_XYData, 0);
  EXPECT_EQ(MissingRegisterNames(Addresses).size(), kRegisterNames.size() - 2);
}

TEST(ResolveIdentificationAddresses, ReportsAMissingBootloaderName) {
  TMemoryMap Map;
  // BootLoader differs in case from Bootloader, so only ProductNumber resolves, at row 0.
  Map.LoadMemoryMapFromBytes(MapWithNames({{"ProductNumber", 0}, {"BootLoader", 6}}, 8));
  TRegisterAddresses Addresses;
  const TResolveResult Result = ResolveIdentificationAddresses(Map, Addresses);
  EXPECT_EQ(Result.Missing, std::vector<std::string>{"adr_Bootloader"});
  EXPECT_EQ(Addresses.adr_ProductNumber, 0);
}

// The map shipped beside the program.

constexpr int kImageSize = 676;
// Size of the non-volatile block inside the image.
constexpr int kNonVolatileSize = 506;
// Image bytes from its start that a settings file carries.
constexpr int kSettingsFileBytes = 671;
// 0x1FA + 1 = 507 bytes, one more than the non-volatile block.
constexpr int kFlashSettingsBytes = 0xBFFA - 0xBE00 + 1;
// Every named block must end at or below this address.
constexpr int kFirstSpecialRegister = 0xEE00;

class ShippedMemoryMap : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(Map.LoadMemoryMap(MemoryMapFileName(ProgramFolder())), TMemoryMap::TLoadStatus::Ok)
        << Map.LoadErrorText();
    // SetUp fails the test if the file does not load; the resolve result is kept for the tests to
    // check.
    Result = ResolveRegisterAddresses(Map, A);
  }

  // Byte offset into the image, which starts at SystemControl0; negative for addresses before it.
  int Offset(uint16_t Address) const { return Address - A.adr_SystemControl0; }

  TMemoryMap Map;
  TRegisterAddresses A;
  TResolveResult Result;
};

TEST_F(ShippedMemoryMap, HasTwoColumnsOfOneEntryPerRow) {
  const std::string Bytes = ReadFile(MemoryMapFileName(ProgramFolder()));
  ASSERT_EQ(Map.ColumnCount(), 2);
  EXPECT_EQ(Map.Columns()[0].size(), Map.Columns()[1].size());
  // Every row ends with CR LF, has two separators and none at its end, and starts with its
  // address (rows after the header count from 0).
  std::istringstream Rows(Bytes);
  std::string Row;
  // Starts at -1 for the header line, so the first data row must begin with 0x0000.
  int Address = -1;
  while (std::getline(Rows, Row, '\n')) {
    ASSERT_FALSE(Row.empty());
    EXPECT_EQ(Row.back(), '\r') << Row;
    EXPECT_EQ(std::count(Row.begin(), Row.end(), ';'), 2) << Row;
    // The byte just before the CR must not be a separator.
    EXPECT_NE(Row[Row.size() - 2], ';') << Row;
    if (Address >= 0) {
      char Expected[8];
      std::snprintf(Expected, sizeof Expected, "0x%04X;", Address);
      EXPECT_EQ(Row.substr(0, 7), Expected);
    }
    ++Address;
  }
  // The number of lines after the header equals the entries per column, so each line became one
  // map row.
  EXPECT_EQ(Address, static_cast<int>(Map.Columns()[0].size()));
}

TEST_F(ShippedMemoryMap, ResolvesEveryNameInTheFirstColumn) {
  EXPECT_TRUE(Result.Ok());
  EXPECT_EQ(Result.Missing, std::vector<std::string>{});
}

TEST_F(ShippedMemoryMap, SecondColumnIsAnotherMapVersion) {
  Map.SetMapIndex(1);
  TRegisterAddresses Other;
  ASSERT_TRUE(ResolveRegisterAddresses(Map, Other).Ok());
  std::vector<std::string_view> Moved;
  for (const TRegisterName& Name : kRegisterNames)
    if (Other.*Name.Field != A.*Name.Field)
      Moved.push_back(Name.FieldName);
  // Only the bootloader address differs between the two columns, and it lies one row later.
  EXPECT_EQ(Moved, std::vector<std::string_view>{"adr_Bootloader"});
  EXPECT_EQ(Other.adr_Bootloader, A.adr_Bootloader + 1);
}

TEST_F(ShippedMemoryMap, BlocksDoNotOverlapAndStayBelowTheSpecialRegisters) {
  std::vector<std::pair<int, const TRegisterName*>> Blocks;
  for (const TRegisterName& Name : kRegisterNames)
    Blocks.emplace_back(A.*Name.Field, &Name);
  // Sorted by address, each block must end at or before the start of the next one.
  std::sort(Blocks.begin(), Blocks.end());
  for (size_t k = 1; k < Blocks.size(); ++k)
    EXPECT_LE(Blocks[k - 1].first + Blocks[k - 1].second->BlockSize, Blocks[k].first)
        << Blocks[k - 1].second->FieldName << " runs into " << Blocks[k].second->FieldName;
  EXPECT_LE(Blocks.back().first + Blocks.back().second->BlockSize, kFirstSpecialRegister);
  // The 676-byte image from SystemControl0 must fit within the map's rows.
  EXPECT_LE(A.adr_SystemControl0 + kImageSize, static_cast<int>(Map.Columns()[0].size()));
}

TEST_F(ShippedMemoryMap, SettingsGroupsLieInTheImageAndTheOtherBlocksOutside) {
  const std::set<std::string_view> OutsideImage = {
      "adr_ProductNumber", "adr_Bootloader", "adr_MaxTouchLocation", "adr_ProxStatusStart",
      "adr_TouchStatusStart", "adr_SnapStatusStart", "adr_CountStart", "adr_ReferenceStart",
      "adr_DeltaStart", "adr_LP_ProxStatus", "adr_LPIntegratedCount", "adr_LPLTAStart"};
  for (const TRegisterName& Name : kRegisterNames) {
    const int Start = Offset(A.*Name.Field);
    const int End = Start + Name.BlockSize;
    // Inside means the whole block lies within offsets 0 to 675; Clear means it lies wholly before
    // or after them. A block straddling an edge fails either way.
    const bool Inside = Start >= 0 && End <= kImageSize;
    const bool Clear = End <= 0 || Start >= kImageSize;
    EXPECT_TRUE(OutsideImage.count(Name.FieldName) ? Clear : Inside) << Name.FieldName;
  }
}

TEST_F(ShippedMemoryMap, NonVolatileBlockIsInsideTheImageAndTheSettingsFile) {
  const int Start = Offset(A.adr_ATICAdjustStart);
  // The block lies after the snap-enabled channels.
  EXPECT_GT(Start, Offset(A.adr_SnapEnabledChannelStart));
  // The whole block travels in a settings file, and the firmware's settings range (one byte
  // more than the block) is taken from the image read from the chip.
  EXPECT_LE(Start + kNonVolatileSize, kSettingsFileBytes);
  EXPECT_LE(Start + kFlashSettingsBytes, kImageSize);
  const auto InBlock = [&](uint16_t Address, int Size) {
    // The whole range from Address to Address + Size must lie in the 506-byte block.
    return Address >= A.adr_ATICAdjustStart && Address + Size <= A.adr_ATICAdjustStart + kNonVolatileSize;
  };
  EXPECT_TRUE(InBlock(A.adr_ATICompensationStart, 150));
  EXPECT_TRUE(InBlock(A.adr_TTAdjustStart, 150));
  EXPECT_TRUE(InBlock(A.adr_LPATICompensationStart, 10));
  EXPECT_TRUE(InBlock(A.adr_CustomerSettingsVersion, 2));
  EXPECT_FALSE(InBlock(A.adr_SystemControl0, 2));
  EXPECT_FALSE(InBlock(A.adr_ConfigSettings0, 2));
  EXPECT_FALSE(InBlock(A.adr_ATIC, 1));
}

TEST_F(ShippedMemoryMap, ImageStartsWithTheSystemControlBytes) {
  EXPECT_EQ(Offset(A.adr_SystemControl0), 0);
  EXPECT_EQ(Offset(A.adr_ConfigSettings0), 2);
  // The second byte of SystemControl0 has its own row, named with +1.
  EXPECT_EQ(Map.Columns()[0][A.adr_SystemControl0 + 1], "SystemControl0+1");
}

}  // namespace
