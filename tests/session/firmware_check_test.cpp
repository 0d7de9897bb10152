// The firmware check against simulated chips of every known kind and firmware: the questions
// asked, the answers' consequences (the image programmed, the settings kept, the update declined),
// the chip flags and the version dialog; the older identification layout, unsupported devices, the
// hand-over from the version button to the Start button, the identification read with its event-
// mode retry, the firmware file names and the bootloader check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SessionFixture.h"

namespace {

using namespace sessiontest;

using TImage = std::string TFirmwareService::TFirmwareFiles::*;
using TFiles = TFirmwareService::TFirmwareFiles;

// Short names for the modal results, so that each row's scripted answers read as a plain list such
// as {OK, No}.
constexpr TModalResult OK = TModalResult::mrOk;
constexpr TModalResult Cancel = TModalResult::mrCancel;
constexpr TModalResult Yes = TModalResult::mrYes;
constexpr TModalResult No = TModalResult::mrNo;

// The offer for outdated firmware, asked with OK and Cancel. The chip name is spliced into a fixed
// text, and rows compare whole strings, so this must match the application's wording character for
// character.
std::string Outdated(const std::string& Chip) {
  return "The connected " + Chip + "'s firmware outdated and an update is recommended.\n\nClick 'Ok' to update the firmware now.";
}
// The offer made when only minor updates exist. The project-variant rows expect it with the shared
// 830 chip name rather than their own variant name.
std::string Minor(const std::string& Chip) {
  return "Some minor updates has been made to the " + Chip + " firmware.\n\nClick 'Ok' to update the firmware now.";
}
// The follow-up asked after OK on an update offer. In the rows, Yes starts a settings read instead
// of programming and leaves the device name empty. No programs the row's image, except for early
// module firmware, which gets the module-defaults image whatever the answer.
const std::string Keep =
    "Do you want to keep your existing on-chip settings?\n\nNote that selecting 'No' will load the default settings.";
// A warning with a single OK button for firmware newer than the application supports. In every row
// that expects it, the check still returns true and the version dialog's name is filled.
const std::string Newer =
    "The connected KTP8XX has newer firmware than supported by this application.  Some functions might not work "
    "propperly, please check for updates at https://www.virelo.example.";
// The error after which the check returns false. Rows expecting it also expect no chip flags, no
// device name and FUnsupportedDevice set.
const std::string Unsupported = "Unsupported KTP8XX version!\n\nUnable to continue.";
// The offer for old-layout chips whose project number is not 0. The table pairs product 40 with
// the 810 text and 58 with the 830 text, so the chip name follows the product number.
std::string OldFirmware(const std::string& Chip) {
  return "The connected " + Chip + "'s firmware is not compatible with this application.\nPlease visit the Virelo "
         "website for support on the relevant device.\n\nTo update the firmware now to the latest (R200) version, click 'Ok'.";
}
// The offer for old-layout chips with project number 0. The rows expecting it also expect
// FWrongVersion set, whether the answer is OK or Cancel.
std::string R100Firmware(const std::string& Chip) {
  return "The connected " + Chip + "'s firmware (R100) is not compatible with this application.\nPlease visit the "
         "Virelo website for support on the older R100 devices.\n\nTo update the firmware now to the latest (R200) "
         "version, click 'Ok'.";
}

// Shorthand for a simulated chip of a known kind that reports the given major and minor version.
TSimChipConfig Chip(TSimDevice Device, uint8_t Major, uint8_t Minor) { return TSimChipConfig::For(Device, Major, Minor); }

// Builds a chip from raw identification numbers instead of a known kind, for unsupported pairs and
// the older layout. Every other field keeps the default that TSimChipConfig gives it.
TSimChipConfig Product(uint16_t ProductNumber, uint16_t ProjectNumber, bool OldLayout = false) {
  TSimChipConfig Config;
  Config.ProductNumber = ProductNumber;
  Config.ProjectNumber = ProjectNumber;
  Config.OldLayout = OldLayout;
  return Config;
}

// The chip flags as one text: "810", "820", "830", with "V" or "Q" for the KTP830 variants.
std::string ChipFlags(const TMainForm& Form) {
  // Flags are appended in a fixed order, so a variant chip reads "830V" or "830Q", and a state
  // with every flag cleared reads "".
  std::string Flags;
  if (Form.Session.Firmware.KTP810) Flags += "810";
  if (Form.Session.Firmware.KTP820) Flags += "820";
  if (Form.Session.Firmware.KTP830) Flags += "830";
  if (Form.Session.Firmware.Proj_Vandor) Flags += "V";
  if (Form.Session.Firmware.Proj_Quell) Flags += "Q";
  return Flags;
}

// Rows use aggregate initialisation, which fills fields in declaration order. A row that stops
// early therefore takes the defaults below: no image, settings not kept, update not declined, no
// wrong version and no module flag left.
struct TCheckRow {
  const char* Name;
  TSimChipConfig Chip;
  std::vector<TModalResult> Answers;
  std::vector<std::string> Questions;  // in the order asked
  bool Result = true;
  std::string Flags;               // chip flags afterwards
  std::string Device;              // the version dialog's name; empty when the check ends before it
  // A pointer to the TFirmwareFiles member naming the expected image. Null means the flash
  // programmer must not be launched at all.
  TImage Image = nullptr;          // the image handed to the flash programmer
  bool KeepSettings = false;       // the settings read that keeps the chip's settings was started
  bool Declined = false;           // FAutoUpdateCancel
  bool WrongVersion = false;
  bool ModuleFlagLeft = false;     // FlagOldMX62 or FlagOldMX41 still set
};

// Lets gtest print a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const TCheckRow& Row, std::ostream* Out) { *Out << Row.Name; }

// The table is built on first call and kept in a function-local static, so ValuesIn iterates a
// vector that lives for the whole run.
const std::vector<TCheckRow>& CheckRows() {
  using D = TSimDevice;
  // Trace of "KTP810_1_0_OkYes": the answers are OK then Yes, both questions are asked, and the
  // name stays "" because the check goes to the settings read before the dialog. The image is null
  // and KeepSettings is true. "KTP830_0_1_Cancel" is the only row whose final field leaves the
  // module flag set.
  static const std::vector<TCheckRow> Rows{
      {"KTP810_1_0_Cancel", Chip(D::KTP810, 1, 0), {Cancel}, {Outdated("KTP810")}, true, "810", "KTP810", nullptr, false, true},
      {"KTP810_1_0_OkNo", Chip(D::KTP810, 1, 0), {OK, No}, {Outdated("KTP810"), Keep}, true, "810", "KTP810", &TFiles::KTP810BL},
      {"KTP810_1_0_OkYes", Chip(D::KTP810, 1, 0), {OK, Yes}, {Outdated("KTP810"), Keep}, true, "810", "", nullptr, true},
      {"KTP810_2_0_Cancel", Chip(D::KTP810, 2, 0), {Cancel}, {Minor("KTP810")}, true, "810", "KTP810"},
      {"KTP810_2_1_OkNo", Chip(D::KTP810, 2, 1), {OK, No}, {Minor("KTP810"), Keep}, true, "810", "KTP810", &TFiles::KTP810BL},
      {"KTP810_2_1_OkYes", Chip(D::KTP810, 2, 1), {OK, Yes}, {Minor("KTP810"), Keep}, true, "810", "", nullptr, true},
      {"KTP810_2_2", Chip(D::KTP810, 2, 2), {}, {}, true, "810", "KTP810"},
      {"KTP810_2_3", Chip(D::KTP810, 2, 3), {OK}, {Newer}, true, "810", "KTP810"},
      {"KTP820_1_5_OkNo", Chip(D::KTP820, 1, 5), {OK, No}, {Outdated("KTP820"), Keep}, true, "820", "KTP820", &TFiles::KTP820BL},
      {"KTP820_1_5_Cancel", Chip(D::KTP820, 1, 5), {Cancel}, {Outdated("KTP820")}, true, "820", "KTP820", nullptr, false, true},
      {"KTP820_2_0_OkYes", Chip(D::KTP820, 2, 0), {OK, Yes}, {Minor("KTP820"), Keep}, true, "820", "", nullptr, true},
      {"KTP820_2_1_Cancel", Chip(D::KTP820, 2, 1), {Cancel}, {Minor("KTP820")}, true, "820", "KTP820"},
      {"KTP820_2_2", Chip(D::KTP820, 2, 2), {}, {}, true, "820", "KTP820"},
      {"KTP820_2_3", Chip(D::KTP820, 2, 3), {OK}, {Newer}, true, "820", "KTP820"},
      {"KTP820_3_0", Chip(D::KTP820, 3, 0), {OK}, {Newer}, true, "820", "KTP820"},
      {"KTP830_1_5_Cancel", Chip(D::KTP830, 1, 5), {Cancel}, {Outdated("KTP830")}, true, "830", "KTP830", nullptr, false, true},
      {"KTP830_1_5_OkYes", Chip(D::KTP830, 1, 5), {OK, Yes}, {Outdated("KTP830"), Keep}, true, "830", "", nullptr, true},
      {"KTP830_2_0_OkNo", Chip(D::KTP830, 2, 0), {OK, No}, {Minor("KTP830"), Keep}, true, "830", "KTP830", &TFiles::KTP830BL},
      {"KTP830_2_1_Cancel", Chip(D::KTP830, 2, 1), {Cancel}, {Minor("KTP830")}, true, "830", "KTP830"},
      {"KTP830_2_2", Chip(D::KTP830, 2, 2), {}, {}, true, "830", "KTP830"},
      {"KTP830_2_3", Chip(D::KTP830, 2, 3), {OK}, {Newer}, true, "830", "KTP830"},
      // Early module firmware: the module-defaults image, whatever the answer about the settings.
      {"KTP810_0_1_OkYes", Chip(D::KTP810, 0, 1), {OK, Yes}, {Outdated("KTP810"), Keep}, true, "810", "KTP810", &TFiles::KTP810MX62BL},
      {"KTP810_0_1_OkNo", Chip(D::KTP810, 0, 1), {OK, No}, {Outdated("KTP810"), Keep}, true, "810", "KTP810", &TFiles::KTP810MX62BL},
      {"KTP830_0_1_OkNo", Chip(D::KTP830, 0, 1), {OK, No}, {Outdated("KTP830"), Keep}, true, "830", "KTP830", &TFiles::KTP830MX41BL},
      {"KTP830_0_1_Cancel", Chip(D::KTP830, 0, 1), {Cancel}, {Outdated("KTP830")}, true, "830", "KTP830", nullptr, false, true, false, true},
      {"KTP820_0_1_OkNo", Chip(D::KTP820, 0, 1), {OK, No}, {Outdated("KTP820"), Keep}, true, "820", "KTP820", &TFiles::KTP820BL},
      {"Vandor_0_1_OkNo", Chip(D::Vandor, 0, 1), {OK, No}, {Minor("KTP830"), Keep}, true, "830V", "KTP830 Vandor", &TFiles::VandorBL},
      {"Vandor_0_1_Cancel", Chip(D::Vandor, 0, 1), {Cancel}, {Minor("KTP830")}, true, "830V", "KTP830 Vandor"},
      {"Vandor_0_2", Chip(D::Vandor, 0, 2), {}, {}, true, "830V", "KTP830 Vandor"},
      {"Vandor_1_9", Chip(D::Vandor, 1, 9), {}, {}, true, "830V", "KTP830 Vandor"},
      {"Quell_0_0_OkNo", Chip(D::Quell, 0, 0), {OK, No}, {Minor("KTP830"), Keep}, true, "830Q", "KTP830 Quell", &TFiles::QuellBL},
      {"Quell_0_0_OkYes", Chip(D::Quell, 0, 0), {OK, Yes}, {Minor("KTP830"), Keep}, true, "830Q", "", nullptr, true},
      {"Quell_0_1", Chip(D::Quell, 0, 1), {}, {}, true, "830Q", "KTP830 Quell"},
      {"Unsupported_58_16", Product(58, 16), {OK}, {Unsupported}, false, "", ""},
      {"Unsupported_40_17", Product(40, 17), {OK}, {Unsupported}, false, "", ""},
      {"OldLayout_R100_Ok", Product(52, 0, true), {OK}, {R100Firmware("KTP820")}, true, "", "", &TFiles::KTP820BL, false, false, true},
      {"OldLayout_R100_Cancel", Product(52, 0, true), {Cancel}, {R100Firmware("KTP820")}, true, "", "", nullptr, false, true, true},
      {"OldLayout_Project_Cancel", Product(40, 15, true), {Cancel}, {OldFirmware("KTP810")}, true, "", "", nullptr, false, true},
      {"OldLayout_Project_Ok", Product(58, 17, true), {OK}, {OldFirmware("KTP830")}, true, "", "", &TFiles::KTP830BL},
  };
  return Rows;
}

// gtest builds a new fixture for each row, so the chip, the prompt script and the simulated link
// start fresh every time.
class FirmwareCheckTable : public SessionFixture, public testing::WithParamInterface<TCheckRow> {};

TEST_P(FirmwareCheckTable, AsksAndActsAsTheDecisionTableSays) {
  const TCheckRow& Row = GetParam();
  UseChip(Row.Chip);
  InstallStandInProgrammer();
  ASSERT_TRUE(OpenSession());
  // assign replaces the script, unlike Answer, which appends, so the answers can only be the row's
  // own.
  Prompt.Answers.assign(Row.Answers.begin(), Row.Answers.end());

  EXPECT_EQ(Form->Session.Firmware.CheckVersion(false), Row.Result);

  // Only the question texts are compared here. Kinds and buttons are checked in
  // QuestionsHaveTheirKindsAndButtons.
  std::vector<std::string> Asked;
  for (const auto& Question : Prompt.Asked) Asked.push_back(Question.Text);
  EXPECT_EQ(Asked, Row.Questions);
  // An answer left over means that a question the row scripted was never asked.
  EXPECT_TRUE(Prompt.Answers.empty()) << "every scripted answer was used";
  EXPECT_EQ(ChipFlags(*Form), Row.Flags);
  EXPECT_EQ(Form->VersionDlg["NameLabel"].Caption, Row.Device);
  EXPECT_EQ(Form->Session.Firmware.FAutoUpdateCancel, Row.Declined);
  EXPECT_EQ(Form->Session.Firmware.FWrongVersion, Row.WrongVersion);
  EXPECT_EQ(Form->Session.Firmware.FUnsupportedDevice, !Row.Result);
  EXPECT_EQ(Form->Session.Firmware.ModuleImagePending(), Row.ModuleFlagLeft);
  // Keeping settings must both choose the CombineHex purpose and leave that read running. A row
  // without it must have neither.
  EXPECT_EQ(Form->Session.Transfer.Purpose() == TReadPurpose::CombineHex, Row.KeepSettings);
  EXPECT_EQ(Form->Session.Transfer.Reading(), Row.KeepSettings) << "the settings read that keeps them";
  EXPECT_EQ(Host.TimesShown(TFormId::VersionDlg), 0) << "the start sequence shows no version dialog";

  // Updating must hold exactly when the row names an image.
  EXPECT_EQ(Form->Session.Updating(), Row.Image != nullptr);
  if (Row.Image) {
    // The member pointer is applied to the session's own file table, so the expected path is the
    // one the session built.
    const std::string& Image = Form->Session.Firmware.FirmwareFiles.*Row.Image;
    EXPECT_EQ(StandInArguments(), (std::vector<std::string>{Image, "74"}));
    EXPECT_TRUE(std::filesystem::exists(Image)) << Image;
    // This is the chip name the progress message should carry. When the row has a device name, it
    // is that name's first six characters. For old-layout rows, whose device name is empty, it is
    // the six characters that follow the last '/' in the image path.
    const std::string Chip = Row.Device.empty() ? Image.substr(Image.rfind('/') + 1, 6) : Row.Device.substr(0, 6);
    EXPECT_TRUE(HasMessage("Updating " + Chip + " Firmware...", TVrlItemType::aInfo));
    // The session's own view and the simulated link must both show power off while the programmer
    // runs.
    EXPECT_FALSE(Form->Session.PowerOn()) << "the programmer gets the CT with the DUT off";
    EXPECT_FALSE(Link().PowerOn);
  } else {
    // With no image expected, the programmer must never be started.
    EXPECT_EQ(StandInLaunches(), 0);
  }
}

// The generator names each instance after its row, so single rows can be filtered. This works only
// while row names stay unique and use only letters, digits and underscores, as they do now.
INSTANTIATE_TEST_SUITE_P(Rows, FirmwareCheckTable, testing::ValuesIn(CheckRows()),
                         [](const testing::TestParamInfo<TCheckRow>& Info) { return std::string(Info.param.Name); });

// ---- Around the table ----

class FirmwareCheck : public SessionFixture {};

// The default firmware of this kind offers nothing. The edit fields must show the identification
// numbers as decimal text, so 58 appears as "58".
TEST_F(FirmwareCheck, TheVersionDialogShowsTheIdentificationInDecimal) {
  UseChip(TSimChipConfig::For(TSimDevice::Quell));
  ASSERT_TRUE(OpenSession());
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_EQ(Form->Session.Firmware.Device.ProductNumber, 58);
  EXPECT_EQ(Form->Session.Firmware.Device.ProjectNumber, 18);
  EXPECT_EQ(Form->Session.Firmware.Device.MajorVersion, 0);
  EXPECT_EQ(Form->Session.Firmware.Device.MinorVersion, 1);
  EXPECT_EQ(Form->VersionDlg["NameLabel"].Caption, "KTP830 Quell");
  EXPECT_EQ(Form->VersionDlg["ProdNumEdit"].Caption, "58");
  EXPECT_EQ(Form->VersionDlg["ProjNumEdit"].Caption, "18");
  EXPECT_EQ(Form->VersionDlg["MajorVerEdit"].Caption, "0");
  EXPECT_EQ(Form->VersionDlg["MinorVerEdit"].Caption, "1");
}

// With the fixture's default chip nothing is offered, so the version-button path shows the dialog
// once and returns true.
TEST_F(FirmwareCheck, TheVersionButtonShowsTheDialogWhenNothingIsOffered) {
  ASSERT_TRUE(OpenSession());
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(true));
  EXPECT_EQ(Host.Shown, (std::vector<std::pair<TFormId, bool>>{{TFormId::VersionDlg, true}}));
  EXPECT_EQ(Form->VersionDlg["NameLabel"].Caption, "KTP810");
}

