// The firmware images shipped beside the program: Intel HEX files that the flash programmer is
// given and that the settings export uses as templates.

#include "chip/MemoryMap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace {

// The settings block runs from kSettingsStart through kSettingsEnd inclusive, so it spans 0xBFFA -
// 0xBE00 + 1 = 507 bytes, and every image must hold a data byte at each of them.
constexpr uint32_t kSettingsStart = 0xBE00;
constexpr uint32_t kSettingsEnd = 0xBFFA;  // inclusive
constexpr uint32_t kAddressByte = 0xBFFF;
// The six bytes from here must equal the image's Product and Project as big-endian 16-bit values,
// then Major and Minor as one byte each.
constexpr uint32_t kApplicationHeader = 0x0800;

// One expected image file; its numbers give both its file name and the identification bytes it
// must hold at kApplicationHeader.
struct TFirmwareImage {
  const char* Prefix;
  int Product, Project, Major, Minor;
  const char* Suffix;

  // Joins the parts with underscores: Prefix "P_", 58, 17, 0, 2 and Suffix "_FL.hex" give
  // "P_58_17_0_2_FL.hex".
  std::string FileName() const {
    return Prefix + std::to_string(Product) + "_" + std::to_string(Project) + "_" + std::to_string(Major) +
           "_" + std::to_string(Minor) + Suffix;
  }
  // Only names ending in "_FL.hex" count, and OnlyFlashImagesHoldTheBootloaderArea expects just
  // these to hold address 0x0000.
  bool IsFlashImage() const { return std::string(Suffix).ends_with("_FL.hex"); }
};

// Every entry is one instance of the parameterized tests, and the firmware folder must hold
// exactly these twelve file names.
const TFirmwareImage kImages[] = {
    {"KTP810_R200_Trackpad_", 40, 15, 2, 2, "_BL.hex"},
    {"KTP820_R200_Trackpad_", 52, 15, 2, 2, "_BL.hex"},
    {"KTP830_R200_Trackpad_", 58, 15, 2, 2, "_BL.hex"},
    {"KTP810_R200_Trackpad_", 40, 15, 2, 2, "_FL.hex"},
    {"KTP820_R200_Trackpad_", 52, 15, 2, 2, "_FL.hex"},
    {"KTP830_R200_Trackpad_", 58, 15, 2, 2, "_FL.hex"},
    {"KTP810_", 40, 15, 1, 0, "_MX62 Defaults_BL.hex"},
    {"KTP830_", 58, 15, 1, 0, "_MX41 Defaults_BL.hex"},
    {"KTP830_R200_", 58, 17, 0, 2, "_Vandor_FL.hex"},
    {"KTP830_R200_", 58, 17, 0, 2, "_Vandor_BL.hex"},
    {"KTP830_R200_", 58, 18, 0, 1, "_Quell TP_FL.hex"},
    {"KTP830_R200_", 58, 18, 0, 1, "_Quell TP_BL.hex"},
};

// Lets gtest name a failing parameter by its file name instead of dumping the struct's bytes.
void PrintTo(const TFirmwareImage& Image, std::ostream* Out) { *Out << Image.FileName(); }

struct THexRecord {
  uint8_t Type = 0;
  uint32_t Address = 0;  // with the upper half of the last extended linear address record
  std::vector<uint8_t> Data;
  // Last address covered, inclusive: a one-byte record at 0xBFFF ends at 0xBFFF.
  uint32_t End() const { return Address + static_cast<uint32_t>(Data.size()) - 1; }
};

struct THexImage {
  std::vector<THexRecord> Records;
  // Records keeps every parsed record in file order, end-of-file and extended-address records
  // included; Bytes holds only data-record bytes, so inserting an address twice is detected.
  std::map<uint32_t, uint8_t> Bytes;  // data bytes by flash address
};

// Returns nullopt when fewer than two characters remain or either is not a hex digit, so stoi is
// only given two valid digits.
std::optional<uint8_t> HexByte(const std::string& Line, size_t Position) {
  if (Position + 2 > Line.size() || !std::isxdigit(static_cast<unsigned char>(Line[Position])) ||
      !std::isxdigit(static_cast<unsigned char>(Line[Position + 1])))
    return std::nullopt;
  return static_cast<uint8_t>(std::stoi(Line.substr(Position, 2), nullptr, 16));
}

