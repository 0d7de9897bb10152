// The end-of-line test over simulated CTs in process: each CT's unit in its own session, limits
// learnt from one and from several good units, faults found in the class they belong to, two
// CTs at once with one failing, a communication failure that cannot be tested (never a failed
// unit), and nothing written to the non-volatile block of the chips.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/ProductionCheckCommand.h"
#include "common/Prompt.h"
#include "app/ProductionStation.h"
#include "common/TestApplication.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "production/ProductionLearn.h"
#include "production/ProductionLine.h"
#include "production/ResultsStore.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"
#include "sim/SimTrackpad.h"

namespace {

constexpr int kFrames = 200;
constexpr int kRateHz = 1000;
constexpr int kNonVolatileBlock = 506;

class ProductionStation : public testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureCoreApplication(); }

  void SetUp() override {
    std::string Pattern = (std::filesystem::temp_directory_path() / "ktp-station-XXXXXX").string();
    ASSERT_NE(mkdtemp(Pattern.data()), nullptr);
    Folder = Pattern;
    setenv("XDG_DATA_HOME", (Folder / "data").c_str(), 1);
  }
  void TearDown() override {
    Controller.reset();
    for (int Ct : Cts) TSimBus::Instance().Unplug(Ct);
    unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(Folder);
  }

  // A CT with an untouched module of its own (Seed) and the faults given (SimFaults.h).
  int Plug(uint64_t Seed, const std::string& Faults = "") {
    TSimCtOptions Options;
    Options.Chip.Seed = Seed;
    Options.Chip.Touching = false;
    std::string Error;
    EXPECT_TRUE(Faults.empty() || ParseSimFaults(Faults, Options.Chip.Faults, Error)) << Error;
    const int Ct = TSimBus::Instance().PlugCT(Options);
    TSimBus::Instance().SetReportRate(Ct, kRateHz);
    Cts.push_back(Ct);
    return Ct;
  }
  void Unplug(int Ct) {
    TSimBus::Instance().Unplug(Ct);
    std::erase(Cts, Ct);
  }

  THidController& Layer() {
    if (!Controller) Controller = std::make_unique<THidApiController>(SimHidApi());
    return *Controller;
  }

  std::vector<TUnitRun> Measure(int StimulusFrames = 0) {
    Controller.reset();  // a fresh layer sees the CTs plugged now
    THidPump Pump(Layer());
    TProductionStation Station(Layer(), Operator, Log);
    std::vector<TUnitRun> Runs;
    QEventLoop Loop;
    bool Ended = false;
    EXPECT_TRUE(Station.Measure({kFrames, StimulusFrames}, [&](std::vector<TUnitRun> Done) {
      Runs = std::move(Done);
      Ended = true;
      Loop.quit();
    }));
    if (!Ended) Loop.exec();
    return Runs;
  }

  // Limits learnt from every unit of Runs.
  static TLimits Learn(const std::vector<TUnitRun>& Runs) {
    TLimits L;
    L.Binding = Runs.front().Chip;
    for (const TUnitRun& Run : Runs) {
      EXPECT_EQ(Run.Error, "");
      L.Units.push_back(LearntUnit(Run.CtSerial, Run.Figures));
    }
    LearnLimits(L, "test", "now");
    return L;
  }

  static TVerdict Judge(const TLimits& L, const TUnitRun& Run) { return JudgeRun(L, "", "", Run).Verdict; }

  // The non-volatile block of the chip behind Ct, as its registers hold it.
  static std::vector<uint8_t> NonVolatile(int Ct) {
    std::vector<uint8_t> Bytes;
    TSimBus::Instance().WithCT(Ct, [&](TSimCT& C) {
      auto* Chip = dynamic_cast<TSimTrackpad*>(&C.Dut());
      if (!Chip) return;
      const uint16_t Start = Chip->Map()[TSimRegister::ATICAdjustStart];
      for (int i = 0; i < kNonVolatileBlock; ++i) Bytes.push_back((*Chip)[static_cast<uint16_t>(Start + i)]);
    });
    return Bytes;
  }

  // The options of a check against Limits, saved in the test's folder.
  TOptions CheckOptions(const TLimits& Limits) {
    TOptions Options;
    Options.CheckLimits = (Folder / "limits.ini").string();
    Options.Frames = kFrames;
    std::string Error;
    EXPECT_TRUE(SaveLimits(Options.CheckLimits, Limits, Error)) << Error;
    return Options;
  }
  static TLimits BoundTo(int Tx, int Rx) {
    TLimits L;
    L.Binding = {40, 15, 2, 2, Tx, Rx};
    return L;
  }

  // The operator of the stimulus test: touches the units (their script's fingers start) and
  // answers OK, or answers Cancel.
  class TOperator : public IPrompt {
   public:
    explicit TOperator(std::vector<int>& Cts) : FCts(Cts) {}
    TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons) override {
      Questions.push_back(Text);
      if (!Touches) return TModalResult::mrCancel;
      for (int Ct : FCts)
        TSimBus::Instance().WithCT(Ct, [](TSimCT& C) { dynamic_cast<TSimTrackpad&>(C.Dut()).SetTouching(true); });
      return TModalResult::mrOk;
    }
    bool Touches = true;
    std::vector<std::string> Questions;

   private:
    std::vector<int>& FCts;
  };

  std::filesystem::path Folder;
  std::vector<int> Cts;
  TOperator Operator{Cts};
  std::unique_ptr<THidApiController> Controller;
  std::ostringstream Log;
};

