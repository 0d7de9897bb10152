#pragma once
// The main window's side of CTs being plugged and unplugged: the CT status area, the message of
// each arrival and departure, the end of a session whose CT has gone, the end of a CT firmware
// update, and the CT setup window.

#include <string>
#include <vector>

#include "common/ControlStates.h"
#include "common/Prompt.h"
#include "ctsetup/CtSetup.h"
#include "ctsetup/CtSetupUnit.h"
#include "mainform/AppEnvironment.h"
#include "mainform/GestureDemoControl.h"
#include "mainform/MainWindowHost.h"
#include "mainform/SessionHost.h"
#include "session/Session.h"

class TCtPlugHandling {
public:
  TCtPlugHandling(TSession& Session, TControlStates& Controls, IPrompt& Prompt, IMainWindowHost& Host,
                  const TAppEnvironment& Environment, TMainSessionHost& SessionHost);
  ~TCtPlugHandling();
  TCtPlugHandling(const TCtPlugHandling&) = delete;
  TCtPlugHandling& operator=(const TCtPlugHandling&) = delete;

  // The device list's change event: reports what arrived and left, selects a CT, ends a session
  // whose CT has gone, and finishes a firmware update when its CT is back.
  void DeviceChange();
  // The CT setup window's button: its list is brought up to date and the window shown.
  void CtSetupButtonClick();
  // Every CT registered as streaming stops and powers its DUT off (the program is ending).
  void StopStreamingCTs();

  // The CT setup window's logic, once the window exists; a headless program has none.
  void AttachCtSetupForm(ICtSetupForm* Form) { FCtSetupForm = Form; }
  ICtSetupForm* CtSetupForm() const { return FCtSetupForm; }
  // What the CT setup window's logic is linked to.
  TCtSetupFormLinks CtSetupFormLinks();

  // A CT firmware update was launched and the CT has not come back; the CT being updated.
  bool Updating() const { return FUpdating; }
  const std::string& UpdatedSerial() const { return FDeviceSerial; }
  void SetUpdating(bool Updating, const std::string& Serial);

private:
  void ReportPlugChanges();
  void EndStreamingSession();
  void ShowCtPanelNeutral();
  void ShowNoDevice();
  void SelectFirstCT();
  void ShowSelectedCtName();
  void UpdateCtSetupList();
  void FinishFirmwareUpdate();
  void AskForFirmwareUpdate();

  TSession& FSession;
  TControlStates& FControls;
  IPrompt& FPrompt;
  IMainWindowHost& FHost;
  const TAppEnvironment& FEnvironment;
  TMainSessionHost& FSessionHost;
  ICtSetupForm* FCtSetupForm = nullptr;
  bool FUpdating = false;
  std::string FDeviceSerial;
  std::vector<std::string> FKnownCTs;    // name and serial of each CT listed at the last pass
  std::vector<std::string> FRefusedCTs;  // why each CT held but not used is not used, as last reported
};
