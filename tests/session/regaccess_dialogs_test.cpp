// The slave-address dialog and the Send Commands window, as the main window drives them.

#include <gtest/gtest.h>

#include <fstream>

#include "SessionFixture.h"

namespace {

using namespace sessiontest;

// ---- The address dialog on its own ----

TEST(AddressDialog, KeyFilterPassesHexDigitsAndBackspaceOnly) {
  // Control characters are printed as numbers, since they would not show in a failure message.
  for (char Key : std::string("0123456789ABCDEFabcdef\b")) EXPECT_TRUE(TAddressDialog::KeyAccepted(Key)) << Key;
  for (char Key : std::string("GgxX -+.,\t\r\n\x1b")) EXPECT_FALSE(TAddressDialog::KeyAccepted(Key)) << int(Key);
}

// The text is hexadecimal: one or two digits from 0x08 to 0x77, so "07" and "78" lie just outside
// and three digits fail even with a valid value.
TEST(AddressDialog, AddressesFrom8To119AreValid) {
  const struct {
    const char* Text;
    bool Valid;
  } Cases[] = {{"08", true}, {"8", true},  {"77", true},  {"74", true},   {"07", false}, {"78", false},
               {"", false},  {"0", false}, {"FF", false}, {"7G", false}, {"080", false}, {"4a", true}};
  for (const auto& Case : Cases) EXPECT_EQ(TAddressDialog::ValidAddress(Case.Text), Case.Valid) << Case.Text;
}

// Both buttons are checked, since an invalid text must block Cancel as well as OK.
TEST(AddressDialog, AnInvalidTextIsRestoredAndClosingRefusedWhicheverButton) {
  for (TModalResult Button : {TModalResult::mrOk, TModalResult::mrCancel}) {
    TAddressDialog Dialog;
    TScriptedPrompt Prompt;
    Dialog.AddressEdit = "44";
    // FormActivate before editing records "44" as the text to restore.
    Dialog.FormActivate();
    Dialog.AddressEdit = "07";
    Prompt.Answer({TModalResult::mrOk});
    // The refusal restores the recorded text, leaves no modal result and shows a single error
    // prompt with only an OK button.
    EXPECT_FALSE(Dialog.FormCloseQuery(Button, Prompt));
    EXPECT_EQ(Dialog.AddressEdit, "44");
    EXPECT_EQ(Dialog.ModalResult(), TModalResult::mrNone);
    ASSERT_EQ(Prompt.Asked.size(), 1u);
    EXPECT_EQ(Prompt.Asked[0].Text, "Invalid address entered!");
    EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbOK);
    // The restored text is valid: the same button closes now.
    EXPECT_TRUE(Dialog.FormCloseQuery(Button, Prompt));
    EXPECT_EQ(Dialog.ModalResult(), Button);
  }
}

// ---- The main window's "Set slave address" ----

class SlaveAddress : public SessionFixture {
protected:
  // The dialog as a user drives it: opens, the text typed, then the buttons pressed in turn until
  // the dialog closes.
  void ScriptDialog(const std::string& Typed, std::vector<TModalResult> Buttons) {
    // The hook stands in for the modal show: it activates the dialog, types, then presses each
    // button until one closes it. Typed and Buttons are captured by value, since the hook runs
    // after ScriptDialog returns.
    Host.OnShowForm = [this, Typed, Buttons](TFormId Form, bool Modal) {
      ASSERT_EQ(Form, TFormId::AddressDialog);
      ASSERT_TRUE(Modal);
      this->Form->Session.AddressDialog.FormActivate();
      this->Form->Session.AddressDialog.AddressEdit = Typed;
      for (TModalResult Button : Buttons)
        if (this->Form->Session.AddressDialog.FormCloseQuery(Button, Prompt)) return;
      FAIL() << "the dialog did not close";
    };
  }
};

