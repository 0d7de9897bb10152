#pragma once
// The Send Commands window without its widgets: one line of hexadecimal bytes per report the
// program writes to the CT, the selected line, saving and clearing, and the window position kept
// between closing and the next show. The window follows the list through its listener.

#include <functional>
#include <string>
#include <vector>

#include "common/Virelo.h"

inline constexpr const char* kSendCommandsSavedText = "File saved successfully";
// Bytes of a report shown per line: report ID, message ID, command, length byte, 33 payload bytes.
inline constexpr int kSendCommandsLineBytes = 37;

enum class TSendCommandsChange { Added, Cleared };

class TSendCommandsLog {
public:
  // The first 37 bytes of Command, each as two upper-case hexadecimal digits and one blank.
  static std::string FormatReport(const TVrlByteArray& Command);

  // Appends the line of Command and selects it.
  void Receive(const TVrlByteArray& Command);
  // "Save To File" after the save dialog's OK: writes every line to FileName, one per line, then
  // appends and selects "File saved successfully". False, with nothing appended, when the file
  // cannot be written.
  bool Button1Click(const std::string& FileName);
  // "Clear".
  void Button2Click();

  const std::vector<std::string>& Lines() const { return FLines; }
  // The selected line; -1 when the list is empty.
  int ItemIndex() const { return FItemIndex; }

  // The window closes at Left, Top: logging stops (OnFormClose) and the position is kept for the
  // next show.
  void FormClose(int Left, int Top);
  // The window is shown: true, with the position it was closed at, when that is to be applied;
  // the position is applied once.
  bool FormShow(int& Left, int& Top);

  bool FSetupFormIni = true;   // the window has not been placed yet (it is centred at its first show)
  bool FFormActivated = false;
  int FRunLeft = 0;
  int FRunTop = 0;
  bool FRunLTApply = false;

  std::function<void()> OnFormClose;                   // the main window removes its report handler
  std::function<void(TSendCommandsChange)> OnChange;  // the window

private:
  void Add(std::string Line);
  void Notify(TSendCommandsChange Change) const;

  std::vector<std::string> FLines;
  int FItemIndex = -1;
};
