#pragma once
// What only a desktop can do for the logic: the file dialogs, the colour dialog and opening an
// address in the user's browser. The main window implements it; a headless run answers as a user
// who cancels; tests answer by script. Required at construction by whoever needs it, so a window
// that forgets it does not compile.

#include <optional>
#include <string>

#include "common/ControlStates.h"

struct TFileDialog {
  std::string Filter;       // "Text Files (*.txt)"
  std::string Suffix;       // added to a name typed without one ("txt"); empty for none
  std::string Suggested;    // the name proposed; empty for none
};

class IWindowServices {
public:
  virtual ~IWindowServices() = default;
  // The file chosen to read; nothing when cancelled.
  virtual std::optional<std::string> ChooseOpenFile(const TFileDialog& Dialog) = 0;
  // The file chosen to write (an existing one only after the user agreed to replace it); nothing
  // when cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const TFileDialog& Dialog) = 0;
  // The colour dialog on Colour; false when cancelled.
  virtual bool ChooseColour(TRGB& Colour) = 0;
  // Opens Url (a web address, or a file:// one for a folder); false when nothing could open it.
  virtual bool OpenUrl(const std::string& Url) = 0;
};
