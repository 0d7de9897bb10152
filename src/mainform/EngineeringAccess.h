#pragma once
// The engineering tools beside the settings window: the engineering page's manual memory-map
// reads and writes (direct and indirect), the slave-address dialog, the Send Commands window's
// feed of raw CT reports and the engineering switch (both Shift keys and a key). It works on the session's register access and reads its inputs from
// the settings window's controls; what only a window can do goes through the main window's host.

#include <string>

#include "link/SendCommandsLog.h"
#include "link/VireloHIDTool.h"

class IMainWindowHost;
class TCtPlugHandling;
class TSession;
class TSettingsForm;

class TEngineeringAccess {
public:
  TEngineeringAccess(TSession& Session, TSettingsForm& Settings, IMainWindowHost& Host, TSendCommandsLog& SendCommands,
                     const TCtPlugHandling& CtPlugHandling);
  TEngineeringAccess(const TEngineeringAccess&) = delete;
  TEngineeringAccess& operator=(const TEngineeringAccess&) = delete;

  // "Read" and "Write" of the engineering page, by memory map or indirectly; false on a typing
  // error or a failed transfer.
  bool ReadMM() { return ReadMemoryMap(false); }
  bool ReadIndMM() { return ReadMemoryMap(true); }
  bool WriteMM();
  bool WriteIndMM();
  // "Set slave address": the dialog, then the device component takes the address.
  void SetSlaveAddress();
  // The Send Commands window shows, and from now on lists every report the HID tool sends.
  void ShowSendCommands();
  // A key went down while both Shift keys were held: the engineering mode turns on or off (the CT
  // setup window, when shown, shows or hides its custom-update button instead).
  void EngineeringKeyDown();

private:
  struct TMMWrite {
    bool Go = false;      // there is something to write
    bool Result = true;   // what the write returns when there is not
    bool Hex = false;
    std::string AddressText, DataText;
  };
  // The address is parsed before anything is sent, so that a typing error never leaves the
  // stream paused.
  bool ReadMemoryMap(bool Indirect);
  // The page's address and data texts for a write, in its number base; Go is false when there is
  // nothing to write (no power, a settings load, an empty field), with Result what the write returns.
  TMMWrite MMWriteTexts();

  TSession& FSession;
  TSettingsForm& FSettings;
  IMainWindowHost& FHost;
  TSendCommandsLog& FSendCommands;
  const TCtPlugHandling& FCtPlugHandling;
};