// One session checks four chips in turn. Each check must reset visibility, so a page shown for one
// chip is hidden again for the next.
TEST_F(FirmwareCheck, TheSettingsWindowFollowsTheChip) {
  const struct {
    TSimChipConfig Chip;
    bool RxToTxPage, StandardGestures, VandorGestures;
  } Cases[] = {
      {TSimChipConfig::For(TSimDevice::KTP810), false, true, false},
      {TSimChipConfig::For(TSimDevice::KTP820), true, true, false},
      {TSimChipConfig::For(TSimDevice::Vandor), false, false, true},
      {TSimChipConfig::For(TSimDevice::Quell), true, true, false},
  };
  ASSERT_TRUE(OpenSession());
  for (const auto& Case : Cases) {
    UseChip(Case.Chip);
    EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
    TControlStates& Settings = Form->SettingsForm.Controls;
    EXPECT_EQ(Settings["KTP820Tab"].Visible, Case.RxToTxPage) << Case.Chip.ProjectNumber;
    EXPECT_EQ(Settings["Def_MFG_En_Panel"].Visible, Case.StandardGestures);
    EXPECT_EQ(Settings["Vandor_MFG_En_Panel"].Visible, Case.VandorGestures);
    EXPECT_EQ(Settings["HoldScrollGroup"].Visible, Case.VandorGestures);
  }
}

