/*
 * Opens a script's device, which is a real or simulated CT or a recorded session, by building the
 * main window's logic headless on a HID controller and pump. For a CT it presses Start, waits for
 * the settings read and subscribes a frame capture to the session's frames. A recording instead
 * replays through TReplayFrameSource, paused when the capture is full and resumed from script
 * threads via the Qt thread. Settings calls drive the settings window's controls by name and read
 * the chip back. Check tears the session down, runs a production line on the same controller and
 * then rebuilds the session.
 */
#include "python/ScriptDevice.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>

#include "app/Options.h"
#include "app/ProductionStation.h"
#include "app/ReplayContext.h"
#include "chip/MemoryMap.h"
#include "chip/SettingsTables.h"
#include "chip/StreamLayout.h"
#include "link/CtIds.h"
#include "link/HidApi.h"
#include "production/ProductionLine.h"
#include "production/ProductionRun.h"
#include "production/ResultsStore.h"
#include "python/QtThread.h"
#include "sim/SimBus.h"
#include "sim/SimHidApi.h"

namespace {

// What a script's frames hold: the touch points, the gesture bytes and every channel block.
constexpr uint16_t kScriptStream =
    kStrXY | kStrProx | kStrTouch | kStrSnap | kStrGesture | kStrCounts | kStrReferences | kStrDeltas;
// The start's settings read, the reads and writes a script asks for.
constexpr int kSettingsTimeoutMs = 15000;

// Empty when the product ID maps to no known model (Other) or the model has no info entry.
std::string ModelName(uint16_t ProductID) {
  const TCtModel Model = CtModelOf(ProductID);
  const TCtModelInfo* Info = Model == TCtModel::Other ? nullptr : CtModelInfo(Model);
  return Info ? Info->Name : "";
}

// Message-list items keep a leading blank as the list shows them.
std::string ItemText(const TVrlListItem& Item) { return Item.Text.starts_with(' ') ? Item.Text.substr(1) : Item.Text; }


}  // namespace

// Counts and keeps every question and answers it the declining way: Cancel for OK/Cancel, No for
// Yes/No, OK otherwise. A prompt then never blocks a script, and callers compare Asked before and
// after an action to learn that the program objected.
TModalResult TScriptPrompt::MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons Buttons) {
  ++Asked;
  Last = Text;
  if (Buttons == TMsgDlgButtons::mbOKCancel) return TModalResult::mrCancel;
  if (Buttons == TMsgDlgButtons::mbYesNo) return TModalResult::mrNo;
  return TModalResult::mrOk;
}

std::vector<TCtListing> ListCts(bool Simulated) {
  // A controller made only for this one enumeration, with its hot-plug and udev options turned
  // off. The callback returns true so every device is seen, and only IDs the CT check accepts are
  // listed.
  THidApiControllerOptions Options;
  Options.HotPlugPollMs = 0;
  Options.TryUdev = false;
  THidApiController Controller(Simulated ? SimHidApi() : SystemHidApi(), Options);
  std::vector<TCtListing> List;
  Controller.Enumerate([&List](const THidDeviceInfo& Info, int) {
    if (IsAcceptedCT(Info.VendorID, Info.ProductID))
      List.push_back({Info.Path, Info.SerialNumber, ModelName(Info.ProductID), -1});
    return true;
  });
  return List;
}

