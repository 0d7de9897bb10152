// "Export Hex" and the firmware update that keeps the chip's settings, against the simulated chip
// and the stand-in flash programmer: the settings range and the address in the written file, the
// settings version carried and given back, the questions and their follow-ups.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "files/HexExport.h"
#include "files/HexFileReader.h"
#include "session/SessionFixture.h"

namespace {

using namespace sessiontest;
using hextest::ReadHex;

std::string ReadText(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

class HexExport : public SessionFixture {
protected:
  void SetUp() override {
    SessionFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE();
    Export = &Form->HexExport;
  }

  // A session with settings on the chip that differ from the template's bytes (written after the
  // power-on, which gives the chip its default settings).
  void OpenWithSettings() {
    ASSERT_TRUE(OpenSession());
    ASSERT_TRUE(Form->Session.Firmware.CheckVersion(false));
    ASSERT_TRUE(StartStream());
    std::vector<uint8_t> Settings(kHexSettingsLength);
    for (size_t i = 0; i < Settings.size(); ++i) Settings[i] = static_cast<uint8_t>(i * 7 + 3);
    WithChip([&](TSimTrackpad& Chip) { ASSERT_TRUE(Chip.Write(A().adr_ATICAdjustStart, Settings.data(), Settings.size())); });
    ChipVersion = {ReadChip(A().adr_CustomerSettingsVersion), ReadChip(A().adr_CustomerSettingsVersion + 1)};
  }

  const TRegisterAddresses& A() const { return Form->Session.Addresses; }

  uint8_t ReadChip(uint16_t Address) {
    uint8_t Value = 0;
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Address, 1, &Value); });
    return Value;
  }

  // The file's settings range equals the chip's, but for the version bytes; Chip: the chip's
  // bytes from adr_ATICAdjustStart on, read from it now when not given.
  void ExpectChipSettings(const std::map<uint16_t, uint8_t>& File, std::array<uint8_t, 2> Version,
                          const std::vector<uint8_t>& Chip = {}) {
    for (uint16_t Flash = kHexSettingsFirst; Flash <= kHexSettingsLast; ++Flash) {
      const uint16_t Register = static_cast<uint16_t>(A().adr_ATICAdjustStart + Flash - kHexSettingsFirst);
      uint8_t Expected = Chip.empty() ? ReadChip(Register) : Chip[Flash - kHexSettingsFirst];
      if (Register == A().adr_CustomerSettingsVersion) Expected = Version[0];
      if (Register == A().adr_CustomerSettingsVersion + 1) Expected = Version[1];
      ASSERT_EQ(File.at(Flash), Expected) << std::hex << "flash 0x" << Flash;
    }
  }

  bool Export_(THexExportChoice Choice) {
    if (!Export->ExportHex(Choice)) return false;
    return PumpUntil([&] { return !Form->Session.Transfer.Reading(); });
  }

  THexExportChoice Choice(THexType Type) {
    THexExportChoice C;
    C.Type = Type;
    C.AddressText = "75";
    C.AppendVersion = true;
    C.Major = 1;
    C.Minor = 3;
    C.Suggested = Export->SuggestedName(C);
    C.OutputPath = (Folder / (C.Suggested + ".hex")).string();
    return C;
  }

  // Outdated firmware: the start offers the update (accepted) and keeping the settings (yes); the
  // combined image of the KTP810 bootloader image goes to the programmer at the address 74.
  void StartKeepingUpdate() {
    InstallStandInProgrammer();
    Prompt.Answer({TModalResult::mrOk, TModalResult::mrYes});
    Form->Session.Start();
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    Combined = Folder / "data/Virelo/KTP8XX-R200" /
               (std::filesystem::path(Form->Session.Firmware.FirmwareFiles.KTP810BL).filename().string() + "-Temp.hex");
    ASSERT_TRUE(std::filesystem::exists(Combined));
    EXPECT_EQ(StandInArguments(), (std::vector<std::string>{Combined.string(), "74"}));
  }

  THexExport* Export = nullptr;
  std::filesystem::path Combined;
  std::array<uint8_t, 2> ChipVersion{};
};

