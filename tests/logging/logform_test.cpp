// The log window's logic: channel selection, the exclusive channel values, the check that the
// chosen data are streamed, starting and stopping the log with its messages, a log that fails
// while running, and the choices kept in the application-state file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/ScriptedServices.h"
#include "logging/LogFileReader.h"
#include "logging/LogUnit.h"

namespace {

// Scripted answer to every message box: each call is recorded with its text, type and buttons, and
// the reply comes from the front of Answers, so a test can check both which boxes were shown and
// in what order they were answered.
class TAnswers : public IPrompt {
public:
  struct TAsked {
    std::string Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
  };
  std::vector<TAsked> Asked;
  std::deque<TModalResult> Answers;
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override {
    Asked.push_back({Text, Type, Buttons});
    // With no scripted answers left, every box is answered OK, so tests that never expect a
    // question still run through.
    if (Answers.empty()) return TModalResult::mrOk;
    const TModalResult Result = Answers.front();
    Answers.pop_front();
    return Result;
  }
};

// Each test gets a fresh form wired to recording fakes. Events collects "stream", "dialog" and
// "front" in the order the form triggers them, so tests can check that streaming is enabled before
// the save dialog opens.
class LogForm : public ::testing::Test {
protected:
  LogForm() {
    // The folder name joins the process id and the test name, so concurrent runs and separate
    // tests never share a log file. Removing it first clears leftovers from an earlier crashed
    // run.
    Dir = std::filesystem::temp_directory_path() /
          ("ktp_logform_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    FileToChoose = (Dir / "run.txt").string();
    // Bringing the window to the front is recorded as an event, which shows that it follows the
    // file dialog.
    Form.BringToFront = [this] { Events.push_back("front"); };
  }
  ~LogForm() override { std::filesystem::remove_all(Dir); }

  // Channel index is Tx * 10 + Rx, so 35 is Tx 3, Rx 5; only the channel boxes are scanned, not
  // the row and column selectors.
  std::set<int> TickedChannels() const {
    std::set<int> Ticked;
    for (int i = 0; i < kLiveChannels; ++i)
      if (Form.Controls.Find(ChannelCheckName(i))->Checked) Ticked.insert(i);
    return Ticked;
  }
  // The user ticks or unticks a box and its click handler runs.
  void Click(const std::string& Name, bool Checked, void (TLogForm::*Handler)() = nullptr) {
    // The box is set before the handler runs, so the handler reads the new state. Passing no
    // handler lets a test call an indexed handler such as TxCheckClick(3) itself.
    Form.Controls.SetChecked(Name, Checked);
    if (Handler) (Form.*Handler)();
  }
  std::vector<std::string> Messages(TVrlItemType Type) const {
    std::vector<std::string> Texts;
    for (int i = 0; i < MessageBox.Count(); ++i)
      if (MessageBox.Items(i).Type == Type) Texts.push_back(MessageBox.Items(i).Text.substr(1));
    return Texts;
  }
  void Publish(int Count) {
    // Every published frame carries the same live data, so only the frame count affects what the
    // logger writes.
    for (int i = 0; i < Count; ++i) Frames.Publish({Live, 0, 0});
  }

  std::filesystem::path Dir;
  std::string FileToChoose;
  // When set, the save dialog returns no file, as if the user had cancelled.
  bool Cancel = false;
  std::vector<std::string> Events;
  TFrameStream Frames;
  TVrlListBox MessageBox;
  TAnswers Prompt;
  TStreamLayout Stream;  // the XY block only, as the settings window starts
  TChannelGridCells Grid;
  bool ALP = false;
  // Each options mask the form asks to stream, in call order; stays empty when streaming is never
  // requested.
  std::vector<uint16_t> Enabled;
  TLiveData Live;
  // The save dialog answers FileToChoose, or cancels.
  class TLogDialogs : public TScriptedServices {
  public:
    explicit TLogDialogs(LogForm& Test) : FTest(Test) {}
    std::optional<std::string> ChooseSaveFile(const TFileDialog& Dialog) override {
      // The event is recorded before the cancel check, so a cancelled dialog still appears in
      // Events.
      FTest.Events.push_back("dialog");
      FileDialogs.push_back(Dialog);
      if (FTest.Cancel) return std::nullopt;
      return FTest.FileToChoose;
    }

  private:
    LogForm& FTest;
  } Dialogs{*this};
  // Declared after every member it refers to, so Frames, MessageBox, Prompt, Dialogs and the rest
  // are constructed first. The clock always returns the same wall time.
  TLogForm Form{TLogFormLinks{Frames, MessageBox, Prompt, Dialogs, Stream, Grid, [this] { return ALP; },
                              [this](uint16_t Options) {
                                Events.push_back("stream");
                                Enabled.push_back(Options);
                              }},
                [] { return TWallTime{10, 0, 0, 0}; }};
};

// ---- Selection ------------------------------------------------------------------------------

TEST_F(LogForm, RowAndColumnChecksTickAndUntickTheirSelectors) {
  // Tx3 ticks row 3 (30 to 39), Rx5 ticks column 5 (5, 15, ..., 145), and unticking Tx3 clears row
  // 3 again, including 35. That leaves column 5 without channel 35: 14 channels.
  Click("Tx3Check", true, nullptr);
  Form.TxCheckClick(3);
  Click("Rx5Check", true);
  Form.RxCheckClick(5);
  Click("Tx3Check", false);
  Form.TxCheckClick(3);
  std::set<int> Expected;
  for (int t = 0; t < 15; ++t)
    if (t != 3) Expected.insert(t * 10 + 5);
  EXPECT_EQ(TickedChannels(), Expected);
  // Box names count from 1: channel 35 is CheckBox36 and channel 45 is CheckBox46.
  EXPECT_EQ(Form.Controls.Find("CheckBox36")->Checked, false) << "Tx 3, Rx 5 is CheckBox36";
  EXPECT_EQ(Form.Controls.Find("CheckBox46")->Checked, true) << "Tx 4, Rx 5 is CheckBox46";
}

TEST_F(LogForm, AllTicksAndUnticksEverything) {
  Click("AllCheck", true, &TLogForm::AllCheckClick);
  // 15 Tx rows times 10 Rx columns gives 150 channel boxes; the row and column selectors follow
  // All as well.
  EXPECT_EQ(TickedChannels().size(), 150u);
  for (const char* Name : {"Tx0Check", "Tx14Check", "Rx0Check", "Rx9Check"}) EXPECT_TRUE(Form.Controls.Find(Name)->Checked);
  Click("AllCheck", false, &TLogForm::AllCheckClick);
  EXPECT_TRUE(TickedChannels().empty());
}

TEST_F(LogForm, SelectActiveChannelsTicksExactlyTheChannelsInUse) {
  struct TCase {
    int Txs, Rxs;
    std::vector<std::pair<int, int>> Disabled;  // channels whose AcChannels bit is clear
    size_t Expected;
  };
  // 8 x 6 gives 48 channels; disabling two of them leaves 46.
  const TCase Cases[] = {{8, 6, {}, 48}, {15, 10, {}, 150}, {8, 6, {{0, 0}, {7, 5}}, 46}, {1, 1, {}, 1}};
  Click("Tx12Check", true, nullptr);
  Form.TxCheckClick(12);  // selectors outside the counts are cleared too
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Txs) + " x " + std::to_string(Case.Rxs));
    // The grid is rebuilt for each case, so cells disabled in one case do not carry into the next.
    Grid = TChannelGridCells{};
    Grid.SetCounts(Case.Txs, Case.Rxs);
    for (const auto& [t, r] : Case.Disabled) Grid.GridAcChDisabled[t][r] = true;
    Form.SelectAcChButtonClick();
    const std::set<int> Ticked = TickedChannels();
    EXPECT_EQ(Ticked.size(), Case.Expected);
    for (int i : Ticked) {
      // i / 10 is the Tx and i % 10 is the Rx, so every ticked channel lies inside the counts.
      EXPECT_LT(i / 10, Case.Txs);
      EXPECT_LT(i % 10, Case.Rxs);
    }
  }
}