TScriptDevice::TScriptDevice(const TOpenRequest& Request) {
  std::string Serial = Request.Serial;
  // Simulated covers Sim and Recording alike; only Hid uses the system HID API.
  const bool Simulated = Request.Source != TOpenRequest::TSource::Hid;
  if (Request.Source == TOpenRequest::TSource::Sim) {
    TSimCtOptions Ct;
    if (!Request.Chip.empty()) {
      const std::optional<TSimDevice> Chip = SimulatedChipByName(Request.Chip);
      if (!Chip) throw TScriptError(TScriptError::TKind::Failure, "chip must be ktp810, ktp820 or ktp830, not " + Request.Chip + ".");
      Ct.Chip = TSimChipConfig::For(*Chip);
    }
    // The simulated controller reads the memory map the program ships, beside the program.
    Ct.Chip.MemoryMapFile = std::filesystem::path(Request.DataDir) / "Memory Map" / "memorymapFinal.csv";
    // Rate 0 keeps the simulator's own rate; any other value outside 1..1000, negatives included,
    // is refused before the CT is plugged.
    if (Request.Rate != 0 && (Request.Rate < 1 || Request.Rate > 1000))
      throw TScriptError(TScriptError::TKind::Failure, "rate must be a number of frames per second from 1 to 1000.");
    // The plug number goes into FSimCt at once, so the CT is unplugged even if a later step
    // throws: an already constructed member is destroyed when the constructor fails.
    FSimCt.Number = TSimBus::Instance().PlugCT(Ct);
    if (Request.Rate > 0) TSimBus::Instance().SetReportRate(FSimCt.Number, Request.Rate);
    // The serial of the just-plugged simulated CT replaces any requested one, so OpenCt selects
    // this CT rather than the first.
    for (const TSimDeviceInfo& Info : TSimBus::Instance().Devices())
      if (Info.Number == FSimCt.Number) Serial = Info.Serial;
  }
  FController = std::make_unique<THidApiController>(Simulated ? SimHidApi() : SystemHidApi());
  // A path picks the device by its enumeration path, and its serial then overrides whatever Serial
  // held. Returning false stops the enumeration at the match.
  if (!Request.Path.empty()) {
    bool Found = false;
    FController->Enumerate([&](const THidDeviceInfo& Info, int) {
      if (Info.Path != Request.Path) return true;
      Serial = Info.SerialNumber;
      Found = true;
      return false;
    });
    if (!Found) throw TScriptError(TScriptError::TKind::NoCt, "No Configuration Tool found on " + Request.Path + ".");
  }
  // Kept for Check, which reopens the CT with the same request.
  FRequest = Request;
  try {
    MakeForm();
    if (Request.Source == TOpenRequest::TSource::Recording)
      OpenRecording(Request);
    else
      OpenCt(Request, Serial);
  } catch (...) {
    Close();  // a start that got under way ends as a Stop ends it
    throw;
  }
}

// The form and pump are built on *FController, so they are released before it. After this body
// FAlive goes first, being declared last, and FSimCt goes last.
TScriptDevice::~TScriptDevice() {
  Close();
  FForm.reset();
  FPump.reset();
  FController.reset();
}

TScriptDevice::TSimPlug::~TSimPlug() {
  // Number stays -1 unless a simulated CT was plugged, so Hid and Recording devices unplug
  // nothing.
  if (Number >= 0) TSimBus::Instance().Unplug(Number);
}

// The sessions find the program's data beside the program: a script's is where it is installed.
std::string TScriptDevice::ProgramPath() const { return FRequest.DataDir + "/ktp8xx-r200"; }

// The pump and the form both take the controller. FormCreate loads the memory map; on failure
// every error in the message box so far is reported, since Since is 0.
void TScriptDevice::MakeForm() {
  FPump = std::make_unique<THidPump>(*FController);
  FForm = std::make_unique<TMainForm>(*FController, FPrompt, FHost, ProgramPath());
  FForm->FormCreate();
  if (!FForm->MemoryMapLoaded()) Fail(TScriptError::TKind::Failure, "The memory map could not be read.", 0);
}

