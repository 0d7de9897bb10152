#pragma once
// The dialogs and window closing of a main-window host, answered by script for the logic's tests:
// the file and colour dialogs take TScriptedServices' answers, closed windows are recorded.

#include <optional>
#include <string>
#include <vector>

#include "common/ScriptedServices.h"
#include "mainform/MainUnit.h"

class TScriptedHostBase : public IMainWindowHost {
public:
  TScriptedServices Services;   // the dialogs' answers
  std::vector<TFormId> Closed;  // the windows closed by the logic

  void CloseForm(TFormId Form) override { Closed.push_back(Form); }
  std::optional<std::string> ChooseOpenFile(const TFileDialog& Dialog) override { return Services.ChooseOpenFile(Dialog); }
  std::optional<std::string> ChooseSaveFile(const TFileDialog& Dialog) override { return Services.ChooseSaveFile(Dialog); }
  bool ChooseColour(TRGB& Colour) override { return Services.ChooseColour(Colour); }
  bool OpenUrl(const std::string& Url) override { return Services.OpenUrl(Url); }
};
