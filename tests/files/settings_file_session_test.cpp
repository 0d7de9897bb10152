// Settings files with a session on the simulated CT: saving the image read from the chip, loading
// it back with the bytes on the wire and on the chip checked, round trips of both layouts that
// give the same file again, bad files that send nothing, the recent list, and the start that
// loads a file instead of reading the chip.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IniReader.h"
#include "common/IniFile.h"
#include "session/SessionFixture.h"

namespace filestest {
namespace {

using sessiontest::TWireReport;
using G = TSettingsGroup;

// Adds helpers on top of SessionFixture for these tests: starting a session, saving the chip's
// image the way the save button does, editing a saved file's text in place, and checking what
// reached the wire and the simulated chip.
class SettingsFileSession : public sessiontest::SessionFixture {
protected:
  // The start button starts a session and a read; pumping until the transfer stops reading lets
  // that first read finish before any test touches the chip or the files.
  void StartSession() {
    Form->SessionHost.StartButtonClick();
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    ASSERT_EQ(Form->Session.State(), TSessionState::Running);
  }

  // Every file these tests write lives under the fixture's Folder.
  std::string File(const std::string& Name) const { return (Folder / Name).string(); }

  // The save button's way: a settings read for saving, the file named by the dialog.
  void SaveImageThroughRead(const std::string& Path) {
    // Queues the path the file dialog answers with, so the save at the end of the read writes
    // there; the read pauses streaming, and the save restarts it.
    Host.Services.Files = {Path};
    ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false, TReadPurpose::SaveSettings));
    ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
    ASSERT_TRUE(std::filesystem::exists(Path));
  }

  // Value Key of Section replaced in the file's text, nothing else touched.
  static void EditValue(const std::string& Path, const std::string& Section, const std::string& Key,
                        const std::string& Value) {
    // The section is found by its header followed by a bare "\n", so only files with LF line ends
    // can be edited. The key is the first "\nKey=" after that header, even if it lies past the
    // section's end.
    std::string Content = ReadAll(Path);
    const auto SectionAt = Content.find("[" + Section + "]\n");
    ASSERT_NE(SectionAt, std::string::npos) << Section;
    const auto KeyAt = Content.find("\n" + Key + "=", SectionAt);
    ASSERT_NE(KeyAt, std::string::npos) << Key;
    // Skips the newline, the key and the '=': for "\nMM5=12\n", KeyAt is at the '\n', Key.size()
    // is 3, so ValueAt is KeyAt + 5, at the '1'.
    const auto ValueAt = KeyAt + Key.size() + 2;
    // Replaces up to the next newline. On the last line without one, find gives npos, and replace
    // stops at the string's end.
    Content.replace(ValueAt, Content.find('\n', ValueAt) - ValueAt, Value);
    // Binary and truncating, so the text is written back exactly, with no line-end translation and
    // no leftover tail.
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Content;
  }


  // Frames are compared as the address's high byte, its low byte, then the data: address 0x1234
  // with {5, 6} matches {0x12, 0x34, 5, 6}. Data is taken by value, so the insert leaves the
  // caller's vector alone.
  bool HasCommsWrite(uint16_t Address, std::vector<uint8_t> Data) const {
    Data.insert(Data.begin(), {static_cast<uint8_t>(Address >> 8), static_cast<uint8_t>(Address)});
    for (const auto& Frame : CommsWrites())
      if (Frame == Data) return true;
    return false;
  }

  bool Sent(int Command) const {
    const std::vector<int> Commands = WireCommands();
    return std::find(Commands.begin(), Commands.end(), Command) != Commands.end();
  }

  // Returns 0 if the simulated read fills nothing.
  uint8_t ChipByte(uint16_t Address) {
    uint8_t Value = 0;
    WithChip([&](TSimTrackpad& Chip) { Chip.Read(Address, 1, &Value); });
    return Value;
  }

  // Offset is relative to adr_SystemControl0, where the image file's Memory Map starts, so
  // Offset(F) is the k of the key "MMk" that holds register F.
  uint16_t Adr(const char* Field) const { return RegisterAddress(Form->Session.Addresses, Field); }
  int Offset(const char* Field) const { return Adr(Field) - Form->Session.Addresses.adr_SystemControl0; }
};