TEST_F(LogForm, DeltasAreNeverTickedWithCountsOrReferences) {
  // Delta is exclusive with Counts and LTA: ticking Delta clears both of them, and ticking either
  // of them afterwards clears Delta.
  Click("CountsCheck", true, &TLogForm::CountsCheckClick);
  Click("LTACheck", true, &TLogForm::LTACheckClick);
  Click("DeltaCheck", true, &TLogForm::DeltaCheckClick);
  EXPECT_FALSE(Form.Controls.Find("CountsCheck")->Checked);
  EXPECT_FALSE(Form.Controls.Find("LTACheck")->Checked);
  Click("LTACheck", true, &TLogForm::LTACheckClick);
  EXPECT_FALSE(Form.Controls.Find("DeltaCheck")->Checked);
  Click("DeltaCheck", true, &TLogForm::DeltaCheckClick);
  Click("CountsCheck", true, &TLogForm::CountsCheckClick);
  EXPECT_FALSE(Form.Controls.Find("DeltaCheck")->Checked);
  EXPECT_TRUE(Form.Controls.Find("CountsCheck")->Checked);
}

// ---- The stream check -----------------------------------------------------------------------

TEST_F(LogForm, OptionsWhoseDataAreNotStreamedAreOfferedAndEnabledBeforeTheFileDialog) {
  struct TCase {
    const char* Option;
    uint16_t Missing;
  };
  const TCase Cases[] = {{"CountsCheck", kStrCounts}, {"LTACheck", kStrReferences}, {"DeltaCheck", kStrDeltas},
                         {"ProxCheck", kStrProx},     {"TouchCheck", kStrTouch},    {"SnapCheck", kStrSnap}};
  // One option is ticked at a time and unticked again, with the XY block streaming, so each case
  // expects exactly one missing bit.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Option);
    Form.Controls.SetChecked(Case.Option, true);
    EXPECT_EQ(Form.MissingStreamOptions(), Case.Missing);
    Form.Controls.SetChecked(Case.Option, false);
  }
  // X and Y start ticked, so once the XY block stops streaming, XY becomes the missing bit.
  Stream.XYActive = false;
  EXPECT_EQ(Form.MissingStreamOptions(), kStrXY) << "Xs and Ys need the XY block";

  // Counts plus a disabled XY block gives kStrXY | kStrCounts. Answering Yes enables both in one
  // call before the dialog opens.
  Form.Controls.SetChecked("CountsCheck", true);
  Prompt.Answers = {TModalResult::mrYes};
  Form.LogDataButtonClick();
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kStreamOptionsMissingText);
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtWarning);
  EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbYesNo);
  EXPECT_EQ(Enabled, std::vector<uint16_t>{kStrXY | kStrCounts});
  EXPECT_EQ(Events, (std::vector<std::string>{"stream", "dialog", "front"}));
  EXPECT_TRUE(Form.DoLog());
}

