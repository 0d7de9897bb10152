// The command-line options of the headless session and the answers its prompt gives.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/HeadlessSession.h"
#include "app/Options.h"

namespace {

// The defaults are the values expected when an option is absent. For instance, --answer missing
// means Decline, which the help calls cancel.
struct THeadlessOptionsCase {
  std::vector<std::string> Args;
  int ExitCode;  // -1: the program runs
  int Every = 0;
  bool Json = false;
  int Frames = 0;
  double Seconds = 0;
  THeadlessAnswer Answer = THeadlessAnswer::Decline;
};

class HeadlessOptions : public testing::TestWithParam<THeadlessOptionsCase> {};

// Every refused argument list must point the user to --help in its message.
TEST_P(HeadlessOptions, ParsesTheSessionOptions) {
  const THeadlessOptionsCase& c = GetParam();
  const TOptionsResult r = ParseOptions(c.Args);
  ASSERT_EQ(r.ExitCode, c.ExitCode) << r.Message;
  if (c.ExitCode != -1) {
    EXPECT_NE(r.Message.find("Try --help"), std::string::npos);
    return;
  }
  EXPECT_TRUE(r.Options.Headless);
  EXPECT_EQ(r.Options.Every, c.Every);
  EXPECT_EQ(r.Options.Json, c.Json);
  EXPECT_EQ(r.Options.Frames, c.Frames);
  EXPECT_DOUBLE_EQ(r.Options.Seconds, c.Seconds);
  EXPECT_EQ(r.Options.Answer, c.Answer);
}

using A = THeadlessAnswer;
// --simulate is accepted next to --headless. "ok" and "yes" map to Accept, "no" and "cancel" to
// Decline, and any other answer is refused. --frames that is missing, 0 or not a number is
// refused, as are a negative --every and a --seconds of 0 or nan. Session options given without
// --headless are refused.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessOptions,
    testing::Values(
        THeadlessOptionsCase{{"--headless"}, -1},
        THeadlessOptionsCase{{"--headless", "--simulate", "--frames", "300"}, -1, 0, false, 300},
        THeadlessOptionsCase{{"--headless", "--frames=300", "--every", "25", "--json"}, -1, 25, true, 300},
        THeadlessOptionsCase{{"--headless", "--seconds", "2.5"}, -1, 0, false, 0, 2.5},
        THeadlessOptionsCase{{"--headless", "--seconds=1"}, -1, 0, false, 0, 1.0},
        THeadlessOptionsCase{{"--headless", "--answer=ok"}, -1, 0, false, 0, 0, A::Accept},
        THeadlessOptionsCase{{"--headless", "--answer", "yes"}, -1, 0, false, 0, 0, A::Accept},
        THeadlessOptionsCase{{"--headless", "--answer=no"}, -1, 0, false, 0, 0, A::Decline},
        THeadlessOptionsCase{{"--headless", "--answer=cancel"}, -1, 0, false, 0, 0, A::Decline},
        THeadlessOptionsCase{{"--headless", "--answer=maybe"}, kExitUsage},
        THeadlessOptionsCase{{"--headless", "--frames"}, kExitUsage},
        THeadlessOptionsCase{{"--headless", "--frames", "0"}, kExitUsage},
        THeadlessOptionsCase{{"--headless", "--frames", "x"}, kExitUsage},
        THeadlessOptionsCase{{"--headless", "--every=-3"}, kExitUsage},
        THeadlessOptionsCase{{"--headless", "--seconds", "0"}, kExitUsage},
        THeadlessOptionsCase{{"--headless", "--seconds", "nan"}, kExitUsage},
        THeadlessOptionsCase{{"--frames", "10"}, kExitUsage},
        THeadlessOptionsCase{{"--json"}, kExitUsage}));