// Each of the 671 MMk values must be the decimal text of the chip byte at adr_SystemControl0 + k.
TEST_F(SettingsFileSession, ImageFileHoldsTheImageReadFromTheChip) {
  StartSession();
  SaveImageThroughRead(File("chip.ini"));
  const TIniText Ini = ReadIni(File("chip.ini"));
  const auto& MM = Ini.Find("Memory Map")->Values;
  ASSERT_EQ(MM.size(), 671u);
  std::vector<uint8_t> Chip(671);
  WithChip([&](TSimTrackpad& C) { C.Read(Form->Session.Addresses.adr_SystemControl0, Chip.size(), Chip.data()); });
  for (size_t k = 0; k < MM.size(); ++k) ASSERT_EQ(MM[k].second, std::to_string(Chip[k])) << "MM" << k;
  EXPECT_TRUE(HasMessage(kSettingsSavedText, TVrlItemType::aInfo));
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming) << "the read paused the stream; saving restarts it";
}

TEST_F(SettingsFileSession, LoadedImageGoesToTheChipAndSavesToTheSameFile) {
  StartSession();
  const std::string A = File("a.ini");
  SaveImageThroughRead(A);
  // The byte four past adr_SnapThreshold is the one that later shows in TouchSetSpin.
  const int TouchSet = Offset("adr_SnapThreshold") + 4;
  const int Adjust = Offset("adr_ATICAdjustStart") + 3;
  const int Comp = Offset("adr_ATICompensationStart");
  EditValue(A, "Memory Map", "MM" + std::to_string(TouchSet), "33");
  EditValue(A, "Memory Map", "MM" + std::to_string(Adjust), "251");
  EditValue(A, "Memory Map", "MM" + std::to_string(Comp), "333");  // taken modulo 256: 77
  const TIniText File = ReadIni(A);
  const auto& MM = File.Find("Memory Map")->Values;

  Form->SettingsFile = A;
  // Clearing the wire leaves only the load's own traffic to check.
  ClearWire();
  ASSERT_TRUE(Form->SettingsFiles.LoadSettingsNonVol(true));

  // The configuration and system-control bytes, then the non-volatile block from the file.
  const int NonVol = Offset("adr_ATICAdjustStart");
  std::vector<uint8_t> Block;
  // Values are reduced modulo 256 like the load does, so the edited 333 is expected on the chip as
  // 77 inside the 506-byte block.
  for (int k = NonVol; k < NonVol + 506; ++k) Block.push_back(static_cast<uint8_t>(std::stoi(MM[k].second) % 256));
  const std::vector<sessiontest::TLongWrite> Writes = LongWrites();
  ASSERT_EQ(Writes.size(), 1u);
  EXPECT_EQ(Writes[0].Address, Adr("adr_ATICAdjustStart"));
  EXPECT_EQ(Writes[0].Bytes, Block);
  // The expected pair comes from MM2 and MM3, so adr_ConfigSettings0 is taken to sit at offset 2.
  EXPECT_TRUE(HasCommsWrite(Adr("adr_ConfigSettings0"), {static_cast<uint8_t>(std::stoi(MM[2].second)),
                                                          static_cast<uint8_t>(std::stoi(MM[3].second))}));
  std::vector<uint8_t> Thresholds;
  for (int k = Offset("adr_SnapThreshold"); k < Offset("adr_SnapThreshold") + 6; ++k)
    Thresholds.push_back(static_cast<uint8_t>(std::stoi(MM[k].second)));
  EXPECT_TRUE(HasCommsWrite(Adr("adr_SnapThreshold"), Thresholds)) << "the groups before the block as frames";
  EXPECT_EQ(ChipByte(Adr("adr_ATICAdjustStart") + 3), 251);
  EXPECT_EQ(ChipByte(Adr("adr_ATICompensationStart")), 77);
  EXPECT_EQ(ChipByte(Adr("adr_SnapThreshold") + 4), 33) << "the thresholds before the block are written too";

  TSettingsModel& Model = Form->SettingsForm.Model;
  EXPECT_EQ(Model.Controls["TouchSetSpin"].Value, 33);
  EXPECT_EQ(Model.FPrevCompValues[0], 77);
  // After a load, the loaded values become the model's baseline, so nothing counts as changed.
  EXPECT_FALSE(Model.AnyChanged());
  EXPECT_TRUE(HasMessage(kSettingsLoadedText, TVrlItemType::aInfo));
  EXPECT_EQ(Form->Session.State(), TSessionState::Running);
  EXPECT_TRUE(Form->Session.VireloHidTool1.IsStreaming());

  // The file is normalised (333 became 77): saving the chip now gives it back byte for byte.
  EditValue(A, "Memory Map", "MM" + std::to_string(Comp), "77");
  // The qualification is needed because the local TIniText named File hides the member function.
  SaveImageThroughRead(this->File("b.ini"));
  EXPECT_EQ(ReadAll(this->File("b.ini")), ReadAll(A));
}