// Parses one ":LLAAAATT<data>CC" line; the text of the first fault found, or empty.
std::string ParseRecord(const std::string& Line, uint32_t Upper, THexRecord& Record) {
  // A record is a colon plus two digits per byte, so its length is odd; 11 characters is the colon
  // plus the five fixed bytes of a record with no data.
  if (Line.empty() || Line[0] != ':' || Line.size() < 11 || Line.size() % 2 == 0)
    return "not a record: " + Line;
  std::vector<uint8_t> Bytes;
  for (size_t Position = 1; Position < Line.size(); Position += 2) {
    const auto Byte = HexByte(Line, Position);
    if (!Byte)
      return "not hexadecimal: " + Line;
    Bytes.push_back(*Byte);
  }
  // The length field counts data bytes only, so the total is that plus length, two address, type
  // and checksum bytes: ":01BFFF0074CD" has 6 bytes and length 1.
  if (Bytes[0] + 5u != Bytes.size())
    return "length field does not match: " + Line;
  // The sum wraps modulo 256 and is zero for a valid record: 01+BF+FF+00+74+CD = 0x300, which
  // wraps to 0.
  uint8_t Sum = 0;
  for (uint8_t Byte : Bytes)
    Sum += Byte;
  if (Sum != 0)
    return "wrong checksum: " + Line;
  // The 16-bit offset of the record is combined with the upper half from the latest type 04
  // record.
  Record.Address = Upper << 16 | Bytes[1] << 8 | Bytes[2];
  Record.Type = Bytes[3];
  // Data is everything between the type byte and the trailing checksum.
  Record.Data.assign(Bytes.begin() + 4, Bytes.end() - 1);
  return "";
}

// Reads the whole file; reports every fault as a test failure.
THexImage ReadHexImage(const std::filesystem::path& FileName) {
  THexImage Image;
  // Binary mode keeps the CR before each LF, so getline leaves it at the line's end for the check
  // below.
  std::ifstream File(FileName, std::ios::binary);
  EXPECT_TRUE(File.is_open()) << FileName;
  std::string Line;
  // Records before any type 04 record fall in the first 64 KiB.
  uint32_t Upper = 0;
  bool Ended = false;
  while (std::getline(File, Line)) {
    EXPECT_TRUE(!Line.empty() && Line.back() == '\r') << "line not ended by CR LF: " << Line;
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    EXPECT_FALSE(Ended) << "record after the end-of-file record: " << Line;
    THexRecord Record;
    const std::string Fault = ParseRecord(Line, Upper, Record);
    EXPECT_EQ(Fault, "");
    // A faulty record is reported and skipped: it changes neither Upper, Ended nor Bytes.
    if (!Fault.empty())
      continue;
    // Only a type 04 record with exactly two data bytes changes the upper half used for the
    // records that follow.
    if (Record.Type == 0x04 && Record.Data.size() == 2)
      Upper = Record.Data[0] << 8 | Record.Data[1];
    // Reassigned for each parsed record, so at the end it is true only when the last good record
    // is type 01.
    Ended = Record.Type == 0x01;
    // A false second from emplace means an earlier record already filled that address; the first
    // value is kept.
    if (Record.Type == 0x00) {
      for (size_t k = 0; k < Record.Data.size(); ++k)
        EXPECT_TRUE(Image.Bytes.emplace(Record.Address + k, Record.Data[k]).second)
            << "flash byte written twice at " << Record.Address + k;
    }
    Image.Records.push_back(std::move(Record));
  }
  EXPECT_TRUE(Ended) << "no end-of-file record";
  return Image;
}

std::filesystem::path FirmwareFolder() {
  // Found through /proc/self/exe, so the folder is the one beside the test binary, not the working
  // directory.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "KTP8XX Firmware";
}

class ShippedFirmwareImage : public testing::TestWithParam<TFirmwareImage> {
protected:
  void SetUp() override {
    const auto FileName = FirmwareFolder() / GetParam().FileName();
    ASSERT_TRUE(std::filesystem::exists(FileName)) << FileName;
    Image = ReadHexImage(FileName);
  }
  THexImage Image;
};

TEST_P(ShippedFirmwareImage, IdentifiesTheFirmwareOfItsName) {
  const TFirmwareImage& Expected = GetParam();
  const std::vector<uint8_t> Identification = {
      static_cast<uint8_t>(Expected.Product >> 8), static_cast<uint8_t>(Expected.Product),
      static_cast<uint8_t>(Expected.Project >> 8), static_cast<uint8_t>(Expected.Project),
      static_cast<uint8_t>(Expected.Major),        static_cast<uint8_t>(Expected.Minor)};
  std::vector<uint8_t> Header;
  for (uint32_t Address = kApplicationHeader; Address < kApplicationHeader + 6; ++Address)
    Header.push_back(Image.Bytes.count(Address) ? Image.Bytes.at(Address) : 0xFF);
  EXPECT_EQ(Header, Identification);
}

TEST_P(ShippedFirmwareImage, OnlyFlashImagesHoldTheBootloaderArea) {
  // Also every image must hold more than 0x3000 data bytes.
  EXPECT_EQ(Image.Bytes.count(0x0000) == 1, GetParam().IsFlashImage());
  EXPECT_GT(Image.Bytes.size(), 0x3000u);
}