TEST_F(SlaveAddress, OkTakesTheAddressForTheNextSetUp) {
  ScriptDialog("44", {TModalResult::mrOk});
  // The new address goes to the device object and is used by the next SetupCT.
  Form->Engineering.SetSlaveAddress();
  EXPECT_EQ(Form->Session.KTP640Device1.I2CAddress(), "44");
  EXPECT_EQ(Form->Session.AddressDialog.AddressEdit, "44");
  EXPECT_TRUE(HasMessage("Slave address changed : 0x44", TVrlItemType::aInfo));

  ASSERT_EQ(Form->Session.KTP640Device1.SetupCT(), 0);
  EXPECT_EQ(Link().I2C.Address, 0x44);
}

TEST_F(SlaveAddress, CancelKeepsTheFormerAddress) {
  ScriptDialog("44", {TModalResult::mrCancel});
  Form->Engineering.SetSlaveAddress();
  // "74" is the address the fixture starts with; Cancel leaves both the dialog text and the device
  // at it.
  EXPECT_EQ(Form->Session.AddressDialog.AddressEdit, "74");
  EXPECT_EQ(Form->Session.KTP640Device1.I2CAddress(), "74");
  EXPECT_EQ(Form->Session.MessageBox.Count(), 1);
}

TEST_F(SlaveAddress, AnInvalidAddressIsRefusedUntilTheRestoredOneIsAccepted) {
  // The first OK is refused and restores "74"; the second OK then closes with that address.
  ScriptDialog("78", {TModalResult::mrOk, TModalResult::mrOk});
  Prompt.Answer({TModalResult::mrOk});
  Form->Engineering.SetSlaveAddress();
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, "Invalid address entered!");
  EXPECT_EQ(Form->Session.KTP640Device1.I2CAddress(), "74");
  EXPECT_TRUE(HasMessage("Slave address changed : 0x74", TVrlItemType::aInfo));
}

TEST_F(SlaveAddress, TheUpdatedI2CSetUpCarriesTheNewAddress) {
  ASSERT_TRUE(OpenSession());
  ScriptDialog("5a", {TModalResult::mrOk});
  Form->Engineering.SetSlaveAddress();
  // The message shows the address in upper case whatever case was typed.
  EXPECT_TRUE(HasMessage("Slave address changed : 0x5A", TVrlItemType::aInfo));
  Form->Session.Access.UpdateI2CSetup();
  EXPECT_EQ(Link().I2C.Address, 0x5A);
}

// ---- Send Commands ----

TEST(SendCommandsLog, ALineIsTheFirst37BytesInUpperCaseHexEachFollowedByABlank) {
  // FormatReport prints indices 0 to 36, three characters per byte, so index 37 is left out.
  TVrlByteArray Report{};
  Report[1] = 0x2A;
  Report[2] = ctcmd::CommsWrite;
  Report[3] = 4;
  Report[4] = 0xEE;
  Report[5] = 0xEE;
  Report[7] = 0x01;
  Report[36] = 0xAB;
  Report[37] = 0xCD;  // beyond the line
  std::string Expected = "00 2A 0B 04 EE EE 00 01 ";
  // Indices 8 to 35 are the 28 zero bytes between the set bytes and index 36.
  for (int i = 8; i < 36; ++i) Expected += "00 ";
  Expected += "AB ";
  EXPECT_EQ(TSendCommandsLog::FormatReport(Report), Expected);
}