TEST_F(SettingsFileSession, GroupFileRoundTripGoesToTheChipAndGivesTheSameFile) {
  StartSession();
  const std::string A = File("groups-a.ini");
  ASSERT_TRUE(Form->SettingsFiles.SaveGroupFile(A));
  // Each edit targets a different group: Setup4 lands at adr_SnapThreshold + 4, Value0 of TouchThr
  // at adr_TTAdjustStart, and Value150 of ATIC at adr_ATIC.
  EditValue(A, "Thresholds", "Setup4", "40");
  EditValue(A, "TouchThr", "Value0", "-5");
  EditValue(A, "ATIC", "Value150", "19");
  Form->SettingsFile = A;
  ClearWire();
  ASSERT_TRUE(Form->SettingsFiles.LoadSettingsNonVol(true));
  // -5 is stored as its 8-bit two's complement, 256 - 5 = 251 = 0xFB; saving again must give back
  // "-5", not 251.
  EXPECT_EQ(ChipByte(Adr("adr_TTAdjustStart")), 0xFB);
  EXPECT_EQ(ChipByte(Adr("adr_ATIC")), 19);
  EXPECT_EQ(ChipByte(Adr("adr_SnapThreshold") + 4), 40);
  EXPECT_EQ(Form->SettingsForm.Model.Grid.GridThr[0][0], "-5");
  EXPECT_EQ(Form->SettingsForm.Controls["ATICGloSpin"].Value, 19);
  ASSERT_TRUE(Form->SettingsFiles.SaveGroupFile(File("groups-b.ini")));
  EXPECT_EQ(ReadAll(File("groups-b.ini")), ReadAll(A));
  const TIniText B = ReadIni(File("groups-b.ini"));
  EXPECT_EQ(B.Find("TouchThr")->Values[0].second, "-5");
}

// The bytes a group file has no group for (here the settings version) stay as the chip has them,
// whatever the window's image buffer held before (nothing read yet, or an older chip's).
TEST_F(SettingsFileSession, AGroupFileIsWrittenOverTheChipsOwnImage) {
  StartSession();
  const std::string A = File("groups.ini");
  ASSERT_TRUE(Form->SettingsFiles.SaveGroupFile(A));
  EditValue(A, "Thresholds", "Setup4", "41");
  const uint16_t Version = Adr("adr_CustomerSettingsVersion");
  // Writing straight to the simulated chip changes bytes that no group in the file covers, without
  // the window knowing.
  WithChip([&](TSimTrackpad& Chip) {
    const uint8_t Bytes[] = {3, 7};
    ASSERT_TRUE(Chip.Write(Version, Bytes, 2));
  });
  TVrlByteArray& Image = Form->Session.Transfer.FAllNonVol;
  // A buffer full of 0x5A would show on the chip if the load started from the buffer instead of
  // from the chip's own bytes.
  std::fill(Image.begin(), Image.end(), uint8_t{0x5A});  // what the buffer last held
  Form->SettingsFile = A;
  ASSERT_TRUE(Form->SettingsFiles.LoadSettingsNonVol(true));
  EXPECT_EQ(ChipByte(Adr("adr_SnapThreshold") + 4), 41);
  EXPECT_EQ(ChipByte(Version), 3) << "the chip's settings version is kept";
  EXPECT_EQ(ChipByte(Version + 1), 7);
  EXPECT_TRUE(HasMessage(kSettingsLoadedText, TVrlItemType::aInfo));
}

// One row of the refused-file table: Name becomes the test's name and Content the file's text.
// Items are the message items the load must add, and Box is the text of the single error dialog
// expected.
struct TRefusedFile {
  const char* Name;
  std::string Content;
  std::vector<std::string> Items;  // error items added
  const char* Box;                 // error box, none when null
};

class RefusedFile : public SettingsFileSession, public testing::WithParamInterface<TRefusedFile> {};

