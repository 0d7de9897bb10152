#pragma once
// Test doubles shared by the main-window tests: a prompt that answers from a script and an
// environment variable set for the life of an object.

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "common/Prompt.h"

namespace sessiontest {

// Answers questions from a script, in order; every question is recorded, and one that finds no
// answer left fails the test.
class TScriptedPrompt : public IPrompt {
public:
  struct TAsked {
    std::string Text;
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
  };
  std::vector<TAsked> Asked;
  std::deque<TModalResult> Answers;
  std::function<void()> OnAsk;  // runs as each box comes up, to look at what else is shown then

  void Answer(std::initializer_list<TModalResult> Results) { Answers.insert(Answers.end(), Results); }

  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) override {
    Asked.push_back({Text, Type, Buttons});
    if (OnAsk) OnAsk();
    if (Answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << Text;
      return Buttons == TMsgDlgButtons::mbYesNo ? TModalResult::mrNo : TModalResult::mrCancel;
    }
    const TModalResult Result = Answers.front();
    Answers.pop_front();
    return Result;
  }
};

// Sets an environment variable for the life of the object.
class TScopedEnv {
public:
  TScopedEnv(const char* Name, const std::string& Value) : FName(Name) {
    if (const char* Old = std::getenv(Name)) FOld = Old;
    setenv(Name, Value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (FOld)
      setenv(FName, FOld->c_str(), 1);
    else
      unsetenv(FName);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
  const char* FName;
  std::optional<std::string> FOld;
};

}  // namespace sessiontest