struct TFaultCase {
  const char* Faults;
  TTestClass Failed;
  const char* What;  // the first failure's
  int Channel;
};

TEST_F(ProductionStation, LimitsLearntFromOneUnitPassItAgainAndFailEachFault) {
  Plug(1);
  const std::vector<TUnitRun> Golden = Measure();
  ASSERT_EQ(Golden.size(), 1u);
  ASSERT_EQ(Golden[0].Error, "") << Log.str();
  EXPECT_EQ(Golden[0].Figures.Frames, kFrames);
  EXPECT_EQ(Golden[0].Chip.Tx, 10);
  EXPECT_EQ(Golden[0].Chip.Rx, 8);
  const TLimits Limits = Learn(Golden);

  const TVerdict Again = Judge(Limits, Measure()[0]);
  EXPECT_EQ(Again.Outcome, TOutcome::Pass) << (Again.Failures.empty() ? "" : Again.Failures[0].What);

  const TFaultCase Cases[] = {
      {"open:t3r4", TTestClass::Electrical, "count", 34},       {"noisy:t2r2", TTestClass::Noise, "peak_to_peak", 22},
      {"short:t4r4:t4r5", TTestClass::Electrical, "count", 44}, {"ati:t5r5", TTestClass::Electrical, "count", 55},
      {"noise:16", TTestClass::Noise, "peak_to_peak", 0},
      {"compmax:t0r7", TTestClass::Electrical, "compensation", 7},
  };
  for (const TFaultCase& Case : Cases) {
    Unplug(Cts.front());
    Plug(1, Case.Faults);
    const std::vector<TUnitRun> Runs = Measure();
    ASSERT_EQ(Runs.size(), 1u);
    const TVerdict V = Judge(Limits, Runs[0]);
    EXPECT_EQ(V.Outcome, TOutcome::Fail) << Case.Faults;
    EXPECT_EQ(V.FailedTest, Case.Failed) << Case.Faults;
    ASSERT_FALSE(V.Failures.empty()) << Case.Faults;
    EXPECT_EQ(V.Failures[0].What, Case.What) << Case.Faults;
    EXPECT_EQ(V.Failures[0].Channel, Case.Channel) << Case.Faults;
  }
  // The ATI error shows as its flag and as the compensation stuck at the top.
  Unplug(Cts.front());
  Plug(1, "ati:t5r5");
  const TVerdict V = Judge(Limits, Measure()[0]);
  const auto Has = [&V](const std::string& What, int Channel) {
    return std::any_of(V.Failures.begin(), V.Failures.end(),
                       [&](const TFailure& F) { return F.What == What && F.Channel == Channel; });
  };
  EXPECT_TRUE(Has("ati_error", -1));
  EXPECT_TRUE(Has("compensation", 55));
}

TEST_F(ProductionStation, LimitsLearntFromSeveralUnitsFollowTheirSpread) {
  for (uint64_t Seed : {1, 2, 3}) Plug(Seed);
  const std::vector<TUnitRun> Runs = Measure();
  ASSERT_EQ(Runs.size(), 3u) << Log.str();
  const TLimits Limits = Learn(Runs);
  EXPECT_EQ(Limits.Provenance.Units, 3);
  EXPECT_DOUBLE_EQ(Limits.Provenance.K, 5);
  for (const TUnitRun& Run : Runs) {
    const TVerdict V = Judge(Limits, Run);
    EXPECT_EQ(V.Outcome, TOutcome::Pass) << Run.CtSerial << ": " << (V.Failures.empty() ? "" : V.Failures[0].What)
                                         << " of " << (V.Failures.empty() ? -1 : V.Failures[0].Channel);
  }
  // The units differ channel by channel: the limits are not one band for all.
  const TRange A = Limits[TQuantity::Count].At(11, false), B = Limits[TQuantity::Count].At(12, false);
  EXPECT_NE(A, B);
  EXPECT_LT(A.Min, Runs[0].Figures.At(TQuantity::Count, 11));
  EXPECT_GT(A.Max, Runs[0].Figures.At(TQuantity::Count, 11));

  while (!Cts.empty()) Unplug(Cts.front());
  Plug(4);
  Plug(5, "open:t6r1");
  const std::vector<TUnitRun> Next = Measure();
  ASSERT_EQ(Next.size(), 2u);
  EXPECT_EQ(Judge(Limits, Next[0]).Outcome, TOutcome::Pass);
  EXPECT_EQ(Judge(Limits, Next[1]).FailedTest, TTestClass::Electrical);
}