TEST(SendCommandsLog, SavingWritesTheLinesAndMarksTheListAfterwards) {
  TSendCommandsLog Log;
  std::vector<TSendCommandsChange> Changes;
  // Records every change the log reports, so the clearing at the end can be checked.
  Log.OnChange = [&](TSendCommandsChange Change) { Changes.push_back(Change); };
  TVrlByteArray Report{};
  Report[2] = 9;
  Log.Receive(Report);
  // A received report's line becomes the selected one.
  EXPECT_EQ(Log.ItemIndex(), 0);

  // The process ID in the name keeps parallel runs from sharing the file.
  const auto File = std::filesystem::temp_directory_path() / ("sendcommands-" + std::to_string(getpid()) + ".txt");
  ASSERT_TRUE(Log.Button1Click(File.string()));
  EXPECT_EQ(Log.Lines().back(), "File saved successfully");
  EXPECT_EQ(Log.ItemIndex(), 1);
  std::ifstream In(File);
  std::vector<std::string> Saved;
  for (std::string Line; std::getline(In, Line);) Saved.push_back(Line);
  // The file is written before the marker line is added, so the first save holds only the report
  // line.
  EXPECT_EQ(Saved, std::vector<std::string>{Log.Lines()[0]}) << "the marker only from the next save on";

  ASSERT_TRUE(Log.Button1Click(File.string()));
  std::ifstream Again(File);
  Saved.clear();
  for (std::string Line; std::getline(Again, Line);) Saved.push_back(Line);
  EXPECT_EQ(Saved, (std::vector<std::string>{Log.Lines()[0], "File saved successfully"}));
  std::filesystem::remove(File);

  EXPECT_FALSE(Log.Button1Click("/nonexistent-folder/x.txt"));
  // Three lines: the report and two save markers; the failed save added none.
  EXPECT_EQ(Log.Lines().size(), 3u);

  Log.Button2Click();
  EXPECT_TRUE(Log.Lines().empty());
  // Button2Click empties the list, clears the selection and reports Cleared.
  EXPECT_EQ(Log.ItemIndex(), -1);
  EXPECT_EQ(Changes.back(), TSendCommandsChange::Cleared);
}

class SendCommandsWindow : public SessionFixture {};

TEST_F(SendCommandsWindow, LogsEveryReportWhileShownAndKeepsLinesAndPositionWhenClosed) {
  Form->Engineering.ShowSendCommands();
  EXPECT_EQ(Host.Shown.back(), std::make_pair(TFormId::SendCommands, false));
  ClearWire();
  ASSERT_TRUE(OpenSession());
  const std::vector<TWireReport> Sent = Wire();
  const std::vector<std::string>& Lines = Form->SendCommands.Lines();
  // Each report sent while the window is shown gives one line, in order, formatted as FormatReport
  // formats the wire bytes in a zeroed array.
  ASSERT_EQ(Lines.size(), Sent.size());
  for (size_t i = 0; i < Sent.size(); ++i) {
    TVrlByteArray Report{};
    std::copy(Sent[i].Bytes.begin(), Sent[i].Bytes.end(), Report.begin());
    EXPECT_EQ(Lines[i], TSendCommandsLog::FormatReport(Report));
  }
  // The power-on command has no payload: zeros after its length byte.
  EXPECT_NE(std::find_if(Lines.begin(), Lines.end(),
                         [](const std::string& Line) { return Line.substr(6, 27) == "02 00 00 00 00 00 00 00 00 "; }),
            Lines.end());
  // The newest line is always the selected one.
  EXPECT_EQ(Form->SendCommands.ItemIndex(), static_cast<int>(Lines.size()) - 1);

  // Closing stores the window position; reports sent after that are not logged.
  Form->SendCommands.FormClose(321, 123);
  const size_t Logged = Lines.size();
  Form->Session.Access.UpdateI2CSetup();
  EXPECT_EQ(Form->SendCommands.Lines().size(), Logged) << "nothing is logged while the window is closed";

  Form->Engineering.ShowSendCommands();
  int Left = 0, Top = 0;
  // FormShow hands back the stored position and returns true only the first time after a close.
  EXPECT_TRUE(Form->SendCommands.FormShow(Left, Top));
  EXPECT_EQ(std::make_pair(Left, Top), std::make_pair(321, 123));
  EXPECT_FALSE(Form->SendCommands.FormShow(Left, Top)) << "applied once";
  Form->Session.Access.UpdateI2CSetup();
  EXPECT_EQ(Form->SendCommands.Lines().size(), Logged + 1);
}

}  // namespace