void TScriptDevice::OpenCt(const TOpenRequest& Request, const std::string& Serial) {
  TSession& Session = FForm->Session;
  FSource = Request.Source == TOpenRequest::TSource::Sim ? "sim" : "hid";
  // A controller with no HID device at all is NoCt before Start is ever pressed.
  if (Session.VireloDevList1.HidDevices().Count == 0)
    throw TScriptError(TScriptError::TKind::NoCt, "No Configuration Tool found.");
  if (!Serial.empty() && !Session.VireloHidTool1.SetCurrentSerial(Serial))
    throw TScriptError(TScriptError::TKind::NoCt, "No Configuration Tool with serial number " + Serial + " found.");
  uint32_t Version = 0;
  uint8_t Build = 0, Release = 0;
  // The CT ID is recorded only when the firmware version query returns 0; otherwise CTIDSpin keeps
  // its value.
  if (Session.VireloHidTool1.GetCTFWVersion(Version, Build, Release) == 0)
    Session.CTIDSpin = Session.VireloHidTool1.LastDevID();
  // The stream setup is chosen and accepted before Start, so the session streams touch, gesture
  // and all channel blocks from its first frame.
  FForm->SettingsForm.SetStreamingSetup(kScriptStream);
  FForm->SettingsForm.AcceptStreamingSetup();
  // Messages logged from here on belong to this start, and Fail reports only those.
  const int Since = Session.MessageBox.Count();
  FForm->SessionHost.StartButtonClick();
  // Fail never returns, so each refused case ends at its label without falling through to the
  // next.
  switch (Session.StartResult) {
    case TSession::TStartResult::Running: break;
    case TSession::TStartResult::Unsupported: Fail(TScriptError::TKind::Failure, "The device is not supported.", Since);
    case TSession::TStartResult::FirmwareUpdate:
      Fail(TScriptError::TKind::Failure, "A firmware update was started; open the CT again when it has finished.", Since);
    default: Fail(TScriptError::TKind::Communication, "The session could not start.", Since);
  }
  FCtSerial = Session.VireloHidTool1.SerialNumber();
  FCtModel = ModelName(Session.VireloHidTool1.ProductID());
  // The channels are known once the start's settings read is in.
  const TSettingsTransfer& Transfer = Session.Transfer;
  // Polled every 10 ms through WaitFor for up to 15 s; a timeout is a Communication failure.
  if (!WaitFor([&Transfer] { return !Transfer.StartupPending() && !Transfer.Reading(); }, kSettingsTimeoutMs))
    Fail(TScriptError::TKind::Communication, "The device's settings were not read.", Since);
  Subscribe();
}

void TScriptDevice::OpenRecording(const TOpenRequest& Request) {
  // The file name stands as the source in Identity.
  FSource = Request.File;
  FReplay = std::make_unique<TReplayFrameSource>();
  std::string Error;
  // An unreadable file and a failed replay start both report through Error as a Recording failure.
  if (!FReplay->Open(Request.File, Error) || !BeginReplay(*FForm, *FReplay, Error))
    throw TScriptError(TScriptError::TKind::Recording, Error);
  FCtModel = FReplay->Context().CtName;
  // A stream change the form cannot apply pauses the replay and ends the capture with its reason,
  // so the script sees the reason rather than wrong frames.
  FReplay->OnStream = [this](const TRecordedStream& Stream) {
    std::string Error;
    if (ApplyRecordedStream(*FForm, Stream, Error)) return;
    FReplay->Pause();
    FCapture.End(Error);
  };
  FReplay->OnEnd = [this](const std::string& Message) { FCapture.End(Message); };
  // A recording loses nothing: it waits while the script has not taken its frames.
  FCapture.SetLossless(true);
  // Full and Room together throttle the replay: a full capture pauses it and room resumes it.
  FCapture.Full = [this] { FReplay->Pause(); };
  // Room comes from a script thread: the replay goes on on the Qt thread, if the device is still there.
  FCapture.Room = [this, Alive = std::weak_ptr<bool>(FAlive)] {
    TQtThread::Instance().Post([this, Alive] {
      // These checks run on the Qt thread when the work runs: a closed device, a finished replay
      // or an ended capture stays paused.
      if (Alive.expired() || FClosed || FReplay->Finished() || FCapture.Ended()) return;
      FReplay->Play();
    });
  };
  Subscribe();
  FReplay->SetSpeed(0);
  FReplay->Play();
}