// For a supported chip, the check stops the stream, reads the identification, writes, then sets
// the long-streaming length and restarts streaming.
TEST_F(FirmwareCheck, ASupportedChipGetsTheStreamBackAnUnsupportedOneDoesNot) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  ClearWire();
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  const uint16_t Block = Form->Session.Addresses.adr_ProductNumber;
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::I2CRead,
                                              ctcmd::CommsWrite, ctcmd::SetLongStreamingLength,
                                              ctcmd::StartLongStreaming}));
  // The read's payload is the block address, high byte first, then the length 6. For example, an
  // address of 0x1234 gives 0x12, 0x34, 6.
  EXPECT_EQ(Wire()[2].PayloadBytes(3), (std::vector<uint8_t>{static_cast<uint8_t>(Block >> 8), static_cast<uint8_t>(Block), 6}));

  // An unsupported chip on the same session gets the same commands up to the write, but streaming
  // is not restarted and the question is an error box.
  UseChip(Product(58, 16));
  Prompt.Answer({OK});
  ClearWire();
  EXPECT_FALSE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::GetVersion, ctcmd::StopStreaming, ctcmd::I2CRead, ctcmd::CommsWrite}));
  WithCT([](TSimCT& C) { EXPECT_FALSE(C.IsStreaming()); });
  EXPECT_EQ(Prompt.Asked.back().Type, TMsgDlgType::mtError);
}