TEST_P(RefusedFile, SendsNothingAndLeavesTheWindowAsItWas) {
  const TRefusedFile& c = GetParam();
  StartSession();
  std::ofstream(File("bad.ini")) << c.Content;
  Form->SettingsFile = File("bad.ini");
  TSettingsModel& Model = Form->SettingsForm.Model;
  // Snapshots of the model's previous values, used to prove that a refused load leaves the window
  // unchanged.
  const auto Thresholds = Model.FPrevThrValues;
  const auto GUI = Model.FPrevSetupCheckStates;
  // Only rows with a box queue an OK answer, so the dialog does not wait.
  if (c.Box) Prompt.Answer({TModalResult::mrOk});
  // Only messages added after this count are compared with the row's items.
  const int ItemsBefore = Form->Session.MessageBox.Count();
  ClearWire();
  EXPECT_FALSE(Form->SettingsFiles.LoadSettingsNonVol(true));
  EXPECT_TRUE(Wire().empty());
  EXPECT_EQ(Model.FPrevThrValues, Thresholds);
  EXPECT_EQ(Model.FPrevSetupCheckStates, GUI);
  const std::vector<std::string> All = Messages();
  EXPECT_EQ(std::vector<std::string>(All.begin() + ItemsBefore, All.end()), c.Items);
  if (c.Box) {
    ASSERT_EQ(Prompt.Asked.size(), 1u);
    EXPECT_EQ(Prompt.Asked[0].Text, c.Box);
    EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtError);
  }
  // No load is left pending or running once the file is refused.
  EXPECT_FALSE(Form->Session.Transfer.DoLoadSettings);
  EXPECT_FALSE(Form->Session.Transfer.Loading());
}

// Rows cover the refusal cases: a device other than R200; a file with neither layout; a value that
// is not a number in the last key; cuts just before "MM400=" or after its first three characters
// "MM4", both reported as the missing key MM400; and a group file without [Thresholds]. The last
// lambda names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedFile,
    testing::Values(
        TRefusedFile{"OtherDevice", "[IC]\nDevice=KTP8XX-R100\n[Memory Map]\nMM0=1\n",
                     {"Invalid settings file selected!"}, kInvalidSettingsFileBox},
        TRefusedFile{"NeitherLayout", "[IC]\nDevice=KTP8XX-R200\n[GUI]\nSetup0=9\n",
                     {"Invalid settings file selected!"}, kNoSettingsLayoutBox},
        TRefusedFile{"NotANumberLate", ImageFileText({{"MM670", "MM670=x"}}),
                     {"Error loading settings!", "[Memory Map] MM670=x is not a number"}, nullptr},
        // Cut short after MM399: before, the missing keys went to the chip as zeros.
        TRefusedFile{"CutAfterMM399", ImageFileText().substr(0, ImageFileText().find("MM400=")),
                     {"Error loading settings!", "Settings file without the key MM400 in [Memory Map]"}, nullptr},
        TRefusedFile{"CutMidLine", ImageFileText().substr(0, ImageFileText().find("MM400=") + 3),
                     {"Error loading settings!", "Settings file without the key MM400 in [Memory Map]"}, nullptr},
        TRefusedFile{"GroupWithoutSection",
                     "[IC]\nDevice=KTP8XX-R200\n[Streaming]\nSetup=0\n[GUI]\nSetup0=0\nSetup1=0\nSetup2=0\nSetup3=0\n"
                     "Setup4=0\nSetup5=0\n[SysControl]\nSetup0=1\nSetup1=0\nSetup2=0\nSetup3=0\n",
                     {"Error loading settings!", "Settings file without the section [Thresholds]"}, nullptr}),
    [](const testing::TestParamInfo<TRefusedFile>& Info) { return std::string(Info.param.Name); });