void TScriptDevice::Subscribe() {
  TSession& Session = FForm->Session;
  // FStartMs is taken only on the first subscription, so after Check restarts the session the
  // frame times keep counting from the original start.
  if (!FSubscribed) FStartMs = Session.TickCount();  // the time goes on over a check's restart
  FSubscribed = true;
  FFrames = Session.Frames.Subscribe([this](const TDecodedFrame& Frame) {
    // A recording's frames carry their recorded time; a CT's the time they were decoded.
    const double Time = FReplay ? FReplay->Position() : static_cast<uint32_t>(Frame.TimeMs - FStartMs) / 1000.0;
    FCapture.Take(Frame.Live, FForm->Session.MaxMultiTouches(), Time);
  });
}

// Done is tried once before any loop runs. Otherwise a nested event loop keeps frames and
// transfers going while a 10 ms timer re-tests Done and quits at the deadline, so the wait can
// overshoot by one poll.
bool TScriptDevice::WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  if (Done()) return true;
  QEventLoop Loop;
  QTimer Poll;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  bool Reached = false;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    Reached = Done();
    if (Reached || std::chrono::steady_clock::now() >= Deadline) Loop.quit();
  });
  Poll.start(10);
  Loop.exec();
  return Reached;
}

std::string TScriptDevice::LastErrors(int Since) const {
  const TVrlListBox& Box = FForm->Session.MessageBox;
  std::string Text;
  // A negative Since counts from the first item. Only error items are gathered, one per line, with
  // the list's leading blank stripped.
  for (int i = std::max(Since, 0); i < Box.Count(); ++i) {
    if (Box.Items(i).Type != TVrlItemType::aError) continue;
    if (!Text.empty()) Text += "\n";
    Text += ItemText(Box.Items(i));
  }
  return Text;
}

// Errors the program logged after Since win over Fallback, so a script sees the program's own
// wording.
void TScriptDevice::Fail(TScriptError::TKind Kind, const std::string& Fallback, int Since) {
  const std::string Errors = LastErrors(Since);
  throw TScriptError(Kind, Errors.empty() ? Fallback : Errors);
}

// Guards operations that need a chip: a closed device and a recording are both refused.
void TScriptDevice::RequireLive(const char* What) const {
  if (FClosed) throw TScriptError(TScriptError::TKind::Failure, "The device is closed.");
  if (FReplay) throw TScriptError(TScriptError::TKind::Failure, std::string(What) + " needs a CT: a recording has no chip.");
}

TIdentity TScriptDevice::Identity() const {
  const TDeviceIdentity& Device = FForm->Session.Firmware.Device;
  TIdentity Id;
  Id.Product = Device.Name;
  Id.ProductNumber = Device.ProductNumber;
  Id.ProjectNumber = Device.ProjectNumber;
  Id.Major = Device.MajorVersion;
  Id.Minor = Device.MinorVersion;
  Id.Tx = FForm->Extent.FMaxTxs;
  Id.Rx = FForm->Extent.FMaxRxs;
  Id.CtId = FForm->Session.CTIDSpin;
  Id.CtModel = FCtModel;
  Id.CtSerial = FCtSerial;
  Id.Source = FSource;
  return Id;
}

// Adds the session's missed frames to those the capture dropped.
uint64_t TScriptDevice::FramesMissed() const {
  const TSession& Session = FForm->Session;
  return Session.FramesMissed() + FCapture.Dropped();
}

void TScriptDevice::Close() {
  if (FClosed) return;
  FClosed = true;
  // The capture is cancelled and the subscription dropped before the session stops, so no further
  // frame reaches the capture; an active recorder stops as well.
  FCapture.Cancel();
  FFrames.Reset();
  if (FRecorder) FRecorder->Stop();
  if (FReplay) {
    EndReplay(*FForm, *FReplay);
  } else if (FForm && FForm->SessionHost.StopOffered()) {
    FForm->SessionHost.StartButtonClick();
  }
}

