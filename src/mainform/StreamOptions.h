#pragma once
// The settings window's stream options as the main window drives them: what the display needs,
// the ALP panel with its "Enable ALP Channel" button and per-Rx count boxes, and the streams that
// the log window and the analysis views ask for.

#include <cstdint>
#include <string>

#include "common/ControlStates.h"
#include "liveview/DisplayPresets.h"
#include "mainform/ControlArrays.h"
#include "session/Session.h"
#include "settings/SettingsUnit.h"

class TStreamOptionsControl {
public:
  TStreamOptionsControl(TSession& Session, TSettingsForm& SettingsForm, TControlStates& Controls,
                        const TControlArrays& Arrays);
  TStreamOptionsControl(const TStreamOptionsControl&) = delete;
  TStreamOptionsControl& operator=(const TStreamOptionsControl&) = delete;

  // The channel stream options become what the display needs. A display change that leaves the
  // definition as it is (a rotation, a change between two text displays of the same blocks) does
  // not interrupt the stream; a changed one stops and restarts it at once (not while a settings
  // file is loaded). The choice sent is the settings window's baseline.
  void FollowDisplay(const TDisplayStreamChoice& Choice);

  // The ALP panel was shown (the ALP options are streamed while the channel is on) or hidden
  // (they are no longer streamed).
  void ALPPanelShown(bool Shown);
  // The button switches the settings window's "ALP Channel" (and, switching it on, the ALP stream
  // options) and applies the change; its caption follows the box.
  void EnALPButtonClick();

  // The stream carries at least Options (kStr... bits) from now on: the missing ones are ticked
  // on the settings window and a running stream restarts with them; nothing happens when none is
  // missing.
  void EnableStreamOptions(uint16_t Options);
  // The log window's offer: the options are ticked and become the window's baseline.
  void EnableLogStreamOptions(uint16_t Options);

private:
  void ShowALPStatus();
  // The per-Rx ALP count boxes: enabled for the Rx in the ALP Rx select.
  void ShowALPRxSelect(uint16_t RxSelect);
  bool ALPStreamOptionsOn() const;
  void SwitchALPStreamOptions(bool On);
  void TakeBaseline();

  TSession& FSession;
  TSettingsForm& FSettingsForm;
  TControlStates& FControls;
  const TControlArrays& FArrays;
  TSubscription FSettingsControlsSubscription;
  TSubscription FALPRxSelectSubscription;
};
