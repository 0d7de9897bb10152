#pragma once
// The session with the selected CT and the controller behind it. It owns the CT link, the message
// list, the memory map and register addresses, the live data and the stream handling, and runs the
// start sequence. Its state is one TSessionState value; the services that talk to the chip keep
// their own small state: register access (Access), settings transfer (Transfer) and the firmware
// service (Firmware). Every decoded frame is published on Frames to any number of listeners.
// What the session needs from the windows goes through ISessionHost and ISessionSettings.

#include <QTimer>

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "chip/FrameDecoder.h"
#include "chip/FrameStream.h"
#include "chip/LiveData.h"
#include "chip/MemoryMap.h"
#include "common/Prompt.h"
#include "common/VrlListBox.h"
#include "link/HidLayer.h"
#include "link/VireloDevList.h"
#include "link/VireloHIDTool.h"
#include "link/VireloKTP640.h"
#include "session/AddressDialogLogic.h"
#include "session/FirmwareService.h"
#include "session/FlashProgrammer.h"
#include "session/RegisterAccess.h"
#include "session/SessionHost.h"
#include "session/SettingsTransfer.h"

// The stream of the selected CT as a frame source: the device component's streaming events.
class TCtFrameSource : public IFrameSource {
public:
  explicit TCtFrameSource(TKTP640Device& Device) : FDevice(Device) {}
  ~TCtFrameSource() override { Connect({}); }
  void Connect(THandlers Handlers) override;

private:
  TKTP640Device& FDevice;
};

class TSession {
public:
  // Prompt, Host and Settings must outlive the session; they are not used during construction.
  TSession(THidController& Controller, IPrompt& Prompt, ISessionHost& Host, ISessionSettings& Settings);
  ~TSession();
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // --- The CT link ---
  TVireloDevList VireloDevList1;
  TVireloHidTool VireloHidTool1;
  TKTP640Device KTP640Device1;
  TVrlListBox MessageBox;        // progress and failures of every step, shown by the main window
  TMemoryMap MemoryMap;
  TRegisterAddresses Addresses;  // the adr_ fields
  TAddressDialog AddressDialog;  // the slave address and its dialog
  TFlashProgrammer FlashProgrammer;

  // --- Services ---
  TRegisterAccess Access{*this};
  TSettingsTransfer Transfer{*this};
  TFirmwareService Firmware{*this};

  // --- The stream ---
  TLiveData LiveData;  // the latest decoded frame
  TFrameDecoder FrameDecoder;
  TRestartSettling Settling;  // the frames after a stream restart are dropped
  TFrameStream Frames;        // every decoded frame, to every listener
  int CTIDSpin = 0;           // the CT set-up window's CT ID: frames of other CTs are dropped
  std::function<uint32_t()> TickCount;  // the system tick count in ms (a steady clock by default)
  uint64_t FramesDecoded() const { return FFramesDecoded; }  // since the program started
  uint64_t FramesMissed() const { return FFramesMissed; }    // missed-data reports of the stream
  uint64_t ReportsDropped() const { return VireloDevList1.DroppedReports(); }  // before the GUI thread
  uint64_t StreamErrors() const { return FStreamErrors; }    // the CT's error reports while streaming
  TStreamFaultCounts StreamFaults() const { return {FFramesMissed, ReportsDropped(), FStreamErrors}; }
  // Frames come from Source from now on (the selected CT's stream by default).
  void SetFrameSource(IFrameSource& Source);
  // Frames come back from the selected CT's stream.
  void UseCtFrames() { SetFrameSource(FCtFrames); }
  // A recording feeds the frames: there is no chip to send anything to.
  bool Replaying() const { return FSource != &FCtFrames; }
  // The next decoded frame checks that the gestures are streamed and offers to stream them.
  void RequireGesturesInStream(bool Required) { FGestureCheck = Required; }
  bool GesturesCheckPending() const { return FGestureCheck; }
  // The gestures join the stream: the stream stops, the definition is rebuilt with them and the
  // stream restarts (what OK to the gesture question does).
  void StreamGestures();