// ---------------------------------------------------------------------------------------------
// The end-of-line test

std::string TScriptDevice::Check(const std::string& Limits) {
  RequireLive("The production check");
  // The station opens a session of its own on every CT: this one lets go of its CT meanwhile.
  FFrames.Reset();
  // The session stops and the form and pump are destroyed, so the station can open the CT itself.
  if (FForm->SessionHost.StopOffered()) FForm->SessionHost.StartButtonClick();
  FForm.reset();
  FPump.reset();
  std::string Result, Refusal;
  {
    // Scoped so the station's pump, line and results are gone before the session is rebuilt below.
    THidPump Pump(*FController);
    std::ostringstream Log;
    TResultsStore Closed;  // the results are the script's: nothing is stored
    TProductionStation Station(*FController, FPrompt, Log);
    Station.ProgramPath = ProgramPath();
    TProductionLine Line(Station, Closed);
    Line.LimitsFile = Limits;
    Line.RequireUnitId = false;  // as --check without --unit-id: judged, never stored
    QEventLoop Loop;
    // Changed fires on every phase change; only Done quits the loop.
    Line.Changed = [&Line, &Loop] {
      if (Line.Phase() == TProductionLine::TPhase::Done) Loop.quit();
    };
    if (Line.Start()) {
      // If the line already finished inside Start, the earlier quit came before exec and would not
      // stop it, so exec is skipped to avoid blocking.
      if (Line.Phase() != TProductionLine::TPhase::Done) Loop.exec();
      // Takes the unit whose CT serial is this device's. With no known serial any unit matches,
      // and the last one listed wins.
      for (const TUnitResult& Unit : Line.Results())
        if (Unit.Run.CtSerial == FCtSerial || FCtSerial.empty()) Result = ResultJson(Unit);
    }
    // Without a result the reason is chosen in order: the line's refusal, else its message, else a
    // fixed text.
    if (Result.empty())
      Refusal = !Line.Refusal().empty() ? Line.Refusal()
                : !Line.Message().empty() ? Line.Message()
                                          : "The unit was not tested.";
  }
  // The session starts again on the same CT.
  MakeForm();
  OpenCt(FRequest, FCtSerial);
  if (!Refusal.empty()) throw TScriptError(TScriptError::TKind::Failure, Refusal);
  return Result;
}

// ---------------------------------------------------------------------------------------------
// Recording

void TScriptDevice::StartRecording(const std::string& Path) {
  RequireLive("Recording");
  TSession& Session = FForm->Session;
  FRecorder = std::make_unique<TSessionRecorder>(Session);
  FRecordError.clear();
  // A write failure is kept and thrown later by StopRecording.
  FRecorder->WriteFailed = [this](const std::string& Error) { FRecordError = Error; };
  // Only the memory map file's name, not its path, goes into the recording context.
  const std::string MapName = MemoryMapFileName(FForm->Environment.AppPath()).filename().string();
  std::string Error;
  if (!FRecorder->Start(Path, SessionRecordingContext(Session, MapName), Error)) {
    // A recorder that failed to start is dropped, so a later StopRecording does nothing.
    FRecorder.reset();
    throw TScriptError(TScriptError::TKind::Recording, Error);
  }
}

// With no recorder this returns quietly; a kept write error is cleared only when the next
// recording starts.
void TScriptDevice::StopRecording() {
  if (!FRecorder) return;
  FRecorder->Stop();
  FRecorder.reset();
  if (!FRecordError.empty()) throw TScriptError(TScriptError::TKind::Recording, FRecordError);
}

// ---------------------------------------------------------------------------------------------
// Settings: the settings window's controls by name, changed as a user changes them

