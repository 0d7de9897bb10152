#pragma once
// Questions and notices to the user go through this one interface, so that windows show
// message boxes, the headless session answers from its options and tests answer by script.

#include <string>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo };
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

class IPrompt {
public:
  virtual ~IPrompt() = default;
  // Shows Text and returns the button pressed.
  virtual TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) = 0;
};