// The two checks collect three questions: the newer-firmware warning, then the update offer and
// the keep-settings question. No programmer is installed, so answering No ends in the launch error
// message.
TEST_F(FirmwareCheck, QuestionsHaveTheirKindsAndButtons) {
  UseChip(Chip(TSimDevice::KTP820, 2, 3));
  ASSERT_TRUE(OpenSession());
  Prompt.Answer({OK});
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  UseChip(Chip(TSimDevice::KTP820, 1, 0));
  Prompt.Answer({OK, No});
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  ASSERT_EQ(Prompt.Asked.size(), 3u);
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbOK);
  EXPECT_EQ(Prompt.Asked[1].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(Prompt.Asked[1].Buttons, TMsgDlgButtons::mbOKCancel);
  EXPECT_EQ(Prompt.Asked[2].Type, TMsgDlgType::mtConfirmation);
  EXPECT_EQ(Prompt.Asked[2].Buttons, TMsgDlgButtons::mbYesNo);
  EXPECT_TRUE(HasMessage("Error launching Virelo Flash Programmer", TVrlItemType::aError)) << "none installed";
}

// Cancel leaves the module flag set for an early-module chip. A later check on a regular chip must
// still program the regular image rather than the module-defaults one.
TEST_F(FirmwareCheck, ACheckForAnotherChipForgetsAnEarlierModuleFlag) {
  UseChip(Chip(TSimDevice::KTP810, 0, 1));
  InstallStandInProgrammer();
  ASSERT_TRUE(OpenSession());
  Prompt.Answer({Cancel});
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_TRUE(Form->Session.Firmware.ModuleImagePending());

  UseChip(Chip(TSimDevice::KTP810, 1, 0));
  Prompt.Answer({OK, No});
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_EQ(StandInArguments(), (std::vector<std::string>{Form->Session.Firmware.FirmwareFiles.KTP810BL, "74"}));
}