// The headless check of two CTs at once, one of them failing: one JSON object per CT, the exit
// code of a failed unit, the DUTs powered off, the chips' non-volatile blocks as they were.
TEST_F(ProductionStation, CheckOfTwoCtsAtOnceWithOneFailing) {
  const int Good = Plug(1), Bad = Plug(2, "noisy:t7r3");
  const std::vector<uint8_t> GoodBlock = NonVolatile(Good), BadBlock = NonVolatile(Bad);
  // Limits by hand: every channel of a good module passes them.
  TLimits L = BoundTo(10, 8);
  L[TQuantity::Count].Default = {300, 700};
  L[TQuantity::Ratio].Default = {0.85, 1.15};
  L[TQuantity::PeakToPeak].Default = {kNoLowLimit, 12};
  TOptions Options = CheckOptions(L);
  Options.UnitId = "LOT7";
  Options.ReportDir = (Folder / "reports").string();
  std::ostringstream Out;
  const int Code = RunProductionCheck(Layer(), Options, Out, Log);
  EXPECT_EQ(Code, kExitUnitFailed) << Log.str();

  std::vector<QJsonObject> Lines;
  std::istringstream In(Out.str());
  for (std::string Line; std::getline(In, Line);)
    Lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(Line)).object());
  ASSERT_EQ(Lines.size(), 2u) << Out.str();
  EXPECT_EQ(Lines[0]["verdict"].toString(), "pass");
  EXPECT_EQ(Lines[0]["unit_id"].toString(), "LOT7-SIM" + QString::number(Good).rightJustified(4, '0'));
  EXPECT_TRUE(Lines[0]["failures"].toArray().isEmpty());
  EXPECT_EQ(Lines[1]["verdict"].toString(), "fail");
  EXPECT_EQ(Lines[1]["ct_serial"].toString(), "SIM" + QString::number(Bad).rightJustified(4, '0'));
  const QJsonObject First = Lines[1]["failures"].toArray().first().toObject();
  EXPECT_EQ(First["test"].toString(), "noise");
  EXPECT_EQ(First["channel"].toInt(), 73);
  EXPECT_EQ(First["tx"].toInt(), 7);
  EXPECT_EQ(First["rx"].toInt(), 3);
  EXPECT_GT(First["value"].toDouble(), 12);
  EXPECT_EQ(First["limit"].toDouble(), 12);

  int Pages = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Options.ReportDir))
    Pages += Entry.path().extension() == ".html";
  EXPECT_EQ(Pages, 2);
  for (int Ct : {Good, Bad}) {
    TSimBus::Instance().WithCT(Ct, [](TSimCT& C) { EXPECT_FALSE(dynamic_cast<TSimTrackpad&>(C.Dut()).Powered()); });
  }
  EXPECT_EQ(NonVolatile(Good), GoodBlock);
  EXPECT_EQ(NonVolatile(Bad), BadBlock);
}

TEST_F(ProductionStation, ACommunicationFailureCannotBeTestedAndIsNoFailedUnit) {
  const int Busy = Plug(1);
  TSimBus::Instance().WithCT(Busy, [](TSimCT& C) { C.Faults().Busy = true; });
  const TOptions Options = CheckOptions(BoundTo(10, 8));
  std::ostringstream Out;
  EXPECT_EQ(RunProductionCheck(Layer(), Options, Out, Log), kExitCannotTest);
  const QJsonObject Line = QJsonDocument::fromJson(QByteArray::fromStdString(Out.str())).object();
  EXPECT_EQ(Line["verdict"].toString(), "cannot_test");
  EXPECT_TRUE(Line["failures"].toArray().isEmpty());
  EXPECT_FALSE(Line["error"].toString().isEmpty());

  Unplug(Busy);
  std::ostringstream None;
  EXPECT_EQ(RunProductionCheck(Layer(), Options, None, Log), kExitCannotTest);
  EXPECT_EQ(None.str(), "");
}

