#pragma once
// What only the main window itself can do, the desktop's dialogs among them.

#include <string>

#include "common/Forms.h"
#include "common/WindowServices.h"
#include "session/AppState.h"

class IMainWindowHost : public IWindowServices {
public:
  virtual ~IMainWindowHost() = default;
  virtual TWindowPlacement Placement() const = 0;
  virtual void MoveTo(int Left, int Top) = 0;
  virtual void Resize(int Width, int Height) = 0;
  virtual void Maximize() = 0;
  virtual bool MonitorContains(int X, int Y) const = 0;
  virtual int PixelsPerInch() const = 0;
  virtual void SetCaption(const std::string& Caption) = 0;
  // Shows another window; a modeless one is restored when minimised and brought to the front.
  virtual void ShowForm(TFormId Form, bool Modal) = 0;
  // Closes the main window (which asks FormCloseQuery and runs FormClose).
  virtual void CloseMainWindow() = 0;
  // Whether another window is on the screen (shown, minimised or not).
  virtual bool FormShowing(TFormId /*Form*/) const { return false; }
  // Closes another window as its close button does.
  virtual void CloseForm(TFormId Form) = 0;
};