namespace {

// Only single-value control kinds that have a named, visible control count as script settings.
bool IsScalarControl(const TSettingsField& Field) {
  switch (Field.ControlKind) {
    case TControlKind::CheckBox:
    case TControlKind::RadioButtons:
    case TControlKind::SpinEdit:
    case TControlKind::ComboBox:
    case TControlKind::RadioGroup:
    case TControlKind::EnableRadio: return Field.HasControl() && !Field.Hidden && !Field.Control.empty();
    default: return false;
  }
}

bool IsCheck(const TSettingsField& Field) {
  return Field.ControlKind == TControlKind::CheckBox || Field.ControlKind == TControlKind::RadioButtons;
}

struct TFieldRef {
  TSettingsGroup Group;
  const TSettingsField* Field;
};

// Built once on first use from every on-chip group. The map keeps names sorted, and emplace keeps
// the first field when two share a control name.
const std::map<std::string, TFieldRef>& FieldsByName() {
  static const std::map<std::string, TFieldRef> Fields = [] {
    std::map<std::string, TFieldRef> Map;
    for (TSettingsGroup Group : AllSettingsGroups()) {
      if (!GroupDescriptor(Group).OnChip()) continue;
      for (const TSettingsField& Field : GroupDescriptor(Group).Fields)
        if (IsScalarControl(Field)) Map.emplace(Field.Control, TFieldRef{Group, &Field});
    }
    return Map;
  }();
  return Fields;
}

// The range a script may give: a spin's own, a list's item indexes, 0 or 1 for a check box.
std::pair<int, int> FieldRange(const TSettingsField& Field) {
  // A list of three items gives 0..2, and a check box gives 0..1 whatever its Min and Max.
  if (IsCheck(Field)) return {0, 1};
  if (!Field.Items.empty()) return {0, static_cast<int>(Field.Items.size()) - 1};
  return {Field.Min, Field.Max};
}

}  // namespace

// Listed in the map's name order, with the same ranges WriteSettings enforces.
const std::vector<TSettingInfo>& TScriptDevice::SettingNames() {
  static const std::vector<TSettingInfo> Names = [] {
    std::vector<TSettingInfo> List;
    for (const auto& [Name, Ref] : FieldsByName()) {
      const auto [Min, Max] = FieldRange(*Ref.Field);
      List.push_back({Name, std::string(GroupDescriptor(Ref.Group).Name), Ref.Field->Caption, Ref.Field->Unit, Min, Max,
                      Ref.Field->Items});
    }
    return List;
  }();
  return Names;
}

// Fields whose control the window lacks are left out; checks report 0 or 1.
std::map<std::string, int> TScriptDevice::Settings() const {
  const TControlStates& Controls = FForm->SettingsForm.Controls;
  std::map<std::string, int> Values;
  for (const auto& [Name, Ref] : FieldsByName()) {
    const TControlState* State = Controls.Find(Name);
    if (!State) continue;
    Values[Name] = IsCheck(*Ref.Field) ? (State->Checked ? 1 : 0) : State->Value;
  }
  return Values;
}

// Success is judged by the completed-images count moving on, not by WaitFor. A read that never
// started or timed out leaves the count unchanged and fails.
void TScriptDevice::ReadSettings() {
  if (FClosed) throw TScriptError(TScriptError::TKind::Failure, "The device is closed.");
  if (FReplay) return;  // a recording's settings are those it was recorded with
  TSettingsTransfer& Transfer = FForm->Session.Transfer;
  const int Since = FForm->Session.MessageBox.Count();
  const uint64_t Images = Transfer.ImagesCompleted();
  FForm->SettingsForm.UpdateAllSettingsClick();
  WaitFor([&Transfer] { return !Transfer.Reading(); }, kSettingsTimeoutMs);
  if (Transfer.ImagesCompleted() == Images)
    Fail(TScriptError::TKind::Communication, "The device's settings were not read.", Since);
}