// ---- The version button hands offers over to the Start button ----

TEST_F(FirmwareCheck, OutdatedFirmwareFoundByTheVersionButtonIsOfferedByTheStart) {
  // On the version-button path, an outdated chip is not offered by the button. The Start button
  // asks the question once and, after Cancel, ends with FWasDisp cleared and no dialog shown.
  UseChip(Chip(TSimDevice::KTP830, 1, 5));
  ASSERT_TRUE(OpenSession());
  Prompt.Answer({Cancel});
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(true));
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, Outdated("KTP830"));
  EXPECT_FALSE(Form->Session.Firmware.FWasDisp) << "the start took the hand-over and ended";
  EXPECT_EQ(Host.TimesShown(TFormId::VersionDlg), 0);
}

// While streaming, a minor update found by the button is asked at once. Declining it still shows
// the dialog and leaves the stream running.
TEST_F(FirmwareCheck, MinorUpdatesFoundByTheVersionButtonWhileStreamingAreOfferedAtOnce) {
  UseChip(Chip(TSimDevice::KTP810, 2, 1));
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  Prompt.Answer({Cancel});
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(true));
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, Minor("KTP810"));
  EXPECT_FALSE(Form->Session.Firmware.FAutoUpdateCancel) << "a declined minor update does not stop the session";
  EXPECT_EQ(Host.Shown, (std::vector<std::pair<TFormId, bool>>{{TFormId::VersionDlg, true}}));
  WithCT([](TSimCT& C) { EXPECT_TRUE(C.IsStreaming()); });
}

