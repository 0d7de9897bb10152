#pragma once
// A prompt that notes every message and answers OK.

#include <string>
#include <vector>

#include "common/Prompt.h"

class TRecordingPrompt : public IPrompt {
public:
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons) override {
    Texts.push_back(Text);
    LastType = Type;
    return TModalResult::mrOk;
  }
  std::vector<std::string> Texts;
  TMsgDlgType LastType = TMsgDlgType::mtInformation;
};
