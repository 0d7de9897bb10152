#include "app/ProductionStation.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "app/HeadlessSession.h"
#include "chip/StreamLayout.h"
#include "link/CtIds.h"
#include "mainform/MainUnit.h"

namespace {

constexpr int kWatchMs = 20;
constexpr int kSlowestRateHz = 50;
// What a test streams: the counts, references and states of every channel, and the XY block
// with the info bytes and the touch points; the deltas too for a stimulus test.
constexpr uint16_t kTestStream = kStrXY | kStrCounts | kStrReferences | kStrTouch | kStrProx;

// Declines every question: nothing is changed on the chip during a test.
class TDecliningPrompt : public IPrompt {
 public:
  TDecliningPrompt(std::ostream& Log, std::string Serial) : FLog(Log), FSerial(std::move(Serial)) {}
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) override {
    const TModalResult Result = Buttons == TMsgDlgButtons::mbYesNo      ? TModalResult::mrNo
                                : Buttons == TMsgDlgButtons::mbOKCancel ? TModalResult::mrCancel
                                                                        : TModalResult::mrOk;
    FLog << FSerial << ": question: " << Text << " -> declined" << std::endl;
    return Result;
  }

 private:
  std::ostream& FLog;
  std::string FSerial;
};

}  // namespace

struct TProductionStation::TUnit {
  TUnit(THidControllerSplit& Split, const std::string& CtSerial, std::ostream& Log, const std::string& ProgramPath,
        TMeasureRequest MeasureRequest, std::function<void(TUnitRun)> Ended)
      : Serial(CtSerial),
        View(Split.View(CtSerial)),
        Prompt(Log, CtSerial),
        Form(View, Prompt, Host, ProgramPath),
        Request(MeasureRequest),
        Done(std::move(Ended)) {
    Failed.CtSerial = CtSerial;
  }
  // Waiting: its start is queued; Starting: its session starts; Measuring: its test runs, or its
  // start failed (no Test) and it ends at the next watch.
  enum class TStep { Waiting, Starting, Measuring };
  std::string Serial;
  THidController& View;
  TDecliningPrompt Prompt;
  THeadlessHost Host;
  TMainForm Form;
  TMeasureRequest Request;
  std::function<void(TUnitRun)> Done;
  TStep Step = TStep::Waiting;
  qint64 Deadline = 0;
  bool OfAll = false;  // one of a measurement of every CT
  std::unique_ptr<TUnitTest> Test;
  TUnitRun Failed;  // a unit whose session did not start
};

TProductionStation::TProductionStation(THidController& Layer, IPrompt& Operator, std::ostream& Log)
    : FSplit(Layer), FOperator(Operator), FLog(Log) {
  FWatch.setInterval(kWatchMs);
  QObject::connect(&FWatch, &QTimer::timeout, [this] { Watch(); });
}

TProductionStation::~TProductionStation() {
  FWatch.stop();
  for (auto& Unit : FUnits) Unit->Test.reset();
  for (auto& Unit : FRetired) FUnits.push_back(std::move(Unit));
  while (!FUnits.empty()) {
    std::unique_ptr<TUnit> Unit = std::move(FUnits.back());
    FUnits.pop_back();
    Drop(std::move(Unit));
  }
}

std::vector<std::string> TProductionStation::CtSerials() {
  std::vector<std::string> Serials;
  FSplit.Layer().Enumerate([&Serials](const THidDeviceInfo& Info, int) {
    if (IsAcceptedCT(Info.VendorID, Info.ProductID) && !Info.SerialNumber.empty()) Serials.push_back(Info.SerialNumber);
    return true;
  });
  return Serials;
}

bool TProductionStation::SocketBusy(const std::string& CtSerial) const {
  return std::any_of(FUnits.begin(), FUnits.end(), [&CtSerial](const auto& Unit) { return Unit->Serial == CtSerial; });
}