// An old-layout chip with project 0 takes the same hand-over to the Start button as outdated
// firmware.
TEST_F(FirmwareCheck, OlderFirmwareFoundByTheVersionButtonIsOfferedByTheStart) {
  UseChip(Product(52, 0, true));
  ASSERT_TRUE(OpenSession());
  Prompt.Answer({Cancel});
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(true));
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, R100Firmware("KTP820"));
  EXPECT_FALSE(Form->Session.Firmware.FWasDisp);
}

// ---- The identification read ----

// A chip that never answers.
class TSilentDut : public TSimDut {
public:
  // Every read and write fails and stream cycles do nothing, so each identification read goes
  // unanswered.
  bool Read(uint16_t, size_t, uint8_t*) override { return false; }
  bool Write(uint16_t, const uint8_t*, size_t) override { return false; }
  void OnStreamCycle() override {}
};

// One injected error on the first read makes the check set up comms, switch to event mode, wait
// for ready, and read again. The retry reaches the normal chip and succeeds.
TEST_F(FirmwareCheck, AnUnansweredIdentificationReadIsRetriedInEventMode) {
  ASSERT_TRUE(OpenSession());
  WithCT([](TSimCT& C) { C.InjectErrorReply(0x1203, ctcmd::I2CRead); });
  ClearWire();
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_EQ(WireCommands(), (std::vector<int>{ctcmd::I2CRead, ctcmd::SetupComms, ctcmd::EventMode, ctcmd::WaitForRdy,
                                              ctcmd::I2CRead, ctcmd::CommsWrite}));
  EXPECT_TRUE(Form->Session.Access.EventMode());
  EXPECT_EQ(Form->VersionDlg["NameLabel"].Caption, "KTP810");
  EXPECT_EQ(Form->Session.MessageBox.Count(), 1) << "the first failure is not reported";
}

