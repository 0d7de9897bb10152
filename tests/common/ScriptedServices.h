#pragma once
// Window services answered by script: file dialogs take the next answer (cancel when none is
// left), the colour dialog likewise; every request is recorded.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/WindowServices.h"

class TScriptedServices : public IWindowServices {
public:
  std::deque<std::optional<std::string>> Files;  // answers of the file dialogs, in order
  std::deque<std::optional<TRGB>> Colours;       // answers of the colour dialog
  std::vector<TFileDialog> FileDialogs;          // the file dialogs shown
  std::vector<TRGB> ColoursOffered;              // the colour each colour dialog opened on
  std::vector<std::string> Urls;                 // the addresses opened

  std::optional<std::string> ChooseOpenFile(const TFileDialog& Dialog) override { return NextFile(Dialog); }
  std::optional<std::string> ChooseSaveFile(const TFileDialog& Dialog) override { return NextFile(Dialog); }
  bool ChooseColour(TRGB& Colour) override {
    ColoursOffered.push_back(Colour);
    if (Colours.empty()) return false;
    const std::optional<TRGB> Answer = Colours.front();
    Colours.pop_front();
    if (Answer) Colour = *Answer;
    return Answer.has_value();
  }
  bool OpenUrl(const std::string& Url) override {
    Urls.push_back(Url);
    return true;
  }

private:
  std::optional<std::string> NextFile(const TFileDialog& Dialog) {
    FileDialogs.push_back(Dialog);
    if (Files.empty()) return std::nullopt;
    std::optional<std::string> Answer = Files.front();
    Files.pop_front();
    return Answer;
  }
};