// max_attempts=2: the second failing run is a reject ("reject": true in its JSON line), and a
// third check of the unit is refused with the reason; only the two attempts are stored.
TEST_F(ProductionStation, AUnitThatUsedItsAttemptsIsARejectAndNotTestedAgain) {
  Plug(1, "noisy:t7r3");
  TLimits L = BoundTo(10, 8);
  L[TQuantity::PeakToPeak].Default = {kNoLowLimit, 12};
  L.MaxAttempts = 2;
  TOptions Options = CheckOptions(L);
  Options.UnitId = "PCB-3";
  Options.ResultsDb = (Folder / "attempts.sqlite").string();
  for (int Attempt : {1, 2}) {
    std::ostringstream Out;
    EXPECT_EQ(RunProductionCheck(Layer(), Options, Out, Log), kExitUnitFailed) << Log.str();
    const QJsonObject Line = QJsonDocument::fromJson(QByteArray::fromStdString(Out.str())).object();
    EXPECT_EQ(Line["attempt"].toInt(), Attempt) << Out.str();
    EXPECT_EQ(Line["max_attempts"].toInt(), 2);
    EXPECT_EQ(Line["reject"].toBool(), Attempt == 2);
  }
  std::ostringstream Out, Err;
  EXPECT_EQ(RunProductionCheck(Layer(), Options, Out, Err), kExitCannotTest);
  EXPECT_EQ(Out.str(), "");
  EXPECT_NE(Err.str().find("error: Unit PCB-3 is a reject: it has had its 2 attempts"), std::string::npos) << Err.str();
}

TEST_F(ProductionStation, LimitsOfAnotherMatrixCannotTestTheUnit) {
  Plug(1);
  std::ostringstream Out;
  EXPECT_EQ(RunProductionCheck(Layer(), CheckOptions(BoundTo(15, 10)), Out, Log), kExitCannotTest);
  EXPECT_NE(Out.str().find("\"verdict\":\"cannot_test\""), std::string::npos);
  EXPECT_NE(Out.str().find("matrix 10x8 (limits: 15x10)"), std::string::npos) << Out.str();
}

}  // namespace