// Saving one.ini twice adds it once, and entries keep the order of their first save. The names
// list holds file names only. The first saved path becomes the chosen file and stays so after
// two.ini is saved.
TEST_F(SettingsFileSession, SavedPathJoinsTheRecentListOnceAndBecomesTheChosenFile) {
  StartSession();
  ASSERT_TRUE(Form->SettingsFile.empty());
  SaveImageThroughRead(File("one.ini"));
  SaveImageThroughRead(File("one.ini"));
  SaveImageThroughRead(File("two.ini"));
  EXPECT_EQ(Form->SettingsForm.RecentSettingsList, (std::vector<std::string>{File("one.ini"), File("two.ini")}));
  EXPECT_EQ(Form->SettingsForm.RecentSettingsListNames, (std::vector<std::string>{"one.ini", "two.ini"}));
  EXPECT_EQ(Form->SettingsFile, File("one.ini"));
  // The list is also stored in the environment's ini file as Recent0, Recent1, and reading it back
  // gives the same list.
  const TIniText State = ReadIni(Form->Environment.IniFilePath());
  const TIniSection* Section = State.Find("SettingsForm");
  ASSERT_NE(Section, nullptr);
  EXPECT_EQ(Section->Values, (std::vector<std::pair<std::string, std::string>>{{"Recent0", File("one.ini")},
                                                                               {"Recent1", File("two.ini")}}));
  const std::vector<std::string> Saved = Form->SettingsForm.RecentSettingsList;
  Form->SettingsForm.ReadRecentList(TIniFile(Form->Environment.IniFilePath()));
  EXPECT_EQ(Form->SettingsForm.RecentSettingsList, Saved);
}

TEST_F(SettingsFileSession, SavedPathFollowsTheStoredListWithoutTakingItsKeys) {
  // The folder is made first because std::ofstream does not create folders.
  std::filesystem::create_directories(std::filesystem::path(Form->Environment.IniFilePath()).parent_path());
  // Written before the session starts, so the window begins with two stored entries.
  std::ofstream(Form->Environment.IniFilePath()) << "[SettingsForm]\nRecent0=/old/first.ini\nRecent1=/old/second.ini\n";
  StartSession();
  SaveImageThroughRead(File("new.ini"));
  const TIniText State = ReadIni(Form->Environment.IniFilePath());
  // The new path is added after the stored entries as Recent2, and the existing keys keep their
  // names.
  EXPECT_EQ(State.Find("SettingsForm")->Values,
            (std::vector<std::pair<std::string, std::string>>{
                {"Recent0", "/old/first.ini"}, {"Recent1", "/old/second.ini"}, {"Recent2", File("new.ini")}}));
}

TEST_F(SettingsFileSession, CancelledDialogSavesNothing) {
  StartSession();
  // One cancelled answer for each of the two ways a save asks for a path.
  Host.Services.Files = {std::nullopt, std::nullopt};
  EXPECT_FALSE(Form->SettingsFiles.SaveSettings());
  ASSERT_TRUE(Form->Session.Transfer.ReadAllVol(false, TReadPurpose::SaveSettings));
  ASSERT_TRUE(PumpUntil([&] { return !Form->Session.Transfer.Reading(); }));
  EXPECT_TRUE(Form->SettingsForm.RecentSettingsList.empty());
  EXPECT_FALSE(HasMessage(kSettingsSavedText, TVrlItemType::aInfo));
  // Even with no file saved, the read for saving still restarts streaming.
  EXPECT_EQ(WireCommands().back(), ctcmd::StartLongStreaming);
}

TEST_F(SettingsFileSession, StartWithTheLoadOptionWritesTheFileInsteadOfReadingTheChip) {
  StartSession();
  const std::string A = File("start.ini");
  SaveImageThroughRead(A);
  EditValue(A, "Memory Map", "MM" + std::to_string(Offset("adr_TTAdjustStart") + 7), "250");
  // The button toggles; the session must be Idle before the second click.
  Form->SessionHost.StartButtonClick();  // stop
  ASSERT_EQ(Form->Session.State(), TSessionState::Idle);
  Form->SettingsFile = A;
  Form->SettingsForm.LoadSettings = true;
  ClearWire();
  Form->SessionHost.StartButtonClick();
  EXPECT_EQ(Form->Session.State(), TSessionState::Running);
  // With the load option set, starting writes the file's image, so no settings read goes on the
  // wire.
  EXPECT_FALSE(Sent(ctcmd::ReadLongBuffer)) << "the chip's settings are not read";
  ASSERT_EQ(LongWrites().size(), 1u);
  EXPECT_EQ(LongWrites()[0].Address, Adr("adr_ATICAdjustStart"));
  EXPECT_EQ(ChipByte(Adr("adr_TTAdjustStart") + 7), 250);
  EXPECT_TRUE(Form->Session.VireloHidTool1.IsStreaming());
  EXPECT_TRUE(HasMessage(kSettingsLoadedText, TVrlItemType::aInfo));
}

}  // namespace
}  // namespace filestest