TEST_F(HexExport, TheBootloaderImageCarriesTheSettingsTheVersionAndTheAddress) {
  ASSERT_NO_FATAL_FAILURE(OpenWithSettings());
  Prompt.Answer({TModalResult::mrNo});
  const THexExportChoice C = Choice(THexType::Bootloader);
  EXPECT_EQ(C.Suggested, "KTP810_R200_40_15_2_2_Settings_V1.3_BL");
  ASSERT_TRUE(Export_(C));

  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kProgramDeviceQuestion);
  EXPECT_EQ(Export->OutputFile(), C.OutputPath);
  const auto File = ReadHex(C.OutputPath);
  ExpectChipSettings(File, {1, 3});
  EXPECT_EQ(File.at(kHexAddressByte), 0x75);
  const auto Template = ReadHex(Form->Session.Firmware.FirmwareFiles.KTP810BL);
  for (const auto& [Flash, Byte] : Template) {
    if (Flash < kHexSettingsFirst || (Flash > kHexSettingsLast && Flash != kHexAddressByte)) {
      ASSERT_EQ(File.at(Flash), Byte) << std::hex << Flash;
    }
  }
  EXPECT_EQ(File.size(), Template.size());

  const int VersionAt = A().adr_CustomerSettingsVersion - A().adr_SystemControl0;
  EXPECT_EQ(Form->Session.Transfer.FAllNonVol[VersionAt], ChipVersion[0]) << "the image keeps the chip's version";
  EXPECT_EQ(Form->Session.Transfer.FAllNonVol[VersionAt + 1], ChipVersion[1]);
  EXPECT_TRUE(HasMessage(kHexExportedItem, TVrlItemType::aInfo));
  EXPECT_TRUE(Form->Session.IsStreaming());
  EXPECT_EQ(StandInLaunches(), 0);
}

TEST_F(HexExport, YesToTheFlashImageOpensTheFolderAndProgramsNothing) {
  InstallStandInProgrammer();
  ASSERT_NO_FATAL_FAILURE(OpenWithSettings());
  Prompt.Answer({TModalResult::mrYes});
  THexExportChoice C = Choice(THexType::Flash);
  C.OutputPath = (Folder / "MyPad_V9.9.hex").string();  // edited by the user
  ASSERT_TRUE(Export_(C));
  EXPECT_EQ(Prompt.Asked.at(0).Text, kOpenLocationQuestion);
  const std::string Renewed = (Folder / "MyPad_V1.3.hex").string();
  EXPECT_EQ(Host.Services.Urls, std::vector<std::string>{FolderUrl(Renewed)});
  EXPECT_EQ(FolderUrl(Renewed), "file://" + Folder.string()) << "the folder is shown, not the file";
  ExpectChipSettings(ReadHex(Renewed), {1, 3});
  EXPECT_EQ(StandInLaunches(), 0);
  EXPECT_FALSE(Form->Session.Updating());
}

TEST_F(HexExport, DecliningToReplaceAFileLeavesItAlone) {
  ASSERT_NO_FATAL_FAILURE(OpenWithSettings());
  const THexExportChoice C = Choice(THexType::Bootloader);
  std::ofstream(C.OutputPath) << "mine";
  Prompt.Answer({TModalResult::mrNo});
  ASSERT_TRUE(Export_(C));
  EXPECT_EQ(Prompt.Asked.at(0).Text, "Are you sure you want to replace the file " + C.OutputPath + "?");
  EXPECT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(ReadText(C.OutputPath), "mine");
  EXPECT_FALSE(HasMessage(kHexExportedItem, TVrlItemType::aInfo));
  EXPECT_TRUE(Form->Session.IsStreaming());
}

TEST_F(HexExport, AnUnusableAddressIsResetAndNothingIsRead) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  Prompt.Answer({TModalResult::mrOk});
  THexExportChoice C = Choice(THexType::Bootloader);
  C.AddressText = "7";
  EXPECT_FALSE(Export->ExportHex(C));
  EXPECT_EQ(C.AddressText, "74");
  EXPECT_EQ(Prompt.Asked.at(0).Text, kInvalidAddressText);
  EXPECT_FALSE(Form->Session.Transfer.Reading());
}

TEST_F(HexExport, ABrokenTemplateIsAnErrorAndTheStreamGoesOn) {
  ASSERT_NO_FATAL_FAILURE(OpenWithSettings());
  THexExportChoice C = Choice(THexType::Bootloader);
  C.Custom = true;
  C.Template = (Folder / "custom.hex").string();
  std::ofstream(C.Template) << ":10BE000001\n:00000001FF\n";
  ASSERT_TRUE(Export_(C));
  EXPECT_TRUE(HasMessage(kHexErrorItem, TVrlItemType::aError));
  EXPECT_FALSE(std::filesystem::exists(C.OutputPath));
  EXPECT_TRUE(Form->Session.IsStreaming());
  const int VersionAt = A().adr_CustomerSettingsVersion - A().adr_SystemControl0;
  EXPECT_EQ(Form->Session.Transfer.FAllNonVol[VersionAt], ChipVersion[0]);
}