TEST_F(LogForm, DecliningTheOfferStartsTheLogAllTheSame) {
  Form.Controls.SetChecked("SnapCheck", true);
  // No leaves the stream alone, and the file dialog still opens and the log starts.
  Prompt.Answers = {TModalResult::mrNo};
  Form.LogDataButtonClick();
  EXPECT_TRUE(Enabled.empty());
  EXPECT_TRUE(Form.DoLog());
}

TEST_F(LogForm, OptionsThatAreNotCheckedNeverShowTheOffer) {
  Stream.XYActive = false;
  // With X and Y unticked, the remaining options need no streamed block, so no question is asked
  // even though the XY block is off.
  for (const char* Name : {"XCheck", "YCheck"}) Form.Controls.SetChecked(Name, false);
  for (const char* Name : {"GestureCheck", "RelXCheck", "RelYCheck", "ALPCountEdit", "ALPLtaEdit", "ALPProxStatus"})
    Form.Controls.SetChecked(Name, true);
  Form.LogDataButtonClick();
  EXPECT_TRUE(Prompt.Asked.empty());
  EXPECT_TRUE(Form.DoLog());
}

// ---- Start and stop -------------------------------------------------------------------------

TEST_F(LogForm, StartLocksTheOptionsAndStopUnlocksThem) {
  // Combo item 1 selects logging every sample; the spin sets the sample rate, which is checked
  // against the logger below.
  Form.Controls.SetValue("LogCombo", 1);
  Form.Controls.SetValue("SampleRateSpin", 2);
  Form.LogDataButtonClick();
  ASSERT_TRUE(Form.DoLog());
  EXPECT_EQ(Form.FLogFileName(), FileToChoose);
  EXPECT_EQ(Form.Controls.Find("LogDataButton")->Caption, "Stop Log");
  // While logging, every option and channel control is disabled; only the start/stop button stays
  // usable.
  for (const char* Name : {"CheckBox1", "CheckBox150", "Tx14Check", "Rx9Check", "AllCheck", "CountsCheck", "XCheck",
                           "ALPProxStatus", "SelectAcChButton", "SampleRateSpin", "LogCombo"})
    EXPECT_FALSE(Form.Controls.Find(Name)->Enabled) << Name;
  EXPECT_TRUE(Form.Controls.Find("LogDataButton")->Enabled);
  EXPECT_EQ(Messages(TVrlItemType::aInfo), std::vector<std::string>{"Data log started"});
  EXPECT_EQ(Form.Logger.Mode(), TLogMode::EverySample);
  EXPECT_EQ(Form.Logger.SampleRate(), 2);

  Publish(5);
  Form.LogDataButtonClick();
  EXPECT_FALSE(Form.DoLog());
  EXPECT_EQ(Form.Controls.Find("LogDataButton")->Caption, "Start Log");
  for (const char* Name : {"CheckBox1", "Tx0Check", "AllCheck", "DeltaCheck", "SampleRateSpin", "LogCombo"})
    EXPECT_TRUE(Form.Controls.Find(Name)->Enabled) << Name;
  EXPECT_EQ(Messages(TVrlItemType::aInfo), (std::vector<std::string>{"Data log started", "Data log stopped"}));
  const logtest::TLogFile File = logtest::ReadLogFile(FileToChoose);
  EXPECT_EQ(File.DataLines(), 2u) << "frames 2 and 4 at a rate of 2";
  EXPECT_EQ(File.Header().size(), 16u);
}

