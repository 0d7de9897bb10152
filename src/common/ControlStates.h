#pragma once
// State of the controls of a window, kept free of widgets: the logic sets captions, values and
// enabled flags by control name, the window shows them and forwards user actions. Tests read
// and drive the same store.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct TRGB {
  uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRGB&, const TRGB&) = default;
};

struct TControlState {
  std::string Caption;   // caption or text
  int Value = 0;         // position, item index, spin value
  int Max = 0;           // a slider's maximum (its minimum is 0)
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  std::string Hint;
  bool ShowHint = false;
  TRGB FontColor{};
  TRGB Color{};          // background / panel colour
  bool Bold = false;
  bool StrikeOut = false;
};

class TControlStates {
public:
  // The control's state, created with defaults on first use.
  TControlState& operator[](const std::string& Name) { return FControls[Name]; }
  const TControlState* Find(const std::string& Name) const {
    auto it = FControls.find(Name);
    return it == FControls.end() ? nullptr : &it->second;
  }
  bool Contains(const std::string& Name) const { return FControls.count(Name) != 0; }

  // Changes a control and tells the listener (the window) which one changed.
  template <typename F>
  void Update(const std::string& Name, F&& Change) {
    Change(FControls[Name]);
    if (OnChange) OnChange(Name);
  }
  void SetCaption(const std::string& Name, const std::string& Caption) {
    Update(Name, [&](TControlState& c) { c.Caption = Caption; });
  }
  void SetEnabled(const std::string& Name, bool Enabled) {
    Update(Name, [&](TControlState& c) { c.Enabled = Enabled; });
  }
  void SetChecked(const std::string& Name, bool Checked) {
    Update(Name, [&](TControlState& c) { c.Checked = Checked; });
  }
  void SetValue(const std::string& Name, int Value) {
    Update(Name, [&](TControlState& c) { c.Value = Value; });
  }
  void SetVisible(const std::string& Name, bool Visible) {
    Update(Name, [&](TControlState& c) { c.Visible = Visible; });
  }

  std::function<void(const std::string& Name)> OnChange;

private:
  std::map<std::string, TControlState> FControls;
};
