#pragma once
// A CT, the simulated CT or a recording opened for a script: the main window's logic without a
// window (as the headless session runs it), started as the Start button starts it, with a frame
// capture on the session's frame stream. Everything here runs on the Qt thread (TQtThread), except
// the capture's reading side, which script threads use.
//
// Failures throw TScriptError with the program's own message.

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/HeadlessSession.h"
#include "link/HidApiController.h"
#include "link/HidPump.h"
#include "mainform/MainUnit.h"
#include "python/FrameCapture.h"
#include "recording/ReplayFrameSource.h"
#include "recording/SessionRecorder.h"

class TScriptError : public std::runtime_error {
public:
  enum class TKind { Failure, NoCt, Communication, SettingsRefused, Recording };
  TScriptError(TKind Kind, const std::string& Message) : std::runtime_error(Message), FKind(Kind) {}
  TKind Kind() const { return FKind; }

private:
  TKind FKind;
};

// Questions from the program to a script: the latest is kept (the refusals' messages are the script's
// errors) and answered as a user who declines would answer it.
class TScriptPrompt : public IPrompt {
public:
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override;
  uint64_t Asked = 0;         // questions so far
  std::string Last;           // the latest one
};

struct TOpenRequest {
  enum class TSource { Hid, Sim, Recording };
  TSource Source = TSource::Sim;
  std::string Serial;    // Hid: this CT; empty: the first
  std::string Path;      // Hid: the CT on this path
  std::string Chip;      // Sim: "ktp810", "ktp820" or "ktp830" (as --sim-chip)
  int Rate = 0;          // Sim: frames per second (as --report-rate); 0: the simulator's own
  std::string File;      // Recording
  std::string DataDir;   // the program's data (memory map, firmware) as installed beside it
};

struct TCtListing {
  std::string Path, Serial, Model;
  int CtId = -1;  // -1: the listing does not ask the CT (an open device knows its CT's)
};

// Every CT on the bus (the simulated ones with Simulated).
std::vector<TCtListing> ListCts(bool Simulated);

struct TIdentity {
  std::string Product;  // the controller as identified ("KTP810")
  int ProductNumber = 0, ProjectNumber = 0, Major = 0, Minor = 0;
  int Tx = 0, Rx = 0;
  int CtId = -1;  // as the CT answered at the start (a recording: as recorded)
  std::string CtModel, CtSerial, Source;
};

// One settings field: a control of the settings window by its name, in its group.
struct TSettingInfo {
  std::string Name, Group, Caption, Unit;
  int Min = 0, Max = 0;
  std::vector<std::string> Items;
};

class TScriptDevice {
public:
  explicit TScriptDevice(const TOpenRequest& Request);
  ~TScriptDevice();
  TScriptDevice(const TScriptDevice&) = delete;
  TScriptDevice& operator=(const TScriptDevice&) = delete;

  TIdentity Identity() const;
  TFrameCapture& Capture() { return FCapture; }
  bool IsRecording() const { return FReplay != nullptr; }
  // Stops the stream and powers the DUT off (a recording: stops replaying). Idempotent.
  void Close();
  bool Closed() const { return FClosed; }
  // Frames the HID layer, the stream and the capture lost so far.
  uint64_t FramesMissed() const;

  // --- Settings ---
  static const std::vector<TSettingInfo>& SettingNames();
  // Every field's value as the settings window shows it now.
  std::map<std::string, int> Settings() const;
  // Reads the chip's settings image again ("Update all settings from chip").
  void ReadSettings();
  // Sets the fields as the window's controls and applies them; then reads the chip back. Throws
  // SettingsRefused (nothing written) for an unknown name, a value out of range or one the window
  // refuses.
  void WriteSettings(const std::map<std::string, int>& Values);
  void SaveSettings(const std::string& Path);
  void LoadSettings(const std::string& Path);

  // --- The end-of-line test ---
  // Tests this device's unit against the limits file as --check does (the session lets go of the
  // CT meanwhile and starts again afterwards); the result as --check's JSON line.
  std::string Check(const std::string& Limits);

  // --- Recording ---
  // Records every input report from now on until StopRecording, which throws the write failure
  // that ended it early, if one did.
  void StartRecording(const std::string& Path);
  void StopRecording();

private:
  void OpenRecording(const TOpenRequest& Request);
  void OpenCt(const TOpenRequest& Request, const std::string& Serial);
  // The main window's logic on the controller (and the HID pump that feeds it).
  void MakeForm();
  std::string ProgramPath() const;
  void Subscribe();
  // Runs the event loop until Done or the deadline; false at the deadline.
  bool WaitFor(const std::function<bool()>& Done, int TimeoutMs);
  std::string LastErrors(int Since) const;
  [[noreturn]] void Fail(TScriptError::TKind Kind, const std::string& Fallback, int Since);
  void RequireLive(const char* What) const;

  // The simulated CT plugged for this device, unplugged last (also when opening fails).
  struct TSimPlug {
    int Number = -1;
    ~TSimPlug();
  };
  TSimPlug FSimCt;
  std::unique_ptr<THidApiController> FController;
  std::unique_ptr<THidPump> FPump;
  TScriptPrompt FPrompt;
  THeadlessHost FHost;
  std::unique_ptr<TMainForm> FForm;
  std::unique_ptr<TReplayFrameSource> FReplay;
  std::unique_ptr<TSessionRecorder> FRecorder;
  TFrameCapture FCapture;
  TFrameSubscription FFrames;
  std::string FSource;
  TOpenRequest FRequest;
  std::string FRecordError;
  std::string FCtSerial, FCtModel;
  bool FClosed = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);  // work posted for later asks whether the device is still there
  uint32_t FStartMs = 0;
  bool FSubscribed = false;
};