// With the silent chip, both reads fail and the timeout is reported. Event mode and power stay on,
// and the last two commands still restart the stream, even though the check returns false.
TEST_F(FirmwareCheck, AChipThatNeverAnswersFailsTheCheck) {
  ASSERT_TRUE(OpenSession());
  ASSERT_TRUE(StartStream());
  WithCT([](TSimCT& C) { C.SetDut(std::make_unique<TSilentDut>()); });
  ClearWire();
  EXPECT_FALSE(Form->Session.Firmware.CheckVersion(false));
  const std::vector<int> Commands = WireCommands();
  ASSERT_GE(Commands.size(), 2u);
  EXPECT_EQ(std::vector<int>(Commands.end() - 2, Commands.end()),
            (std::vector<int>{ctcmd::SetLongStreamingLength, ctcmd::StartLongStreaming}));
  EXPECT_EQ(std::count(Commands.begin(), Commands.end(), ctcmd::I2CRead), 2) << "once more in event mode";
  EXPECT_TRUE(HasMessage("Device not ready (Timeout)", TVrlItemType::aError));
  EXPECT_TRUE(Form->Session.Access.EventMode());
  EXPECT_TRUE(Form->Session.PowerOn());
}

// When ready never comes, the switch to event mode fails. The check still returns true, but the
// session is powered off and the error text for that code is logged.
TEST_F(FirmwareCheck, AFailedSwitchToEventModeEndsTheSession) {
  ASSERT_TRUE(OpenSession());
  WithCT([](TSimCT& C) {
    C.SetDut(std::make_unique<TSilentDut>());
    C.Faults().ReadyNeverComes = true;
  });
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_FALSE(Form->Session.PowerOn());
  EXPECT_TRUE(HasMessage(ErrorCodeToText(0x1A01), TVrlItemType::aError));
}