namespace {

// The bytes of a file, empty when there is none.
std::string FileBytes(const std::filesystem::path& File) {
  std::ifstream In(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

// --learn-limits writes a limits file from the unit, a second unit adds to it, and --check
// passes both units against it.
TEST_F(ProductionStation, LearnLimitsCommandBuildsTheFileThatTheCheckUses) {
  const int First = Plug(1);
  TOptions Learn;
  Learn.LearnLimits = (Folder / "learnt.ini").string();
  Learn.Frames = kFrames;
  std::ostringstream Out;
  ASSERT_EQ(RunLearnLimits(Layer(), Learn, Out, Log), kExitOk) << Log.str();
  Unplug(First);
  Plug(2);
  ASSERT_EQ(RunLearnLimits(Layer(), Learn, Out, Log), kExitOk) << Log.str();
  TLimits L;
  std::string Error;
  ASSERT_TRUE(LoadLimits(Learn.LearnLimits, L, Error)) << Error;
  EXPECT_EQ(L.Units.size(), 2u);
  EXPECT_EQ(L.Provenance.Units, 2);
  EXPECT_EQ(L.Binding, (TLimitsBinding{40, 15, 2, 2, 10, 8}));

  Plug(1);
  TOptions Check;
  Check.CheckLimits = Learn.LearnLimits;
  Check.Frames = kFrames;
  std::ostringstream Verdicts;
  EXPECT_EQ(RunProductionCheck(Layer(), Check, Verdicts, Log), kExitOk) << Verdicts.str();
}

}  // namespace

namespace {

// The stimulus test: the operator is asked to touch each unit once its idle frames are in; the
// channels in touch give delta and SNR against their minimum; a unit not touched cannot be tested.
TEST_F(ProductionStation, StimulusTestUnderTheOperatorsTouch) {
  constexpr int kTouchFrames = 400;
  Plug(1);
  TLimits L = BoundTo(10, 8);
  L.Stimulus = true;
  L[TQuantity::Delta].Default = {60, kNoHighLimit};
  L[TQuantity::SNR].Default = {5, kNoHighLimit};

  const std::vector<TUnitRun> Touched = Measure(kTouchFrames);
  ASSERT_EQ(Touched.size(), 1u);
  ASSERT_EQ(Operator.Questions.size(), 1u);
  EXPECT_NE(Operator.Questions[0].find("Touch the pad of the unit on SIM"), std::string::npos);
  EXPECT_TRUE(Touched[0].Figures.Stimulated);
  const TVerdict Pass = Judge(L, Touched[0]);
  EXPECT_EQ(Pass.Outcome, TOutcome::Pass) << (Pass.Failures.empty() ? "" : Pass.Failures[0].What) << " of "
                                          << (Pass.Failures.empty() ? 0 : Pass.Failures[0].Channel) << ": "
                                          << (Pass.Failures.empty() ? 0 : Pass.Failures[0].Value);
  EXPECT_TRUE(Pass.Ran[static_cast<size_t>(TTestClass::Stimulus)]);
  int InTouch = 0;
  for (const TMeasurement& M : Pass.Measurements) InTouch += M.Quantity == TQuantity::Delta;
  EXPECT_GT(InTouch, 0);

  // A weaker signal than the limits want fails the stimulus class.
  L[TQuantity::Delta].Default = {100000, kNoHighLimit};
  const TVerdict Weak = Judge(L, Touched[0]);
  EXPECT_EQ(Weak.FailedTest, TTestClass::Stimulus);
  EXPECT_EQ(Weak.Failures[0].What, "delta");

  // Not touched: cannot be tested, and no failed unit.
  Unplug(Cts.front());
  Plug(1);
  Operator.Touches = false;
  const TVerdict Skipped = Judge(L, Measure(kTouchFrames)[0]);
  EXPECT_EQ(Skipped.Outcome, TOutcome::CannotTest);
  EXPECT_EQ(Skipped.Reason, "the stimulus test was not run");
}

}  // namespace

namespace {

// A golden unit that fails the hard limits teaches nothing: --learn-limits refuses the whole run
// (one bad unit among good ones too), names each bad unit with its failures in the check's words,
// leaves the limits file byte for byte as it was (or makes none) and ends with its own exit code.
struct TRefusalCase {
  const char* Name;
  std::vector<const char*> Faults;  // one module per CT
  bool ExistingFile;                // the file holds limits learnt from a good unit before
  std::vector<std::string> Named;   // in the message, per refused CT: a failure's words
};

class LearnRefusal : public ProductionStation, public testing::WithParamInterface<TRefusalCase> {};

TEST_P(LearnRefusal, NothingIsLearntAndTheUnitsAreNamed) {
  const TRefusalCase& Case = GetParam();
  TOptions Learn;
  Learn.LearnLimits = (Folder / "learnt.ini").string();
  Learn.Frames = kFrames;
  Learn.UnitId = "GOLD";
  std::ostringstream Out;
  if (Case.ExistingFile) {
    const int First = Plug(9);
    ASSERT_EQ(RunLearnLimits(Layer(), Learn, Out, Log), kExitOk) << Log.str();
    Unplug(First);
  }
  const std::string Before = FileBytes(Learn.LearnLimits);
  std::vector<std::string> Bad;
  uint64_t Seed = 1;
  for (const char* Faults : Case.Faults) {
    const int Ct = Plug(Seed++, Faults);
    if (*Faults) Bad.push_back("SIM" + QString::number(Ct).rightJustified(4, '0').toStdString());
  }
  std::ostringstream Refusal, Messages;
  EXPECT_EQ(RunLearnLimits(Layer(), Learn, Refusal, Messages), kExitNotLearnt) << Messages.str();

  EXPECT_EQ(std::filesystem::exists(Learn.LearnLimits), Case.ExistingFile);
  EXPECT_EQ(FileBytes(Learn.LearnLimits), Before) << "the limits file is left as it was";
  const std::string Said = Messages.str();
  EXPECT_NE(Said.find("error: Nothing is learnt: a golden unit must pass the hard limits"), std::string::npos) << Said;
  ASSERT_EQ(Bad.size(), Case.Named.size());
  for (size_t i = 0; i < Bad.size(); ++i) {
    const std::string Line = Bad[i] + ", unit " + (Case.Faults.size() > 1 ? "GOLD-" + Bad[i] : "GOLD") + ": ";
    EXPECT_NE(Said.find(Line + Case.Named[i]), std::string::npos) << Line << Case.Named[i] << " in:\n" << Said;
  }
  for (int Ct : Cts) {
    const std::string Serial = "SIM" + QString::number(Ct).rightJustified(4, '0').toStdString();
    if (std::find(Bad.begin(), Bad.end(), Serial) == Bad.end())
      EXPECT_EQ(Said.find(Serial + ", unit"), std::string::npos) << "a good unit is not named: " << Said;
  }

  // The JSON line: refused, each refused unit with its failures as the check gives them.
  const QJsonObject Line = QJsonDocument::fromJson(QByteArray::fromStdString(Refusal.str())).object();
  EXPECT_EQ(Line["verdict"].toString(), "refused");
  EXPECT_EQ(Line["limits"].toString().toStdString(), Learn.LearnLimits);
  const QJsonArray Units = Line["units"].toArray();
  ASSERT_EQ(Units.size(), static_cast<qsizetype>(Bad.size())) << Refusal.str();
  for (qsizetype i = 0; i < Units.size(); ++i) {
    EXPECT_EQ(Units[i]["ct_serial"].toString().toStdString(), Bad[static_cast<size_t>(i)]);
    EXPECT_FALSE(Units[i]["failures"].toArray().isEmpty());
  }
}

const TRefusalCase kRefusals[] = {
    // The end of the compensation's range, the ATI content with it: only the hard limit sees it.
    {"CompensationAtTheTop", {"compmax:t0r7"}, true, {"electrical: compensation 255, limit 254 at Tx 0 Rx 7"}},
    {"AtiErrorWithoutAFileYet",
     {"ati:t5r5"},
     false,
     {"electrical: compensation 255, limit 254 at Tx 5 Rx 5; electrical: ati_error"}},
    {"OneBadUnitAmongGoodOnes", {"", "compmax:t9r0", ""}, true, {"electrical: compensation 255, limit 254 at Tx 9 Rx 0"}},
};

INSTANTIATE_TEST_SUITE_P(Production, LearnRefusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<TRefusalCase>& Info) { return std::string(Info.param.Name); });

}  // namespace

namespace {

// The station's sockets: every CT tests the unit scanned for it, started at once while the others
// go on measuring.
class StationSockets : public ProductionStation {
 protected:
  void Open(int Frames = kFrames) {
    Controller.reset();
    Pump = std::make_unique<THidPump>(Layer());
    Station = std::make_unique<TProductionStation>(Layer(), Operator, Log);
    std::string Error;
    ASSERT_TRUE(Store.Open((Folder / "sockets.sqlite").string(), "", Error)) << Error;
    Line = std::make_unique<TProductionLine>(*Station, Store);
    Line->SocketMode = true;
    Line->Frames = Frames;
    TLimits L = BoundTo(10, 8);
    L[TQuantity::Count].Default = {300, 700};
    L[TQuantity::PeakToPeak].Default = {kNoLowLimit, 12};
    Line->LimitsFile = (Folder / "sockets.ini").string();
    ASSERT_TRUE(SaveLimits(Line->LimitsFile, L, Error)) << Error;
  }
  void TearDown() override {
    Line.reset();
    Station.reset();
    Pump.reset();
    ProductionStation::TearDown();
  }
  bool ScanUnit(const std::string& Id) {
    Line->UnitId = Id;
    return Line->Start();
  }
  // Waits (with a generous deadline) until no socket measures.
  void AwaitVerdicts() {
    QEventLoop Loop;
    Line->Changed = [&] {
      if (!Line->SocketsMeasuring()) Loop.quit();
    };
    QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
    if (Line->SocketsMeasuring()) Loop.exec();
    Line->Changed = nullptr;
    ASSERT_FALSE(Line->SocketsMeasuring()) << Log.str();
  }
  const TProductionLine::TSocket& Socket(int Number) const { return Line->Sockets().at(static_cast<size_t>(Number - 1)); }
  // The stored runs, "unit attempt ct verdict", sorted (the sockets end in any order).
  std::vector<std::string> StoredRuns() {
    std::string Error;
    QSqlQuery Query(QSqlDatabase::database(QString::fromStdString(Store.ReadConnection(Error))));
    EXPECT_TRUE(Query.exec("SELECT unit_id, ct_serial, attempt, verdict FROM runs ORDER BY rowid")) << Error;
    std::vector<std::string> Runs;
    while (Query.next())
      Runs.push_back(Query.value(0).toString().toStdString() + " " + Query.value(2).toString().toStdString() + " " +
                     Query.value(1).toString().toStdString() + " " + Query.value(3).toString().toStdString());
    std::sort(Runs.begin(), Runs.end());
    return Runs;
  }
  static std::string Serial(int Ct) { return "SIM" + QString::number(Ct).rightJustified(4, '0').toStdString(); }

