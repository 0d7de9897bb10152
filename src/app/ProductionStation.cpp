#include "app/ProductionStation.h"

#include <QDateTime>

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
  TUnit(THidControllerSplit& Split, const std::string& Serial, std::ostream& Log, const std::string& ProgramPath)
      : View(Split.View(Serial)), Prompt(Log, Serial), Form(View, Prompt, Host, ProgramPath) {}
  THidController& View;
  TDecliningPrompt Prompt;
  THeadlessHost Host;
  TMainForm Form;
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
  while (!FUnits.empty()) {
    THidController& View = FUnits.back()->View;
    FUnits.pop_back();
    FSplit.Drop(View);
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

bool TProductionStation::Measure(TMeasureRequest Request, std::function<void(std::vector<TUnitRun>)> Done) {
  if (Busy()) return false;
  FDone = std::move(Done);
  for (const std::string& Serial : CtSerials()) {
    auto Unit = std::make_unique<TUnit>(FSplit, Serial, FLog, ProgramPath);
    TMainForm& Form = Unit->Form;
    TSession& Session = Form.Session;
    Session.MessageBox.AddListener([this, &Session, Serial](const TVrlListChange& Change) {
      if (Change.Kind != TVrlListChangeKind::Added) return;
      const TVrlListItem& Item = Session.MessageBox.Items(Change.Index);
      FLog << Serial << (Item.Type == TVrlItemType::aError ? ": error: " : ": info: ") << Item.Text << std::endl;
    });
    Unit->Failed.CtSerial = Serial;
    Form.FormCreate();
    if (Form.MemoryMapLoaded() && Session.VireloDevList1.HidDevices().Count > 0) {
      uint32_t Version = 0;
      uint8_t Build = 0, Release = 0;
      if (Session.VireloHidTool1.GetCTFWVersion(Version, Build, Release) == 0)
        Session.CTIDSpin = Session.VireloHidTool1.LastDevID();
      Form.SettingsForm.SetStreamingSetup(kTestStream | (Request.StimulusFrames > 0 ? kStrDeltas : 0));
      Form.SettingsForm.AcceptStreamingSetup();
      Form.SessionHost.StartButtonClick();
    }
    if (Session.StartResult == TSession::TStartResult::Running)
      Unit->Test = std::make_unique<TUnitTest>(Session, Request);
    else
      Unit->Failed.Error = "the session could not start";
    FUnits.push_back(std::move(Unit));
  }
  FAllMeasuring = false;
  FDeadline = QDateTime::currentMSecsSinceEpoch() +
              static_cast<qint64>(Request.Frames + Request.StimulusFrames) * 1000 / kSlowestRateHz + GraceMs;
  FWatch.start();
  return true;
}

void TProductionStation::Watch() {
  if (FAsking) return;  // the question's own event loop runs this timer too
  for (auto& Unit : FUnits)
    if (Unit->Test && Unit->Test->AwaitingTouch()) return AskForTouch(*Unit);
  const bool Late = QDateTime::currentMSecsSinceEpoch() > FDeadline;
  bool All = true, Measuring = true;
  for (auto& Unit : FUnits) {
    if (Unit->Test && !Unit->Test->Measuring()) Measuring = false;
    if (!Unit->Test || Unit->Test->Poll()) continue;
    if (Late) {
      Unit->Failed.Error = "no frames came in time";
      Unit->Test.reset();
      continue;
    }
    All = false;
  }
  if (Measuring && !FAllMeasuring) {
    FAllMeasuring = true;
    if (AllMeasuring) AllMeasuring();
  }
  if (All) Finish();
}

// One unit at a time: the others stream on meanwhile. The time the operator takes does not count.
void TProductionStation::AskForTouch(TUnit& Unit) {
  FAsking = true;
  const qint64 Asked = QDateTime::currentMSecsSinceEpoch();
  const std::string Serial = Unit.Form.Session.VireloHidTool1.SerialNumber();
  const TModalResult Answer = FOperator.MessageDlg("Touch the pad of the unit on " + Serial +
                                                       " with a finger and keep it there, then press OK.\n"
                                                       "Cancel skips the stimulus test of this unit.",
                                                   TMsgDlgType::mtInformation, TMsgDlgButtons::mbOKCancel);
  FDeadline += QDateTime::currentMSecsSinceEpoch() - Asked;
  FAsking = false;
  if (!Unit.Test) return;
  if (Answer == TModalResult::mrOk)
    Unit.Test->BeginTouch();
  else
    Unit.Test->SkipTouch();
}

void TProductionStation::Finish() {
  FWatch.stop();
  std::vector<TUnitRun> Runs;
  for (auto& Unit : FUnits) {
    Runs.push_back(Unit->Test ? Unit->Test->Run() : Unit->Failed);
    Unit->Test.reset();
    if (Unit->Form.SessionHost.StopOffered()) Unit->Form.SessionHost.StartButtonClick();
  }
  while (!FUnits.empty()) {
    THidController& View = FUnits.back()->View;
    FUnits.pop_back();
    FSplit.Drop(View);
  }
  auto Done = std::move(FDone);
  FDone = nullptr;
  if (Done) Done(std::move(Runs));
}
