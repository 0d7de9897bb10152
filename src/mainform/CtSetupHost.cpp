// The main window's side of the CT setup window: what its logic reads and changes here.

#include "mainform/MainUnit.h"

TCtSetupFormLinks TMainForm::CtSetupFormLinks() {
  return TCtSetupFormLinks{
      Session, Controls, FPrompt, FHost, FUpdating, DeviceSerial, AppPath, FUpdaterPath, FUpdaterInstalled, MinVer,
      [this] { StartButtonClick(); },
  };
}