TEST_P(ShippedFirmwareImage, SettingsRangeIsCoveredByRecordsStartingInIt) {
  for (uint32_t Address = kSettingsStart; Address <= kSettingsEnd; ++Address)
    EXPECT_EQ(Image.Bytes.count(Address), 1u) << "no settings byte at " << Address;
  // No data record starting below the settings may reach into them, so the settings begin with
  // records that start inside the range.
  for (const THexRecord& Record : Image.Records) {
    if (Record.Type == 0x00 && Record.Address < kSettingsStart) {
      EXPECT_LT(Record.End(), kSettingsStart) << "record at " << Record.Address << " runs into the settings";
    }
  }
}

TEST_P(ShippedFirmwareImage, AddressByteIsAOneByteRecordHolding0x74) {
  int Covering = 0;
  for (const THexRecord& Record : Image.Records)
    if (Record.Type == 0x00 && Record.Address <= kAddressByte && Record.End() >= kAddressByte) {
      ++Covering;
      EXPECT_EQ(Record.Address, kAddressByte);
      EXPECT_EQ(Record.Data, std::vector<uint8_t>{0x74});
    }
  EXPECT_EQ(Covering, 1);
}

TEST_P(ShippedFirmwareImage, DefaultSettingsFollowTheMemoryMap) {
  TMemoryMap Map;
  ASSERT_EQ(Map.LoadMemoryMap(MemoryMapFileName(FirmwareFolder().parent_path())), TMemoryMap::TLoadStatus::Ok);
  TRegisterAddresses A;
  ASSERT_TRUE(ResolveRegisterAddresses(Map, A).Ok());
  // Maps a register to its image byte, with adr_ATICAdjustStart placed at kSettingsStart: a
  // register 0x20 above it read at Offset 1 gives 0xBE21; at() throws when the byte is absent.
  const auto Register = [&](uint16_t Address, int Offset) {
    return Image.Bytes.at(kSettingsStart + Address - A.adr_ATICAdjustStart + Offset);
  };
  const int Rxs = Register(A.adr_TotalRxs, 0);
  // The Tx count is the byte right after the Rx count.
  const int Txs = Register(A.adr_TotalRxs, 1);
  EXPECT_TRUE(Rxs >= 1 && Rxs <= 10) << Rxs;
  EXPECT_TRUE(Txs >= 1 && Txs <= 15) << Txs;
  // The Rx and Tx mappings hold one electrode per grid column and row.
  for (int Column = 0; Column < 10; ++Column)
    EXPECT_LT(Register(A.adr_TotalRxs, 2 + Column), 10);
  for (int Row = 0; Row < 15; ++Row)
    EXPECT_LT(Register(A.adr_TotalRxs, 12 + Row), 15);
  // Channels in use carry a compensation, the others none.
  EXPECT_NE(Register(A.adr_ATICompensationStart, 0), 0);
  // Compensations are stored ten per Tx row, so the last used channel is 10 * (Txs - 1) + Rxs - 1:
  // Rxs 8 and Txs 12 give 117.
  EXPECT_NE(Register(A.adr_ATICompensationStart, 10 * (Txs - 1) + Rxs - 1), 0);
  // With Txs 15 there is no unused row to check.
  if (Txs < 15) {
    // 10 * Txs is the first channel of the first unused row.
    EXPECT_EQ(Register(A.adr_ATICompensationStart, 10 * Txs), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(AllTwelve, ShippedFirmwareImage, testing::ValuesIn(kImages),
                         [](const testing::TestParamInfo<TFirmwareImage>& Info) {
                           std::string Name = Info.param.FileName();
                           // Characters other than letters and digits become '_', so names with
                           // blanks and dots form valid gtest test names.
                           for (char& C : Name)
                             if (!std::isalnum(static_cast<unsigned char>(C)))
                               C = '_';
                           return Name;
                         });

TEST(ShippedFirmwareImages, FolderHoldsExactlyTheTwelveImages) {
  std::set<std::string> Expected;
  for (const TFirmwareImage& Image : kImages)
    Expected.insert(Image.FileName());
  std::set<std::string> Found;
  for (const auto& Entry : std::filesystem::directory_iterator(FirmwareFolder()))
    Found.insert(Entry.path().filename().string());
  EXPECT_EQ(Found, Expected);
}

TEST(IntelHexRecord, RejectsAWrongChecksum) {
  THexRecord Record;
  // The checksum here sums the record to zero; changing it to CC, or the length to 02, must be
  // refused.
  EXPECT_EQ(ParseRecord(":01BFFF0074CD", 0, Record), "");
  EXPECT_EQ(Record.Address, 0xBFFFu);
  EXPECT_NE(ParseRecord(":01BFFF0074CC", 0, Record), "");
  EXPECT_NE(ParseRecord(":02BFFF0074CD", 0, Record), "");
}

}  // namespace