  std::unique_ptr<THidPump> Pump;
  std::unique_ptr<TProductionStation> Station;
  TResultsStore Store;
  std::unique_ptr<TProductionLine> Line;
};

// Four CTs, one with a noisy channel: each scan starts the next socket while the others measure;
// a fifth scan while all four are busy is refused by its unit; each socket's verdict carries its
// own unit, and stays until that socket's next scan.
TEST_F(StationSockets, EachScanStartsTheNextFreeSocketAndKeepsItsOwnVerdict) {
  const int Cts4[] = {Plug(1), Plug(2), Plug(3, "noisy:t7r3"), Plug(4)};
  Open(600);
  ASSERT_EQ(Line->Sockets().size(), 0u);  // known from the first scan on
  ASSERT_TRUE(ScanUnit("A"));
  ASSERT_EQ(Line->Sockets().size(), 4u);
  EXPECT_TRUE(Line->SocketsInUse());
  for (const char* Id : {"B", "C", "D"}) EXPECT_TRUE(ScanUnit(Id)) << Line->Refusal();
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(Socket(n).CtSerial, Serial(Cts4[n - 1]));
    EXPECT_EQ(Socket(n).Phase, TProductionLine::TSocketPhase::Measuring) << n;
    EXPECT_EQ(Socket(n).UnitId, std::string(1, static_cast<char>('A' + n - 1)));
    EXPECT_TRUE(Station->SocketBusy(Socket(n).CtSerial));
  }
  EXPECT_FALSE(ScanUnit("E"));
  EXPECT_EQ(Line->Refusal().rfind("Unit E was not tested: every socket is testing a unit", 0), 0u) << Line->Refusal();
  AwaitVerdicts();