void TScriptDevice::WriteSettings(const std::map<std::string, int>& Values) {
  RequireLive("Writing settings");
  // Every value is checked before anything changes.
  for (const auto& [Name, Value] : Values) {
    const auto Found = FieldsByName().find(Name);
    if (Found == FieldsByName().end())
      throw TScriptError(TScriptError::TKind::SettingsRefused, "There is no setting " + Name + ".");
    const auto [Min, Max] = FieldRange(*Found->second.Field);
    if (Value < Min || Value > Max)
      throw TScriptError(TScriptError::TKind::SettingsRefused, Name + " must be from " + std::to_string(Min) + " to " +
                                                                  std::to_string(Max) + ", not " + std::to_string(Value) + ".");
  }
  TSettingsForm& Form = FForm->SettingsForm;
  // A question raised while controls are set or applied shows up as Asked growing.
  const uint64_t Asked = FPrompt.Asked;
  // Every value is set before any is judged, as a user changes several controls and then presses
  // Apply.
  for (const auto& [Name, Value] : Values) {
    if (IsCheck(*FieldsByName().at(Name).Field))
      Form.Controls.SetChecked(Name, Value != 0);
    else
      Form.Controls.SetValue(Name, Value);
  }
  // The window refuses some values (with a message box) and puts the control back: nothing is
  // written then, and the pending changes are undone.
  std::string Refused;
  // The window puts a refused control back, so a control that reads back differently from the
  // value asked marks the refusal. A missing control reads as -1.
  for (const auto& [Name, Value] : Values) {
    const TControlState* State = Form.Controls.Find(Name);
    const int Now = !State ? -1 : IsCheck(*FieldsByName().at(Name).Field) ? State->Checked : State->Value;
    if (Now != Value) {
      Refused = Name + " was refused.";
      break;
    }
  }
  // A message the window raised is a more specific reason and replaces the generic one.
  if (FPrompt.Asked > Asked) Refused = FPrompt.Last;
  if (!Refused.empty()) {
    // Cancel undoes every pending change, the accepted ones too.
    Form.CancelButtonClick();
    throw TScriptError(TScriptError::TKind::SettingsRefused, Refused);
  }
  Form.ApplyButtonClick();
  // After Apply the window shows a write failure in its error label.
  const TControlState* Error = Form.Controls.Find("ErrorLabel");
  if (Error && Error->Visible && !Error->Caption.empty()) {
    const std::string Message = Error->Caption;
    ReadSettings();  // the window shows what the chip holds again
    throw TScriptError(TScriptError::TKind::Communication, Message);
  }
  // Reads back so Settings reflects what the chip now holds.
  ReadSettings();
}

void TScriptDevice::SaveSettings(const std::string& Path) {
  if (FClosed) throw TScriptError(TScriptError::TKind::Failure, "The device is closed.");
  // The file gets the freshly read image; for a recording ReadSettings reads nothing first.
  ReadSettings();
  if (!FForm->SettingsFiles.SaveImageFile(Path))
    throw TScriptError(TScriptError::TKind::Failure, std::string(kSettingsSaveErrorText) + " (" + Path + ")");
}

void TScriptDevice::LoadSettings(const std::string& Path) {
  RequireLive("Loading settings");
  const uint64_t Asked = FPrompt.Asked;
  const int Since = FForm->Session.MessageBox.Count();
  FForm->SettingsFile = Path;
  if (!FForm->SettingsFiles.LoadSettingsNonVol(true)) {
    // The message is the prompt's question if one was asked, else the errors logged since the load
    // began, else the default load text.
    std::string Message = FPrompt.Asked > Asked ? FPrompt.Last : LastErrors(Since);
    if (Message.empty()) Message = kSettingsLoadErrorText;
    throw TScriptError(TScriptError::TKind::SettingsRefused, Message);
  }
  ReadSettings();
}
