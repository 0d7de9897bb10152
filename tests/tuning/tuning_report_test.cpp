// The tuning's report: the page, the table of every channel in use and the rules land in the
// folder; what the user controls (the rules file's name and text, the messages) is escaped on the
// page; a folder that cannot be made is refused with the reason.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ReportFiles.h"
#include "tuning/TuningReport.h"

namespace {

// Channels are numbered t * kLiveColumns + r, so kReportWeak is the channel at Tx 1, Rx 3, and the
// module uses only the first 8 Rx of each of its first 6 Tx rows.
constexpr int kReportRows = 6, kReportColumns = 8;  // a 6 x 8 module: rows of 10 channels, 8 used
constexpr int kReportWeak = 13;                     // t1r3

// Flags the 6 x 8 block as in use and leaves Rx 8 and up of each row unset, so the report should
// show 48 channels and nothing beyond Rx7 or Tx5.
TChannelFlags ReportModuleChannels() {
  TChannelFlags A{};
  for (int t = 0; t < kReportRows; ++t)
    for (int r = 0; r < kReportColumns; ++r) A[static_cast<size_t>(t * kLiveColumns + r)] = true;
  return A;
}

// A tuning of that module: noise 10 p-p, signal 200, one weak channel, touch switching at 96
// counts under set 48 and clear 32, prox at 20.
TTuningReportData ReportData(bool Proven) {
  // Only channels in use get captures; the others keep default results, which the report is
  // expected to leave out.
  const TChannelFlags Active = ReportModuleChannels();
  TIdleResult Idle;
  TTouchResult Touch;
  for (int c = 0; c < kLiveChannels; ++c) {
    if (!Active[static_cast<size_t>(c)]) continue;
    TIdleChannel& N = Idle.Channels[static_cast<size_t>(c)];
    N.Frames = 1000;
    // MinDelta -5 and MaxDelta 5 give the noise_pp of 10 that every table row must show.
    N.MinDelta = -5;
    N.MaxDelta = 5;
    TTouchChannel& T = Touch.Channels[static_cast<size_t>(c)];
    T.TouchedFrames = 40;
    // A signal of 30 against 200 elsewhere is what makes this one channel come out "weak" in the
    // table.
    T.Signal = c == kReportWeak ? 30 : 200;
    TChannelSwitches& S = Touch.Switches[static_cast<size_t>(c)];
    // Each switch gets two neighbouring counts, the last it stayed at and the first it switched
    // at.
    S.Prox.Stayed(19);
    S.Prox.Switched(20);
    S.TouchOn.Stayed(95);
    S.TouchOn.Switched(96);
    S.TouchOff.Stayed(63);
    S.TouchOff.Switched(64);
  }
  TChipThresholds Chip;
  Chip.Prox = 20;
  Chip.TouchSet = 48;
  Chip.TouchClear = 32;
  TTuningReportData D;
  // The proposal comes from the real ProposeThresholds with default rules, so touch_on near 150
  // and the "weak" status are derived from these inputs, not set by hand.
  D.Proposal = ProposeThresholds(Idle, Touch, Chip, Active, TTuningRules{});
  D.Active = Active;
  D.Verdict = Proven ? "needs_attention" : "tuned";
  // The message, the rules file's name and the rules text carry <, >, & and quotes so the page
  // test can check each one is escaped.
  D.Message = "Bits at rest on <script>alert(1)</script> & more";
  D.RulesFile = "/tmp/rules <b>\"x\"</b>.ini";
  D.RulesText = "# <rules> & \"more\"\nmin_snr = 5\n";
  if (Proven) {
    TTuningProof Proof;
    // The weak channel gets no margins, so its threshold_margin cell must stay empty in the proven
    // table.
    Proof.FalseTouches = {kReportWeak};
    for (int c = 0; c < kLiveChannels; ++c)
      if (Active[static_cast<size_t>(c)] && c != kReportWeak) {
        Proof.ThresholdMargin[static_cast<size_t>(c)] = 12.5;
        Proof.SignalMargin[static_cast<size_t>(c)] = 50;
      }
    D.Proof = Proof;
  }
  return D;
}

// Splits on newlines, then on tabs.
std::vector<std::vector<std::string>> TsvRows(const std::string& Text) {
  std::vector<std::vector<std::string>> Rows;
  std::istringstream In(Text);
  for (std::string Line; std::getline(In, Line);) {
    std::vector<std::string> Cells;
    std::istringstream Fields(Line);
    for (std::string Cell; std::getline(Fields, Cell, '\t');) Cells.push_back(Cell);
    // getline drops a trailing empty field: "13\t\t" yields only "13" and "", so an empty cell is
    // added back to get the three cells the header expects.
    if (!Line.empty() && Line.back() == '\t') Cells.emplace_back();
    Rows.push_back(Cells);
  }
  return Rows;
}

// A file that cannot be opened reads as an empty string, so a missing file fails the content
// checks rather than throwing.
std::string ReadAll(const QString& Path) {
  std::ifstream In(Path.toStdString());
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

TEST(TuningReport, TheFolderGetsThePageATableRowPerChannelInUseAndTheRules) {
  QTemporaryDir Temp;
  ASSERT_TRUE(Temp.isValid());
  // Both passes write into the same folder, so the proven pass overwrites the unproven pass's
  // files.
  const QString Folder = Temp.filePath("reports/today");  // made when missing
  for (const bool Proven : {false, true}) {
    SCOPED_TRACE(Proven);
    const TTuningReportData D = ReportData(Proven);
    std::string Page, Error;
    ASSERT_TRUE(WriteTuningReport(Folder.toStdString(), D, Page, Error)) << Error;
    EXPECT_EQ(Page, QDir(Folder).filePath("tuning.html").toStdString());

    const auto Rows = TsvRows(ReadAll(QDir(Folder).filePath("tuning.tsv")));
    // One header line plus one row per channel in use: 1 + 6 * 8 = 49.
    ASSERT_EQ(Rows.size(), 1u + kReportRows * kReportColumns);
    const std::vector<std::string>& Header = Rows[0];
    const std::vector<std::string> Leading{"channel", "tx", "rx", "noise_pp", "noise_rms", "signal", "snr",
                                           "prox_on", "touch_on", "touch_off"};
    ASSERT_GE(Header.size(), Leading.size());
    EXPECT_EQ(std::vector<std::string>(Header.begin(), Header.begin() + static_cast<long>(Leading.size())), Leading);
    // Returns Header.size() when the name is missing, so "< Header.size()" tests whether the
    // column is present.
    const auto Column = [&Header](const std::string& Name) {
      return static_cast<size_t>(std::find(Header.begin(), Header.end(), Name) - Header.begin());
    };
    ASSERT_LT(Column("status"), Header.size());
    EXPECT_EQ(Column("threshold_margin") < Header.size(), Proven);
    EXPECT_EQ(Column("signal_margin") < Header.size(), Proven);
    int Weak = 0;
    for (size_t i = 1; i < Rows.size(); ++i) {
      const std::vector<std::string>& Row = Rows[i];
      ASSERT_EQ(Row.size(), Header.size()) << i;
      const int Channel = std::stoi(Row[0]);
      // Channel 13 splits into tx 13 / kLiveColumns = 1 and rx 13 % kLiveColumns = 3.
      EXPECT_LT(Channel % kLiveColumns, kReportColumns) << "a channel not in use";
      EXPECT_EQ(std::stoi(Row[1]), Channel / kLiveColumns);
      EXPECT_EQ(std::stoi(Row[2]), Channel % kLiveColumns);
      EXPECT_EQ(Row[3], "10");
      if (Channel == kReportWeak) {
        ++Weak;
        EXPECT_EQ(Row[Column("status")], "weak");
        EXPECT_EQ(Row[Column("touch_on")], "");
        if (Proven) {
          EXPECT_EQ(Row[Column("threshold_margin")], "");
        }
      } else {
        EXPECT_EQ(Row[Column("status")], "tuned");
        EXPECT_EQ(Row[5], "200");
        // The proposed touch-on for a 200 signal must lie within 3 counts of 150.
        EXPECT_NEAR(std::stod(Row[Column("touch_on")]), 150, 3);
        if (Proven) {
          // Margins are written with two decimals: 50 becomes "50.00".
          EXPECT_EQ(Row[Column("signal_margin")], "50.00");
        }
      }
    }
    EXPECT_EQ(Weak, 1);

    // The rules text is copied byte for byte.
    EXPECT_EQ(ReadAll(QDir(Folder).filePath("tuning-rules.txt")), D.RulesText);
    const std::string Html = ReadAll(QDir(Folder).filePath("tuning.html"));
    // No raw tag from user text may appear anywhere on the page.
    for (const std::string& Raw : {std::string("<script>"), std::string("<b>"), std::string("<rules>")})
      EXPECT_EQ(Html.find(Raw), std::string::npos) << Raw << " reached the page unescaped";
    EXPECT_NE(Html.find("Bits at rest on &lt;script&gt;alert(1)&lt;/script&gt; &amp; more"), std::string::npos);
    EXPECT_NE(Html.find(HtmlEscape(D.RulesFile)), std::string::npos);
    EXPECT_NE(Html.find(HtmlEscape(D.RulesText)), std::string::npos);
    EXPECT_NE(Html.find(ProgramVersion()), std::string::npos);
    EXPECT_NE(Html.find("Touch Set Threshold"), std::string::npos) << "the diff";
    EXPECT_NE(Html.find(kWeakChannelText), std::string::npos) << "the weak channel's reason";
    // The margins section appears only when a proof was given.
    EXPECT_EQ(Html.find("Proof margins") != std::string::npos, Proven);
    // The maps span the channels in use: Rx0..Rx7 and Tx0..Tx5, no more.
    EXPECT_NE(Html.find("<th>Rx7</th>"), std::string::npos);
    EXPECT_EQ(Html.find("<th>Rx8</th>"), std::string::npos);
    EXPECT_NE(Html.find("<th>Tx5</th>"), std::string::npos);
    EXPECT_EQ(Html.find("<th>Tx6</th>"), std::string::npos);
  }
}

TEST(TuningReport, AFolderThatCannotBeMadeIsRefusedWithTheReason) {
  QTemporaryDir Temp;
  ASSERT_TRUE(Temp.isValid());
  const std::string File = Temp.filePath("a-file").toStdString();
  // The temporary stream writes and closes at the end of the statement, so a plain file takes the
  // place the folder's parent needs.
  std::ofstream(File) << "x";
  std::string Page, Error;
  // The folder cannot be created under a regular file; the error must name the full path that was
  // asked for.
  EXPECT_FALSE(WriteTuningReport(File + "/inside", ReportData(false), Page, Error));
  EXPECT_EQ(Error, "The report folder " + File + "/inside cannot be created.");
}

}  // namespace