  const char* Verdicts[] = {"PASS", "PASS", "FAIL", "PASS"};
  for (int n = 1; n <= 4; ++n) {
    const TProductionLine::TSocket& S = Socket(n);
    const std::string Id(1, static_cast<char>('A' + n - 1));
    EXPECT_EQ(S.Phase, TProductionLine::TSocketPhase::Done);
    EXPECT_EQ(S.Verdict, Verdicts[n - 1]) << n << ": " << S.Result.Verdict.Reason;
    EXPECT_EQ(S.Result.UnitId, Id);
    EXPECT_EQ(S.Result.Run.CtSerial, S.CtSerial);
    EXPECT_EQ(S.Result.Run.Figures.Frames, 600);
    EXPECT_EQ(S.Result.Attempt, 1);
  }
  EXPECT_EQ(Socket(3).Result.Verdict.FailedTest, TTestClass::Noise);
  EXPECT_FALSE(Station->Busy());

  // The failed unit C is tested again: it goes to the socket after the last started (4), that is
  // socket 1; the other sockets keep their verdicts, C's failed first attempt among them.
  ASSERT_TRUE(ScanUnit("C"));
  EXPECT_EQ(Socket(1).UnitId, "C");
  EXPECT_EQ(Socket(1).Verdict, "");
  EXPECT_EQ(Socket(3).Verdict, "FAIL");
  EXPECT_EQ(Socket(2).Result.UnitId, "B");
  AwaitVerdicts();
  EXPECT_EQ(Socket(1).Verdict, "PASS");
  EXPECT_EQ(Socket(1).Result.Attempt, 2);
  EXPECT_EQ(Socket(3).Result.UnitId, "C");
  EXPECT_EQ(Socket(3).Result.Attempt, 1);