// Every socket measures on its own; the runs are handed over together, in the order of the CTs.
bool TProductionStation::Measure(TMeasureRequest Request, std::function<void(std::vector<TUnitRun>)> Done) {
  if (Busy()) return false;
  struct TAll {
    std::function<void(std::vector<TUnitRun>)> Done;
    std::vector<TUnitRun> Runs;
    size_t Left = 0;
  };
  const std::vector<std::string> Serials = CtSerials();
  auto All = std::make_shared<TAll>(TAll{std::move(Done), std::vector<TUnitRun>(Serials.size()), Serials.size()});
  if (Serials.empty()) {  // no CT: nothing is measured, and the end comes as it would with some
    FAllPending = true;
    QTimer::singleShot(0, &FWatch, [this, All] {
      FAllPending = false;
      if (All->Done) All->Done({});
    });
    return true;
  }
  FAllMeasuring = false;
  for (size_t i = 0; i < Serials.size(); ++i) {
    MeasureSocket(Serials[i], Request, [All, i](TUnitRun Run) {
      All->Runs[i] = std::move(Run);
      if (--All->Left > 0) return;
      auto Ended = std::move(All->Done);
      if (Ended) Ended(std::move(All->Runs));
    });
    FUnits.back()->OfAll = true;
  }
  return true;
}

bool TProductionStation::MeasureSocket(const std::string& CtSerial, TMeasureRequest Request,
                                       std::function<void(TUnitRun)> Done) {
  if (SocketBusy(CtSerial)) return false;
  auto Unit = std::make_unique<TUnit>(FSplit, CtSerial, FLog, ProgramPath, Request, std::move(Done));
  Unit->Deadline = QDateTime::currentMSecsSinceEpoch() +
                   static_cast<qint64>(Request.Frames + Request.StimulusFrames) * 1000 / kSlowestRateHz + GraceMs;
  FUnits.push_back(std::move(Unit));
  // Begun from the event loop: a start that pauses lets the next queued one begin meanwhile. A
  // timer, not a posted call: posted calls wait for the pausing one to return.
  QTimer::singleShot(std::chrono::milliseconds(1), Qt::PreciseTimer, &FWatch, [this] { StartWaiting(); });
  if (!FWatch.isActive()) FWatch.start();
  return true;
}

void TProductionStation::StartWaiting() {
  for (auto& Unit : FUnits)
    if (Unit->Step == TUnit::TStep::Waiting) return StartUnit(*Unit);
}

// The session's start runs the event loop in its settling pause: other starts begin and other
// units are watched meanwhile, but none ends this one (it is Starting).
void TProductionStation::StartUnit(TUnit& Unit) {
  Unit.Step = TUnit::TStep::Starting;
  DropRetired(&Unit.Serial);  // the socket's last session lets go of its CT first
  TMainForm& Form = Unit.Form;
  TSession& Session = Form.Session;
  Session.MessageBox.AddListener([this, &Session, Serial = Unit.Serial](const TVrlListChange& Change) {
    if (Change.Kind != TVrlListChangeKind::Added) return;
    const TVrlListItem& Item = Session.MessageBox.Items(Change.Index);
    FLog << Serial << (Item.Type == TVrlItemType::aError ? ": error: " : ": info: ") << Item.Text << std::endl;
  });
  Form.FormCreate();
  if (Form.MemoryMapLoaded() && Session.VireloDevList1.HidDevices().Count > 0) {
    uint32_t Version = 0;
    uint8_t Build = 0, Release = 0;
    if (Session.VireloHidTool1.GetCTFWVersion(Version, Build, Release) == 0)
      Session.CTIDSpin = Session.VireloHidTool1.LastDevID();
    Form.SettingsForm.SetStreamingSetup(kTestStream | (Unit.Request.StimulusFrames > 0 ? kStrDeltas : 0));
    Form.SettingsForm.AcceptStreamingSetup();
    Form.SessionHost.StartButtonClick();
  }
  if (Session.StartResult == TSession::TStartResult::Running)
    Unit.Test = std::make_unique<TUnitTest>(Session, Unit.Request);
  else
    Unit.Failed.Error = "the session could not start";
  Unit.Step = TUnit::TStep::Measuring;
}