// While settings are being loaded, the check sends nothing and returns true. A flag is set first
// so the test can see that it is cleared.
TEST_F(FirmwareCheck, NothingIsReadWhileSettingsAreApplied) {
  ASSERT_TRUE(OpenSession());
  Form->Session.Transfer.SetLoading(true);
  Form->Session.Firmware.KTP830 = true;
  ClearWire();
  EXPECT_TRUE(Form->Session.Firmware.CheckVersion(false));
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(ChipFlags(*Form), "") << "the flags are cleared all the same";
}

// ---- Firmware files ----

TEST_F(FirmwareCheck, TheTwelveImagesAreNamedBesideTheProgram) {
  // Each path must be the program's folder, the fixed subfolder and the file name. Each file must
  // exist as a regular file, so the images have to be deployed beside the program.
  const TFiles& F = Form->Session.Firmware.FirmwareFiles;
  const std::string Folder = Form->Environment.AppPath() + "KTP8XX Firmware/";
  const std::vector<std::pair<std::string, std::string>> Names{
      {F.KTP810BL, "KTP810_R200_Trackpad_40_15_2_2_BL.hex"},      {F.KTP820BL, "KTP820_R200_Trackpad_52_15_2_2_BL.hex"},
      {F.KTP830BL, "KTP830_R200_Trackpad_58_15_2_2_BL.hex"},      {F.KTP810FL, "KTP810_R200_Trackpad_40_15_2_2_FL.hex"},
      {F.KTP820FL, "KTP820_R200_Trackpad_52_15_2_2_FL.hex"},      {F.KTP830FL, "KTP830_R200_Trackpad_58_15_2_2_FL.hex"},
      {F.KTP810MX62BL, "KTP810_40_15_1_0_MX62 Defaults_BL.hex"}, {F.KTP830MX41BL, "KTP830_58_15_1_0_MX41 Defaults_BL.hex"},
      {F.VandorFL, "KTP830_R200_58_17_0_2_Vandor_FL.hex"},        {F.VandorBL, "KTP830_R200_58_17_0_2_Vandor_BL.hex"},
      {F.QuellFL, "KTP830_R200_58_18_0_1_Quell TP_FL.hex"},       {F.QuellBL, "KTP830_R200_58_18_0_1_Quell TP_BL.hex"},
  };
  for (const auto& [Built, Name] : Names) {
    EXPECT_EQ(Built, Folder + Name);
    EXPECT_TRUE(std::filesystem::is_regular_file(Built)) << Built;
  }
}

// ---- Bootloader ----

TEST_F(FirmwareCheck, TheBootloaderByteIsReported) {
  // Only these three bootloader bytes are exercised. Each one picks the box text and kind and the
  // kind of the logged item.
  const struct {
    uint8_t Byte;
    const char* Text;
    TVrlItemType Item;
    TMsgDlgType Box;
  } Cases[] = {
      {0xA5, "Bootloader present", TVrlItemType::aInfo, TMsgDlgType::mtInformation},
      {0xEE, "No bootloader present", TVrlItemType::aInfo, TMsgDlgType::mtInformation},
      {0x00, "Error reading bootloader", TVrlItemType::aError, TMsgDlgType::mtError},
  };
  ASSERT_TRUE(OpenSession());
  for (const auto& Case : Cases) {
    // A fresh default config is used on each pass with only the byte changed. Asked is cleared so
    // each pass sees exactly its own box, and the newest message-box item must carry the same
    // text.
    TSimChipConfig Config;
    Config.Bootloader = Case.Byte;
    UseChip(Config);
    Prompt.Asked.clear();
    Prompt.Answer({OK});
    // CheckBootloader returns true even when it reports a read error.
    EXPECT_TRUE(Form->Session.Firmware.CheckBootloader());
    ASSERT_EQ(Prompt.Asked.size(), 1u);
    EXPECT_EQ(Prompt.Asked[0].Text, Case.Text);
    EXPECT_EQ(Prompt.Asked[0].Type, Case.Box);
    EXPECT_EQ(Form->Session.MessageBox.Items(Form->Session.MessageBox.Count() - 1).Type, Case.Item);
    EXPECT_EQ(ItemText(Form->Session.MessageBox.Items(Form->Session.MessageBox.Count() - 1)), Case.Text);
  }
}

}  // namespace