TEST(HeadlessOptionsHelp, ListsTheSessionOptionsAndExitCodes) {
  // The help text is the Message that ParseOptions returns for --help.
  const std::string Help = ParseOptions({"--help"}).Message;
  for (const char* Text : {"--every N", "--json", "--frames N", "--seconds S", "--answer=A", "default: cancel",
                           "3  headless: no Configuration Tool found", "4  headless: the session could not start",
                           "5  headless: the device is not supported"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text;
}

struct TAnswerCase {
  THeadlessAnswer Answer;
  TMsgDlgButtons Buttons;
  TModalResult Result;
  const char* Shown;
};

class HeadlessAnswers : public testing::TestWithParam<TAnswerCase> {};

// The prompt returns at once, without waiting for input. The blank line of the question collapses
// to one space, so "First line\n\nSecond line" is shown as "First line Second line", followed by
// the chosen button.
TEST_P(HeadlessAnswers, AnswersAtOnceAndShowsQuestionAndAnswer) {
  const TAnswerCase& c = GetParam();
  std::ostringstream Err;
  THeadlessPrompt Prompt(c.Answer, Err);
  EXPECT_EQ(Prompt.MessageDlg("First line\n\nSecond line", TMsgDlgType::mtWarning, c.Buttons), c.Result);
  EXPECT_EQ(Err.str(), std::string("question: First line Second line -> ") + c.Shown + "\n");
}

// Decline picks the negative button when there is one (Cancel, No), and OK when only OK is
// offered. Accept picks OK or Yes.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadlessAnswers,
    testing::Values(TAnswerCase{A::Decline, TMsgDlgButtons::mbOK, TModalResult::mrOk, "OK"},
                    TAnswerCase{A::Decline, TMsgDlgButtons::mbOKCancel, TModalResult::mrCancel, "Cancel"},
                    TAnswerCase{A::Decline, TMsgDlgButtons::mbYesNo, TModalResult::mrNo, "No"},
                    TAnswerCase{A::Accept, TMsgDlgButtons::mbOK, TModalResult::mrOk, "OK"},
                    TAnswerCase{A::Accept, TMsgDlgButtons::mbOKCancel, TModalResult::mrOk, "OK"},
                    TAnswerCase{A::Accept, TMsgDlgButtons::mbYesNo, TModalResult::mrYes, "Yes"}));

}  // namespace

namespace {

// An empty Window means ParseOptions must refuse the value, and an empty Page means the value
// names no settings page.
struct TShowCase {
  const char* Value;
  std::optional<TFormId> Window;
  std::optional<int> Page;
};

class ShowOption : public testing::TestWithParam<TShowCase> {};

TEST_P(ShowOption, NamesTheWindowAndTheSettingsPage) {
  const TShowCase& c = GetParam();
  const TOptionsResult r = ParseOptions({"--show", c.Value});
  ASSERT_EQ(r.ExitCode, c.Window ? -1 : kExitUsage) << r.Message;
  EXPECT_EQ(ShowWindowForm(c.Value), c.Window);
  EXPECT_EQ(ShowSettingsPage(c.Value), c.Page);
}

// The page numbers follow the help's order: setup 0, ati 1, filter 2, xy 3, channels 4, and so on
// up to engineering 9 and control 10. "datalog" and "nowhere" name no page and are refused.
INSTANTIATE_TEST_SUITE_P(Table, ShowOption,
                         testing::Values(TShowCase{"settings", TFormId::SettingsForm, std::nullopt},
                                         TShowCase{"settings:setup", TFormId::SettingsForm, 0},
                                         TShowCase{"settings:channels", TFormId::SettingsForm, 4},
                                         TShowCase{"settings:engineering", TFormId::SettingsForm, 9},
                                         TShowCase{"settings:control", TFormId::SettingsForm, 10},
                                         TShowCase{"settings:datalog", std::nullopt, std::nullopt},
                                         TShowCase{"settings:nowhere", std::nullopt, std::nullopt},
                                         TShowCase{"log", TFormId::LogForm, std::nullopt}));

TEST(ShowOptionHelp, ListsTheSettingsPages) {
  const std::string Help = ParseOptions({"--help"}).Message;
  for (const char* Text : {"settings:PAGE", "setup, ati, filter, xy, channels, hardware, thresholds, timings, gestures",
                           "engineering (switches the engineering mode on) or control"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text;
}

}  // namespace