// A custom template carrying another address at 0xBFFF than the one entered is said before the
// file is written; a template without the settings range writes nothing.
TEST_F(HexExport, ACustomTemplatesOwnAddressAndMissingSettingsAreToldBeforeWriting) {
  ASSERT_NO_FATAL_FAILURE(OpenWithSettings());
  const std::string Bootloader = ReadText(Form->Session.Firmware.FirmwareFiles.KTP810BL);
  THexExportChoice C = Choice(THexType::Bootloader);
  C.Custom = true;
  C.AddressText = "74";
  C.Template = (Folder / "custom.hex").string();
  // The template's address record says 76 (0x01 + 0xBF + 0xFF + 0x76 = 0x235: checksum 0xCB).
  std::string Custom = Bootloader;
  const auto At = Custom.find(":01BFFF0074");
  ASSERT_NE(At, std::string::npos);
  Custom.replace(At, 13, ":01BFFF0076CB");
  std::ofstream(C.Template, std::ios::binary) << Custom;
  Prompt.Answer({TModalResult::mrNo});
  ASSERT_TRUE(Export_(C));
  const std::string Said = AddressMismatchText(0x76, 0x74);
  EXPECT_EQ(Said, "The template holds the address 76 at 0xBFFF and the address entered is 74: the exported file "
                  "answers at 76.");
  EXPECT_TRUE(HasMessage(Said, TVrlItemType::aError));
  const std::vector<std::string> All = Messages();
  EXPECT_LT(std::find(All.begin(), All.end(), Said), std::find(All.begin(), All.end(), kHexExportedItem));
  EXPECT_EQ(ReadHex(C.OutputPath).at(kHexAddressByte), 0x76);

  // Cut before the settings range: refused, nothing written.
  std::filesystem::remove(C.OutputPath);
  std::ofstream(C.Template, std::ios::binary | std::ios::trunc) << Bootloader.substr(0, Bootloader.find(":10BE00")) << ":00000001FF\n";
  ASSERT_TRUE(Export_(C));
  EXPECT_TRUE(HasMessage(" " + C.Template + ": the template has no data record in the settings range 0xBE00 to 0xBFFA",
                         TVrlItemType::aError));
  EXPECT_FALSE(std::filesystem::exists(C.OutputPath));
  EXPECT_TRUE(Form->Session.IsStreaming());
}

// The update that keeps the settings makes its own choice whatever the last export chose (here the
// flash type, a custom template and another address): the bootloader image, programmed at the
// chip's own address, and the start ends in the update.
TEST_F(HexExport, TheUpdateThatKeepsTheSettingsIgnoresTheLastExportsChoice) {
  UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 0));
  THexExportChoice Last = Choice(THexType::Flash);
  Last.Custom = true;
  Last.Template = (Folder / "custom.hex").string();
  std::ofstream(Last.Template) << ":00000001FF\n";
  EXPECT_FALSE(Export->ExportHex(Last)) << "nothing to read from yet; the choice stays";
  ASSERT_NO_FATAL_FAILURE(StartKeepingUpdate());
  EXPECT_TRUE(Host.Services.Urls.empty()) << "no folder opened";
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_EQ(Form->Session.StartResult, TSession::TStartResult::FirmwareUpdate);
}

// Outdated firmware, update accepted, settings kept: the start reads the settings, merges them
// into the bootloader image and hands that file to the programmer; the start's progress item goes.
TEST_F(HexExport, TheUpdateThatKeepsTheSettingsProgramsTheCombinedImage) {
  UseChip(TSimChipConfig::For(TSimDevice::KTP810, 1, 0));
  std::vector<uint8_t> Defaults;  // what the chip holds after the start's power-on
  WithChip([&](TSimTrackpad& Chip) { Defaults = Chip.DefaultSettingsImage(); });
  Defaults.erase(Defaults.begin(), Defaults.begin() + (A().adr_ATICAdjustStart - A().adr_SystemControl0));
  const int VersionAt = A().adr_CustomerSettingsVersion - A().adr_ATICAdjustStart;
  ASSERT_NO_FATAL_FAILURE(StartKeepingUpdate());
  ExpectChipSettings(ReadHex(Combined), {Defaults[VersionAt], Defaults[VersionAt + 1]}, Defaults);
  EXPECT_NE(ReadHex(Combined), ReadHex(Form->Session.Firmware.FirmwareFiles.KTP810BL)) << "the defaults differ from the template";
  EXPECT_TRUE(Form->Session.Updating());
  EXPECT_TRUE(HasMessage(kHexUpdatingItem, TVrlItemType::aInfo));
  EXPECT_FALSE(HasMessage("Starting Device | Please wait...", TVrlItemType::aInfo));
  EXPECT_EQ(Prompt.Asked.size(), 2u) << "no question after the merge";
}

}  // namespace
