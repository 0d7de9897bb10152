#pragma once
// The "ALP Compensation" dialog without its window: the ten compensation values of the ALP
// channel, one per Rx line (SpinEdit1 ... SpinEdit10 in the settings transfer's ALPCompControls),
// read from and written to the chip, with the results in the settings window's labels and the
// message list. A box the user has emptied is remembered here; the write refuses while one is.

#include <array>
#include <functional>
#include <string>

#include "chip/LiveData.h"

class IPrompt;
class TSession;
class TSettingsForm;

inline constexpr const char* kALPCompReadText = "ALP Compensation values read";
inline constexpr const char* kALPCompReadError = "Error reading ALP Compensation Values";
inline constexpr const char* kALPCompWrittenText = "ALP Compensation values written";
inline constexpr const char* kALPCompWriteError = "Error writing ALP Compensation Values";
inline constexpr const char* kALPCompEmptyBox = "Please enter values into all boxes!";
inline constexpr int kALPCompMax = 255;

class TALPCompDlg {
public:
  TALPCompDlg(TSession& Session, TSettingsForm& Settings);
  TALPCompDlg(const TALPCompDlg&) = delete;
  TALPCompDlg& operator=(const TALPCompDlg&) = delete;

  // The user typed into the box of Rx: empty, or a number (clamped to 0..255).
  void SpinEditChange(int Rx, const std::string& Text);
  bool Empty(int Rx) const { return FEmpty[static_cast<size_t>(Rx)]; }
  int Value(int Rx) const;

  void Button2Click();  // "Read"
  void Button1Click();  // "Write"
  void OKBtnClick();    // "Close"

private:
  void Report(bool Ok, const char* Done, const char* Error);

  TSession& FSession;
  TSettingsForm& FSettings;
  std::array<bool, kALPChannels> FEmpty{};
};