void TProductionStation::Watch() {
  if (FAsking || FWatching) return;  // the question's own event loop runs this timer too
  for (auto& Unit : FUnits)
    if (Unit->Test && Unit->Test->AwaitingTouch()) return AskForTouch(*Unit);
  FWatching = true;
  if (!FAllMeasuring) {
    bool Measuring = true;
    for (auto& Unit : FUnits)
      if (Unit->OfAll && (Unit->Step != TUnit::TStep::Measuring || (Unit->Test && !Unit->Test->Measuring())))
        Measuring = false;
    if (Measuring) {
      FAllMeasuring = true;
      if (AllMeasuring) AllMeasuring();
    }
  }
  const qint64 Now = QDateTime::currentMSecsSinceEpoch();
  std::vector<std::unique_ptr<TUnit>> Ended;
  for (size_t i = 0; i < FUnits.size();) {
    TUnit& Unit = *FUnits[i];
    bool Over = false;
    if (Unit.Step == TUnit::TStep::Measuring) {
      if (!Unit.Test || Unit.Test->Poll()) {
        Over = true;
      } else if (Now > Unit.Deadline) {
        Unit.Failed.Error = "no frames came in time";
        Unit.Test.reset();
        Over = true;
      }
    }
    if (!Over) {
      ++i;
      continue;
    }
    Ended.push_back(std::move(FUnits[i]));
    FUnits.erase(FUnits.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (FUnits.empty()) FWatch.stop();
  FWatching = false;
  // The runs are handed over first and the sessions closed after (a close waits for its reader
  // to notice): a verdict never waits for another unit's close. Done may measure the socket again.
  std::vector<std::pair<std::function<void(TUnitRun)>, TUnitRun>> Runs;
  for (auto& Unit : Ended) {
    Runs.emplace_back(std::move(Unit->Done), Unit->Test ? Unit->Test->Run() : Unit->Failed);
    Unit->Test.reset();
    if (Unit->Form.SessionHost.StopOffered()) Unit->Form.SessionHost.StartButtonClick();
    FRetired.push_back(std::move(Unit));
    QTimer::singleShot(0, &FWatch, [this] { DropRetired(nullptr); });
  }
  for (auto& [Done, Run] : Runs)
    if (Done) Done(std::move(Run));
}

// One unit at a time: the others stream on meanwhile. The time the operator takes does not count.
void TProductionStation::AskForTouch(TUnit& Unit) {
  FAsking = true;
  const qint64 Asked = QDateTime::currentMSecsSinceEpoch();
  const TModalResult Answer = FOperator.MessageDlg("Touch the pad of the unit on " + Unit.Serial +
                                                       " with a finger and keep it there, then press OK.\n"
                                                       "Cancel skips the stimulus test of this unit.",
                                                   TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel);
  const qint64 Waited = QDateTime::currentMSecsSinceEpoch() - Asked;
  for (auto& Other : FUnits) Other->Deadline += Waited;
  FAsking = false;
  if (!Unit.Test) return;
  if (Answer == TModalResult::mrOk)
    Unit.Test->BeginTouch();
  else
    Unit.Test->SkipTouch();
}

// The sessions of ended units, one per call, or those of the CT Serial.
void TProductionStation::DropRetired(const std::string* Serial) {
  for (size_t i = 0; i < FRetired.size();) {
    if (Serial && FRetired[i]->Serial != *Serial) {
      ++i;
      continue;
    }
    std::unique_ptr<TUnit> Unit = std::move(FRetired[i]);
    FRetired.erase(FRetired.begin() + static_cast<std::ptrdiff_t>(i));
    Drop(std::move(Unit));
    if (!Serial) return;
  }
}

void TProductionStation::Drop(std::unique_ptr<TUnit> Unit) {
  THidController& View = Unit->View;
  Unit.reset();
  FSplit.Drop(View);
}