TEST_F(LogForm, CancellingTheFileDialogLeavesTheWindowIdle) {
  Cancel = true;
  Form.LogDataButtonClick();
  EXPECT_FALSE(Form.DoLog());
  EXPECT_EQ(Form.Controls.Find("LogDataButton")->Caption, "Start Log");
  EXPECT_TRUE(Form.Controls.Find("CheckBox1")->Enabled);
  EXPECT_EQ(MessageBox.Count(), 0);
}

TEST_F(LogForm, AFileThatCannotBeCreatedShowsTheStartErrors) {
  // The parent folders were never created, so creating the file fails.
  FileToChoose = (Dir / "no" / "such" / "folder.txt").string();
  Form.LogDataButtonClick();
  EXPECT_FALSE(Form.DoLog());
  EXPECT_EQ(Messages(TVrlItemType::aError), std::vector<std::string>{"Unabled to start data log!"});
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  // The fixed warning is followed by a blank line and the system's reason for the failure.
  EXPECT_EQ(Prompt.Asked[0].Text, "Unable to save log file!\nFile might be in use by another program.\n\nCannot create " +
                                      FileToChoose + ": No such file or directory")
      << "the real reason follows";
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(Form.Controls.Find("LogCombo")->Enabled);
  EXPECT_TRUE(Form.Controls.Find("CheckBox1")->Enabled);
}

TEST_F(LogForm, ALineThatCannotBeWrittenEndsTheLogWithOneErrorItem) {
  // A real file, replaced by a full device underneath the logger after the first line.
  FileToChoose = (Dir / "full.txt").string();
  Form.LogDataButtonClick();
  ASSERT_TRUE(Form.DoLog());
  // One frame is written before the swap, so the file holds exactly one data line.
  Publish(1);
  // The logger's open descriptor is found by matching each /proc/self/fd link against the file's
  // canonical path.
  const std::string Path = std::filesystem::canonical(FileToChoose).string();
  bool Replaced = false;
  // Descriptors 0 to 2 are the standard streams and are skipped; the search stops at the first
  // match.
  for (int Fd = 3; Fd < 1024 && !Replaced; ++Fd) {
    char Link[64], Target[4096];
    std::snprintf(Link, sizeof Link, "/proc/self/fd/%d", Fd);
    // readlink adds no terminator, hence the room for one byte and the string built from the
    // returned length.
    const ssize_t n = ::readlink(Link, Target, sizeof Target - 1);
    if (n <= 0 || std::string(Target, static_cast<size_t>(n)) != Path) continue;
    const int Full = ::open("/dev/full", O_WRONLY);
    // dup2 points the logger's descriptor at /dev/full, where every write fails because the device
    // is full, while the file on disk keeps what was already written.
    Replaced = Full >= 0 && ::dup2(Full, Fd) == Fd;
    ::close(Full);
  }
  ASSERT_TRUE(Replaced);
  // Three failing frames must still produce a single error item and no message box.
  Publish(3);

  EXPECT_FALSE(Form.DoLog());
  const std::vector<std::string> Errors = Messages(TVrlItemType::aError);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_NE(Errors[0].find("full.txt"), std::string::npos) << Errors[0];
  EXPECT_TRUE(Prompt.Asked.empty()) << "no box stops the stream";
  EXPECT_EQ(Form.Controls.Find("LogDataButton")->Caption, "Start Log");
  EXPECT_TRUE(Form.Controls.Find("CheckBox1")->Enabled);
  EXPECT_EQ(logtest::ReadLogFile(FileToChoose).DataLines(), 1u);
  // A failed log leaves the form ready to start again.
  Form.LogDataButtonClick();
  EXPECT_TRUE(Form.DoLog()) << "the next start works";
}