  // Each run once, with its own unit, attempt and CT.
  EXPECT_EQ(StoredRuns(), (std::vector<std::string>{
                              "A 1 " + Serial(Cts4[0]) + " pass", "B 1 " + Serial(Cts4[1]) + " pass",
                              "C 1 " + Serial(Cts4[2]) + " fail", "C 2 " + Serial(Cts4[0]) + " pass",
                              "D 1 " + Serial(Cts4[3]) + " pass"}));
  for (int Ct : Cts4)
    TSimBus::Instance().WithCT(Ct, [](TSimCT& C) { EXPECT_FALSE(dynamic_cast<TSimTrackpad&>(C.Dut()).Powered()); });
}

// Two sockets: a scan while one socket measures goes to the other; a unit already on a socket is
// not started twice; an empty scan is refused; one CT left keeps the single test's refusal.
TEST_F(StationSockets, AScanWhileOneSocketMeasuresGoesToTheOtherAndNoneIsLost) {
  const int First = Plug(1), Second = Plug(2);
  Open(600);
  ASSERT_TRUE(ScanUnit("P1"));
  EXPECT_EQ(Socket(1).UnitId, "P1");
  EXPECT_FALSE(ScanUnit("P1"));
  EXPECT_EQ(Line->Refusal(), "Unit P1 is being tested on socket 1 already; it was not started again.");
  EXPECT_FALSE(ScanUnit(""));
  EXPECT_EQ(Line->Refusal().rfind("No unit ID", 0), 0u);
  ASSERT_TRUE(ScanUnit("P2"));
  EXPECT_EQ(Socket(2).UnitId, "P2");
  EXPECT_EQ(Socket(2).Phase, TProductionLine::TSocketPhase::Measuring);
  EXPECT_TRUE(Line->Refusal().empty());
  EXPECT_FALSE(ScanUnit("P3"));
  EXPECT_NE(Line->Refusal().find("Unit P3 was not tested"), std::string::npos);
  EXPECT_NE(Line->Refusal().find("1 (P1), 2 (P2)"), std::string::npos) << Line->Refusal();
  AwaitVerdicts();
  EXPECT_EQ(Socket(1).Result.UnitId, "P1");
  EXPECT_EQ(Socket(2).Result.UnitId, "P2");
  ASSERT_TRUE(ScanUnit("P3"));  // the next in turn after socket 2
  EXPECT_EQ(Socket(1).UnitId, "P3");
  AwaitVerdicts();
  EXPECT_EQ(StoredRuns(), (std::vector<std::string>{"P1 1 " + Serial(First) + " pass", "P2 1 " + Serial(Second) + " pass",
                                                    "P3 1 " + Serial(First) + " pass"}));

  // Limits that cannot be read: the scan is refused by its unit, and the sockets keep their results.
  const std::string Limits = Line->LimitsFile;
  Line->LimitsFile = (Folder / "missing.ini").string();
  EXPECT_FALSE(ScanUnit("P4"));
  EXPECT_EQ(Line->Refusal().rfind("Unit P4 was not tested: ", 0), 0u) << Line->Refusal();
  EXPECT_EQ(Socket(1).Result.UnitId, "P3");
  EXPECT_EQ(Socket(2).Result.UnitId, "P2");
  Line->LimitsFile = Limits;

  // One CT: the unit ID is tested as a whole station, and a scan meanwhile is refused aloud.
  Unplug(Second);
  ASSERT_TRUE(ScanUnit("Q1"));
  EXPECT_FALSE(Line->SocketsInUse());
  EXPECT_EQ(Line->Phase(), TProductionLine::TPhase::Measuring);
  EXPECT_FALSE(ScanUnit("Q2"));
  EXPECT_EQ(Line->Refusal().rfind("Unit Q2 was not tested: the test of Q1 is still running", 0), 0u) << Line->Refusal();
}


// A CT unplugged while its socket tests: that socket's unit cannot be tested (no attempt used,
// never a failed unit), the other socket's unit is tested to its verdict, and the unplugged
// socket goes once its result is no longer needed; the unit is then tested on the one left.
TEST_F(StationSockets, ACtUnpluggedDuringItsTestLeavesTheOtherSocketTesting) {
  const int First = Plug(1), Second = Plug(2);
  Open(3000);
  ASSERT_TRUE(ScanUnit("U1"));
  ASSERT_TRUE(ScanUnit("U2"));
  // Once the first unit is powered its session streams: pull its CT out.
  const auto Powered = [First] {
    bool On = false;
    TSimBus::Instance().WithCT(First, [&On](TSimCT& C) { On = dynamic_cast<TSimTrackpad&>(C.Dut()).Powered(); });
    return On;
  };
  QEventLoop Loop;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (Powered()) Loop.quit();
  });
  Poll.start(5);
  QTimer::singleShot(60000, &Loop, &QEventLoop::quit);
  Loop.exec();
  Poll.stop();
  ASSERT_TRUE(Powered()) << Log.str();
  Unplug(First);
  AwaitVerdicts();

  EXPECT_EQ(Socket(1).Verdict, "CANNOT TEST");
  EXPECT_EQ(Socket(1).Result.UnitId, "U1");
  EXPECT_EQ(Socket(1).Result.Attempt, 0);
  EXPECT_FALSE(Socket(1).Result.Run.Error.empty());
  EXPECT_EQ(Socket(2).Verdict, "PASS") << Socket(2).Result.Verdict.Reason;
  EXPECT_EQ(Socket(2).Result.UnitId, "U2");
  EXPECT_EQ(Socket(2).Result.Run.Figures.Frames, 3000);

  // The unplugged socket is gone; with one CT left, U1 is tested there as its first attempt.
  Line->RefreshSockets();
  ASSERT_EQ(Line->Sockets().size(), 1u);
  EXPECT_EQ(Socket(1).CtSerial, Serial(Second));
  Line->Frames = 200;
  ASSERT_TRUE(ScanUnit("U1")) << Line->Refusal();
  QEventLoop Single;
  Line->Changed = [&] {
    if (Line->Phase() == TProductionLine::TPhase::Done) Single.quit();
  };
  QTimer::singleShot(60000, &Single, &QEventLoop::quit);
  if (Line->Phase() != TProductionLine::TPhase::Done) Single.exec();
  Line->Changed = nullptr;
  EXPECT_EQ(Line->Verdict(), "PASS") << Line->Message();
  ASSERT_EQ(Line->Results().size(), 1u);
  EXPECT_EQ(Line->Results().front().Attempt, 1);
  // The run that could not be tested is kept as such, without an attempt.
  EXPECT_EQ(StoredRuns(), (std::vector<std::string>{"U1  " + Serial(First) + " cannot_test",
                                                    "U1 1 " + Serial(Second) + " pass",
                                                    "U2 1 " + Serial(Second) + " pass"}));
}

}  // namespace
