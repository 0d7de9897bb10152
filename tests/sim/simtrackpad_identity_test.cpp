// The simulated trackpad controller: its register layout against the program's memory map and
// settings tables, the identification block of every device and firmware layout, and the
// bootloader byte.

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "chip/SettingsGroups.h"
#include "chip/SettingsTables.h"
#include "simtrackpad_test_support.h"

namespace {

using namespace simtrackpad;

// Loads the program's own memory map and, for each of its columns, the simulator's layout from the
// shipped map file at the same column. Every name in kRegisterNames must then resolve to the same
// address in both. A name absent from both would compare equal too, so this shows agreement, not
// presence.
TEST(SimTrackpadLayout, EveryNamedRegisterSitsWhereTheProgramLooksForIt) {
  TMemoryMap map;
  // Loading must succeed, or no column count exists to loop over.
  ASSERT_EQ(map.LoadMemoryMap(MemoryMapFileName(ProgramFolder())), TMemoryMap::TLoadStatus::Ok);
  for (int column = 0; column < map.ColumnCount(); ++column) {
    map.SetMapIndex(column);
    TSimRegisterLayout layout;
    // A column the layout cannot load stops the test, since every comparison after it would be
    // meaningless.
    ASSERT_TRUE(layout.Load(TSimRegisterLayout::ShippedMapFile(), column));
    for (const TRegisterName& name : kRegisterNames)
      EXPECT_EQ(layout.Address(name.MapName()), map.Lookup(name.MapName())) << name.FieldName << " column " << column;
  }
}

// Walks every TSimRegister from 0 to kSimRegisterCount - 1. The field name is built as "adr_" plus
// the register's name, and it must do two jobs: match the address the program resolves for that
// field, and match an entry of kRegisterNames whose BlockSize equals the register's Size.
TEST(SimTrackpadLayout, TheChipResolvesTheRegistersOfTheProgramAndTheirBlockSizes) {
  const TSimChipConfig config;
  const auto chip = MakeChip(config);
  ASSERT_NE(chip, nullptr);
  for (int r = 0; r < kSimRegisterCount; ++r) {
    const auto reg = static_cast<TSimRegister>(r);
    const std::string field = "adr_" + std::string(SimRegisterInfo(reg).Name);
    EXPECT_EQ(chip->Map()[reg], RegisterAddress(Addresses(), field)) << field;
    // Finds the program's entry by field name; a register the program does not name is a fatal
    // failure at the next line.
    const auto named = std::find_if(kRegisterNames.begin(), kRegisterNames.end(),
                                    [&](const TRegisterName& N) { return N.FieldName == field; });
    ASSERT_NE(named, kRegisterNames.end()) << field;
    EXPECT_EQ(SimRegisterInfo(reg).Size, named->BlockSize) << field;
  }
}

TEST(SimTrackpadLayout, AMapWithoutARegisterTheChipNeedsGivesNoChip) {
  // The process id in the file name keeps parallel test runs from writing the same file.
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("simtrackpad_short_map_" + std::to_string(::getpid()) + ".csv");
  {
    // Binary mode keeps the "\r\n" line ends exactly as written. The scope closes the stream so
    // the file is complete before Create reads it.
    std::ofstream out(file, std::ios::binary);
    // A semicolon-separated map holding a header and only two registers, far fewer than the chip
    // needs.
    out << "Address;Map\r\n0x0000;ProductNumber\r\n0x0001;Bootloader\r\n";
  }
  TSimChipConfig config;
  config.MemoryMapFile = file;
  // Create refuses a map that lacks registers it needs, and returns nullptr rather than a partly
  // mapped chip.
  EXPECT_EQ(TSimTrackpad::Create(config), nullptr);
  config.MemoryMapFile = file.string() + ".missing";
  // A path that does not exist is refused the same way.
  EXPECT_EQ(TSimTrackpad::Create(config), nullptr);
  std::filesystem::remove(file);
}

// Each setting the chip acts on lies in the byte the settings window edits it in.
struct TPlaceCase {
  // The setting as the simulated chip addresses it.
  TSimSetting Setting;
  // The settings group whose descriptor lists the control.
  TSettingsGroup Group;
  // The control's name as it appears in the group's field list; it is matched by string equality.
  const char* Control;
  int Byte;  // which byte of the setting holds the control's entry
};

// One row per control. AlpRxSelect is listed twice: RxBit9RadioGroup sits in its byte 0 and
// RxBit0RadioGroup in its byte 1, so both bytes of that two-byte setting are checked.
const TPlaceCase kPlaceCases[] = {
    {TSimSetting::SystemControl0, TSettingsGroup::SysControl, "ModeRadio", 0},
    {TSimSetting::SystemControl1, TSettingsGroup::SysControl, "SWResetButton", 0},
    {TSimSetting::ConfigSettings0, TSettingsGroup::SysControl, "ManualControlCheck", 0},
    {TSimSetting::SnapThreshold, TSettingsGroup::Thresholds, "SnapThrSpin", 0},
    {TSimSetting::ProxThreshold, TSettingsGroup::Thresholds, "ProxSpin", 0},
    {TSimSetting::AlpProxThreshold, TSettingsGroup::Thresholds, "ProxPMSpin", 0},
    {TSimSetting::TouchSetThreshold, TSettingsGroup::Thresholds, "TouchSetSpin", 0},
    {TSimSetting::TouchClearThreshold, TSettingsGroup::Thresholds, "TouchClearSpin", 0},
    {TSimSetting::TrackpadAtiTarget, TSettingsGroup::ATI, "TargTrSpin", 0},
    {TSimSetting::AlpAtiTarget, TSettingsGroup::ATI, "TargLPSpin", 0},
    {TSimSetting::ActiveReportRate, TSettingsGroup::Timings, "RRActiveSpin", 0},
    {TSimSetting::IdleTouchReportRate, TSettingsGroup::Timings, "RRIdleTouchSpin", 0},
    {TSimSetting::IdleReportRate, TSettingsGroup::Timings, "RRIdleSpin", 0},
    {TSimSetting::LP1ReportRate, TSettingsGroup::Timings, "RRLP1Spin", 0},
    {TSimSetting::LP2ReportRate, TSettingsGroup::Timings, "RRLP2Spin", 0},
    {TSimSetting::ActiveTimeout, TSettingsGroup::Timings, "ActiveTimeoutSpin", 0},
    {TSimSetting::IdleTimeout, TSettingsGroup::Timings, "IdleTimeoutSpin", 0},
    {TSimSetting::LP1Timeout, TSettingsGroup::Timings, "LPTimeoutSpin", 0},
    {TSimSetting::XYFlags, TSettingsGroup::XY, "SwopXYCheck", 0},
    {TSimSetting::MaxMultiTouches, TSettingsGroup::XY, "MultiTouchSpin", 0},
    {TSimSetting::XResolution, TSettingsGroup::XY, "ResXSpin", 0},
    {TSimSetting::YResolution, TSettingsGroup::XY, "ResYSpin", 0},
    {TSimSetting::HoldScrollTime, TSettingsGroup::XY, "HoldScrollTimeSpin", 0},
    {TSimSetting::SingleFingerGestures, TSettingsGroup::Gestures, "SwipeDownCheckBox", 0},
    {TSimSetting::MultiFingerGestures, TSettingsGroup::Gestures, "ZoomCheckBox", 0},
    {TSimSetting::TapTime, TSettingsGroup::Gestures, "TapTimeSpin", 0},
    {TSimSetting::HoldTime, TSettingsGroup::Gestures, "HoldTimeSpin", 0},
    {TSimSetting::HoldScrollDirections, TSettingsGroup::Gestures, "HoldScrollDownCheck", 0},
    {TSimSetting::RxCount, TSettingsGroup::Channels, "RxChannelsComboBox", 0},
    {TSimSetting::TxCount, TSettingsGroup::Channels, "TxChannelsComboBox", 0},
    {TSimSetting::AlpChannel, TSettingsGroup::Channels, "ALPImplementedCheckBox", 0},
    {TSimSetting::AlpRxSelect, TSettingsGroup::Channels, "RxBit9RadioGroup", 0},
    {TSimSetting::AlpRxSelect, TSettingsGroup::Channels, "RxBit0RadioGroup", 1},
};

// Names each generated test case after its control instead of a byte dump.
void PrintTo(const TPlaceCase& Case, std::ostream* Out) { *Out << Case.Control; }

class SimTrackpadSettingPlace : public testing::TestWithParam<TPlaceCase> {};

// Builds the settings image layout from the program's register addresses, with adr_SystemControl0
// as the image base. It takes the image offset of the control's entry and requires the chip's
// setting address plus Byte to land on base plus offset. Byte must lie inside the setting's width,
// and a Pair16 field must be two bytes wide.
TEST_P(SimTrackpadSettingPlace, IsTheImageByteOfTheSettingsWindowsControl) {
  const TPlaceCase& c = GetParam();
  const TRegisterAddresses& a = Addresses();
  TSettingsImageLayout layout;
  // Turns each register name into its address. kAddressNotFound becomes nullopt, so Resolve can
  // tell a missing register from a real address.
  ASSERT_TRUE(layout.Resolve([&](std::string_view Name) -> std::optional<int> {
    const uint16_t address = RegisterAddress(a, Name);
    return address == kAddressNotFound ? std::nullopt : std::optional<int>(address);
  }, a.adr_SystemControl0));
  const TGroupDescriptor& group = GroupDescriptor(c.Group);
  const auto field = std::find_if(group.Fields.begin(), group.Fields.end(),
                                  [&](const TSettingsField& F) { return F.Control == c.Control; });
  ASSERT_NE(field, group.Fields.end());
  // The field's Entry indexes the group's offset list, which gives its byte offset within the
  // image.
  const int imageOffset = layout.Offsets(c.Group)[static_cast<size_t>(field->Entry)];

  const auto chip = MakeChip();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Map().At(c.Setting) + c.Byte, a.adr_SystemControl0 + imageOffset);
  const int width = SimSettingPlace(c.Setting).Width;
  EXPECT_LT(c.Byte, width);
  if (field->Kind == TFieldKind::Pair16) {
    EXPECT_EQ(width, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, SimTrackpadSettingPlace, testing::ValuesIn(kPlaceCases));

// The settings version is a pair of bytes: major at adr_CustomerSettingsVersion, minor in the byte
// right after it.
TEST(SimTrackpadLayout, SettingsVersionIsTheImagesVersionPair) {
  const TRegisterAddresses& a = Addresses();
  const auto chip = MakeChip();
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Map().At(TSimSetting::SettingsVersionMajor), a.adr_CustomerSettingsVersion);
  EXPECT_EQ(chip->Map().At(TSimSetting::SettingsVersionMinor), a.adr_CustomerSettingsVersion + 1);
}

// ---- Identification -------------------------------------------------------------------------

struct TIdentityCase {
  const char* Title;
  TSimChipConfig Config;
  std::vector<uint8_t> Block;
};

// Builds a config with the given identity in the old identification layout.
TSimChipConfig OldLayout(uint16_t Product, uint16_t Project, uint8_t Major, uint8_t Minor) {
  TSimChipConfig config;
  config.ProductNumber = Product;
  config.ProjectNumber = Project;
  config.MajorVersion = Major;
  config.MinorVersion = Minor;
  config.OldLayout = true;
  return config;
}

// The same identity as OldLayout, but in the current layout.
TSimChipConfig Pair(uint16_t Product, uint16_t Project, uint8_t Major, uint8_t Minor) {
  TSimChipConfig config = OldLayout(Product, Project, Major, Minor);
  config.OldLayout = false;
  return config;
}

void PrintTo(const TIdentityCase& Case, std::ostream* Out) { *Out << Case.Title; }

class SimTrackpadIdentity : public testing::TestWithParam<TIdentityCase> {};

// Reads the six identification bytes starting at adr_ProductNumber and compares them with the
// case's expected block.
TEST_P(SimTrackpadIdentity, BlockAtProductNumber) {
  const auto chip = MakeChip(GetParam().Config);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(ReadBytes(*chip, Addresses().adr_ProductNumber, 6), GetParam().Block);
}

// In the current layout the block is product high, product low, project high, project low, major,
// minor. Project 300, for example, gives bytes 1 and 44, since 1*256 + 44 = 300. The old layout is
// product, 0, project, major, minor, 0, with each number in one byte. A default TSimChipConfig
// must give the same block as For(KTP810).
INSTANTIATE_TEST_SUITE_P(
    Devices, SimTrackpadIdentity,
    testing::Values(
        TIdentityCase{"KTP810_2_2", TSimChipConfig::For(TSimDevice::KTP810), {0, 40, 0, 15, 2, 2}},
        TIdentityCase{"DefaultIsKTP810_2_2", TSimChipConfig{}, {0, 40, 0, 15, 2, 2}},
        TIdentityCase{"KTP820_2_3", TSimChipConfig::For(TSimDevice::KTP820, 2, 3), {0, 52, 0, 15, 2, 3}},
        TIdentityCase{"KTP830_1_5", TSimChipConfig::For(TSimDevice::KTP830, 1, 5), {0, 58, 0, 15, 1, 5}},
        TIdentityCase{"Vandor_0_2", TSimChipConfig::For(TSimDevice::Vandor), {0, 58, 0, 17, 0, 2}},
        TIdentityCase{"Quell_0_1", TSimChipConfig::For(TSimDevice::Quell), {0, 58, 0, 18, 0, 1}},
        TIdentityCase{"KTP810_0_1", TSimChipConfig::For(TSimDevice::KTP810, 0, 1), {0, 40, 0, 15, 0, 1}},
        TIdentityCase{"Unsupported_58_16", Pair(58, 16, 2, 2), {0, 58, 0, 16, 2, 2}},
        TIdentityCase{"Project_300", Pair(52, 300, 2, 2), {0, 52, 1, 44, 2, 2}},
        TIdentityCase{"OldLayoutR100", OldLayout(52, 0, 1, 0), {52, 0, 0, 1, 0, 0}},
        TIdentityCase{"OldLayoutProject15", OldLayout(40, 15, 1, 3), {40, 0, 15, 1, 3, 0}},
        TIdentityCase{"OldLayoutKTP830", OldLayout(58, 15, 0, 9), {58, 0, 15, 0, 9, 0}}),
    [](const testing::TestParamInfo<TIdentityCase>& Info) { return Info.param.Title; });

// Each configured bootloader value is read back unchanged at adr_Bootloader.
TEST(SimTrackpadIdentity, BootloaderByte) {
  for (const uint8_t value : {kSimBootloaderPresent, kSimBootloaderAbsent}) {
    TSimChipConfig config;
    config.Bootloader = value;
    const auto chip = MakeChip(config);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(ReadBytes(*chip, Addresses().adr_Bootloader, 1), std::vector<uint8_t>{value});
  }
}

// Seven bytes of 9 are written starting at adr_ProductNumber. Reading seven bytes back shows the
// six identification bytes unchanged, and the byte just past the block kept its value as well.
TEST(SimTrackpadIdentity, TheIdentificationRegistersIgnoreWrites) {
  const auto chip = MakeChip();
  ASSERT_NE(chip, nullptr);
  WriteBytes(*chip, Addresses().adr_ProductNumber, {9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(ReadBytes(*chip, Addresses().adr_ProductNumber, 7), (std::vector<uint8_t>{0, 40, 0, 15, 2, 2, 0xA5}));
}

// With map column 1, the bootloader register sits one byte past its column-0 address. The read at
// the moved address must answer there.
TEST(SimTrackpadIdentity, TheSecondMapColumnMovesTheBootloaderByte) {
  TSimChipConfig config;
  config.MapIndex = 1;
  config.Bootloader = kSimBootloaderAbsent;
  const auto chip = MakeChip(config);
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->Map()[TSimRegister::Bootloader], Addresses().adr_Bootloader + 1);
  EXPECT_EQ(ReadBytes(*chip, static_cast<uint16_t>(Addresses().adr_Bootloader + 1), 1), std::vector<uint8_t>{0xEE});
}

}  // namespace