// ---- The application-state file ----------------------------------------------------------------

TEST_F(LogForm, ChoicesSurviveTheApplicationStateFile) {
  const std::string IniPath = (Dir / "state.ini").string();
  Form.Controls.SetChecked("XCheck", false);
  for (const char* Name : {"DeltaCheck", "AreaCheck", "ALPLtaEdit", "RelYCheck"}) Form.Controls.SetChecked(Name, true);
  for (int i : {0, 9, 57, 140, 149}) Form.Controls.SetChecked(ChannelCheckName(i), true);
  Form.Controls.SetValue("LogCombo", 1);
  Form.Controls.SetValue("SampleRateSpin", 42);
  {
    TIniFile Ini(IniPath);
    Form.WriteChoices(Ini);
    ASSERT_TRUE(Ini.UpdateFile());
  }
  const TLogColumns Saved = Form.Columns();

  // Built without stream or ALP callbacks. Its columns must differ before the read, so the
  // equality after it proves the choices came from the file.
  TLogForm Other{TLogFormLinks{Frames, MessageBox, Prompt, Dialogs, Stream, Grid, {}, {}}};
  EXPECT_NE(Other.Columns(), Saved);
  Other.ReadChoices(TIniFile(IniPath));
  EXPECT_EQ(Other.Columns(), Saved);
  EXPECT_EQ(Other.Controls.Find("LogCombo")->Value, 1);
  EXPECT_EQ(Other.Controls.Find("SampleRateSpin")->Value, 42);

  TIniFile Ini(IniPath);
  // Ticked boxes are stored as "-1" and unticked ones as "0".
  EXPECT_EQ(Ini.ReadString("LogForm", "DeltaCheck", ""), "-1");
  EXPECT_EQ(Ini.ReadString("LogForm", "XCheck", ""), "0");
  // Each Tx row is stored as an integer with one bit per Rx: channels 0 and 9 set bits 0 and 9 of
  // Channels0, channels 140 and 149 set the same bits of Channels14, and channel 57 sets bit 7 of
  // Channels5.
  EXPECT_EQ(Ini.ReadInteger("LogForm", "Channels0", -1), 0b1000000001);
  EXPECT_EQ(Ini.ReadInteger("LogForm", "Channels14", -1), 0b1000000001);
  EXPECT_EQ(Ini.ReadInteger("LogForm", "Channels5", -1), 1 << 7);
}

TEST_F(LogForm, AMissingOrDamagedSectionKeepsTheStartingChoices) {
  const std::string IniPath = (Dir / "bad.ini").string();
  {
    TIniFile Ini(IniPath);
    Ini.WriteString("LogForm", "SampleRateSpin", "500");
    Ini.WriteString("LogForm", "LogCombo", "7");
    Ini.WriteString("LogForm", "CountsCheck", "-1");
    Ini.WriteString("LogForm", "DeltaCheck", "-1");
    ASSERT_TRUE(Ini.UpdateFile());
  }
  const TLogColumns Start = Form.Columns();
  // A file that does not exist changes nothing.
  Form.ReadChoices(TIniFile((Dir / "none.ini").string()));
  EXPECT_EQ(Form.Columns(), Start);
  Form.ReadChoices(TIniFile(IniPath));
  // A rate of 500 and combo item 7 are not accepted, so the spin is 100 and the combo is 0. Counts
  // and Delta are both stored as ticked; Delta is kept and Counts is cleared. XCheck is absent
  // from the file and stays ticked.
  EXPECT_EQ(Form.Controls.Find("SampleRateSpin")->Value, 100);
  EXPECT_EQ(Form.Controls.Find("LogCombo")->Value, 0);
  EXPECT_TRUE(Form.Controls.Find("DeltaCheck")->Checked);
  EXPECT_FALSE(Form.Controls.Find("CountsCheck")->Checked);
  EXPECT_TRUE(Form.Controls.Find("XCheck")->Checked);
}

}  // namespace