  // --- State ---
  TSessionState State() const { return FState; }
  const TSessionState& StateRef() const { return FState; }
  void SetState(TSessionState State);
  bool PowerOn() const { return FPowerOn; }  // the DUT is powered for this session
  bool IsStreaming() const { return FState == TSessionState::Running || FState == TSessionState::Paused; }
  bool IsPaused() const { return FState == TSessionState::Paused; }
  bool Updating() const { return FState == TSessionState::Updating; }
  // Touch points the controller reports, as the stream definition is built for them.
  int MaxMultiTouches() const { return FMaxMultiTouches; }
  const int& MaxMultiTouchesRef() const { return FMaxMultiTouches; }
  void SetMaxMultiTouches(int Touches);

  // --- Start and stop ---
  // How the last start ended: running (the settings may still be on their way), or why not.
  enum class TStartResult { None, Running, Failed, Unsupported, FirmwareUpdate };
  TStartResult StartResult = TStartResult::None;
  void Start();
  void Stop();
  // Pause and Resume of the stream; false when the CT refused.
  bool Pause();
  bool Resume();
  // Powers the DUT for this session (the start sequence, after the CT set-up); ComRes holds the result.
  bool PowerOnDUT();
  // Powers the DUT off again (after a check that powered it); ComRes holds the result.
  void PowerOffDUT();
  void EnterRunningState();
  void EnterStoppedState();
  // Ends the session after an unrecoverable failure: stream stopped, DUT off; the main window's
  // buttons stay as they are until the next start.
  void ShutDownSession();
  // The CT that streamed has gone.
  void StreamingDeviceGone();
  // A start that chose the firmware update keeping the chip's settings has made its combined
  // image and launched the programmer (Launched), or could not: the start hands the device over
  // to the update, or ends.
  void EndStartForKeptSettingsUpdate(bool Launched);

  // --- Stream handling ---
  void KTP640Device1Streaming(uint16_t Size, uint8_t HIDToolID, const uint8_t* Data);
  void KTP640Device1StreamingDataMissed(uint8_t HidToolID);
  void KTP640Device1StreamingError(uint16_t StreamingErrorCode);

  IPrompt& Prompt() { return FPrompt; }
  ISessionHost& Host() { return FHost; }
  ISessionSettings& Settings() { return FSettings; }
  const ISessionSettings& Settings() const { return FSettings; }

  // The named registers and the settings image's layout from the memory map, as every start
  // resolves them; false (with the start refused in the message list) when the map lacks some.
  bool ResolveSessionRegisters();

private:
  void RefuseStart(const std::string& Error);
  bool SetUpCTAndPowerDUT();
  bool IdentifyDevice();
  bool HandleDeclinedUpdate();
  void PowerOffAfterCheck();
  void HandOverToFirmwareUpdate();
  bool BringSettings();
  bool LoadSettingsFileAtStart();
  void AbortStart(const char* Warning);
  void AskToEnableGestures();
  void ShowStreamFaults();
  bool PauseAfterPowerOff();
  void DropStartingItem();
  void FailStart();

  IPrompt& FPrompt;
  ISessionHost& FHost;
  ISessionSettings& FSettings;
  TCtFrameSource FCtFrames{KTP640Device1};
  IFrameSource* FSource = nullptr;
  TSessionState FState = TSessionState::Idle;
  bool FPowerOn = false;
  bool FGestureCheck = false;
  int FMaxMultiTouches = 2;
  uint64_t FFramesDecoded = 0;
  uint64_t FFramesMissed = 0;
  uint64_t FStreamErrors = 0;
  uint64_t FDroppedShown = 0;                 // the dropped reports when the figures were last shown
  std::bitset<65536> FStreamErrorCodesSeen;  // the codes reported in this session
  int FStartingItem = -1;                     // the start's progress item in the message list
  bool FStartRunning = false;                 // Start() is under way
};
