#pragma once
// State of the controls of a window, kept free of widgets: the logic sets captions, values and
// enabled flags by control name, the window shows them and forwards user actions. Tests read
// and drive the same store.
//
// One mechanism for every change, whoever makes it:
// - A control's value is typed: a spin, combo, radio group or slider holds a number, a check box
//   a state, an edit box a text. A control declares its kind once (the logic when it creates
//   it, the window when it binds a widget to it); reading or setting another kind throws
//   std::logic_error naming the control, so a caption is never read where a value is meant.
// - The logic registers its reaction to a control with React(). It runs after every change of
//   the control's value, made by a click in the window or by code alike. Data put into the
//   controls from the chip or a file go through a TQuiet scope: the display follows, reactions
//   do not run.
// - Any number of listeners (the windows, the pages) hear of every change by control name.

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Listeners.h"

struct TRGB {
  uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const TRGB&, const TRGB&) = default;
};

// What a control's value is.
enum class TValueKind {
  Untyped,  // a label, button, panel or a control not declared yet
  Number,   // spin, combo box, radio group, slider: Value
  Check,    // check box, radio button: Checked
  Text,     // edit box: Caption is its text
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
  TValueKind Kind = TValueKind::Untyped;
};

using TControlListener = std::function<void(const std::string& Name)>;

class TControlStates {
public:
  TControlStates() = default;
  TControlStates(const TControlStates&) = delete;
  TControlStates& operator=(const TControlStates&) = delete;

  // The control's state, created with defaults on first use. For display attributes; values go
  // through the typed access below.
  TControlState& operator[](const std::string& Name) { return FControls[Name]; }
  const TControlState* Find(const std::string& Name) const {
    auto it = FControls.find(Name);
    return it == FControls.end() ? nullptr : &it->second;
  }
  bool Contains(const std::string& Name) const { return FControls.count(Name) != 0; }

  // ---- Kinds and typed values ----
  // Declares the kind of control Name; declaring another kind than before throws.
  void Declare(const std::string& Name, TValueKind Kind) {
    TControlState& State = FControls[Name];
    if (State.Kind == Kind) return;
    if (State.Kind != TValueKind::Untyped) throw std::logic_error("control " + Name + " declared as two kinds");
    State.Kind = Kind;
  }
  TValueKind KindOf(const std::string& Name) const {
    const TControlState* State = Find(Name);
    return State ? State->Kind : TValueKind::Untyped;
  }
  // A spin's, combo's, radio group's or slider's value (0 for a control never set).
  int Number(const std::string& Name) const { return Typed(Name, TValueKind::Number).Value; }
  // A check box's state.
  bool IsChecked(const std::string& Name) const { return Typed(Name, TValueKind::Check).Checked; }
  // An edit box's text.
  std::string Text(const std::string& Name) const { return Typed(Name, TValueKind::Text).Caption; }

  // ---- Changes ----
  // Changes a control, tells every listener which one changed and, when its value changed, runs
  // its reactions (unless quiet).
  template <typename F>
  void Update(const std::string& Name, F&& Change) {
    TControlState& State = FControls[Name];
    const TValueKind Kind = State.Kind;
    const TValueSnapshot Before = Snapshot(State);
    Change(State);
    State.Kind = Kind;
    const bool ValueChanged = !(Snapshot(State) == Before);
    FListeners.Notify(Name);
    if (ValueChanged && FQuiet == 0) RunReactions(Name);
  }
  // A caption, or an edit box's text.
  void SetCaption(const std::string& Name, const std::string& Caption) {
    Update(Name, [&](TControlState& c) { c.Caption = Caption; });
  }
  void SetText(const std::string& Name, const std::string& Text) {
    Expect(Name, TValueKind::Text);
    SetCaption(Name, Text);
  }
  void SetEnabled(const std::string& Name, bool Enabled) {
    Update(Name, [&](TControlState& c) { c.Enabled = Enabled; });
  }
  void SetChecked(const std::string& Name, bool Checked) {
    Expect(Name, TValueKind::Check);
    Update(Name, [&](TControlState& c) { c.Checked = Checked; });
  }
  void SetValue(const std::string& Name, int Value) {
    Expect(Name, TValueKind::Number);
    Update(Name, [&](TControlState& c) { c.Value = Value; });
  }
  void SetVisible(const std::string& Name, bool Visible) {
    Update(Name, [&](TControlState& c) { c.Visible = Visible; });
  }

  // ---- Reactions ----
  // Reaction runs after every change of control Name's value, in the order registered.
  void React(const std::string& Name, std::function<void()> Reaction) {
    FReactions[Name].push_back(std::move(Reaction));
  }

  // While one lives, changes are shown but no reaction runs: data from the chip or a file.
  class TQuiet {
  public:
    explicit TQuiet(TControlStates& Controls) : FControls(Controls) { ++FControls.FQuiet; }
    ~TQuiet() { --FControls.FQuiet; }
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;

  private:
    TControlStates& FControls;
  };

  // ---- Listeners ----
  [[nodiscard]] TSubscription Subscribe(TControlListener Listener) { return FListeners.Subscribe(std::move(Listener)); }

private:
  struct TValueSnapshot {
    int Value;
    bool Checked;
    std::string Text;
    friend bool operator==(const TValueSnapshot&, const TValueSnapshot&) = default;
  };
  static TValueSnapshot Snapshot(const TControlState& State) {
    // A caption is a value only for an edit box; for others it is what they show.
    return {State.Value, State.Checked, State.Kind == TValueKind::Text ? State.Caption : std::string()};
  }
  // Throws when control Name is declared of another kind than Kind.
  void Expect(const std::string& Name, TValueKind Kind) const {
    const TValueKind Declared = KindOf(Name);
    if (Declared != TValueKind::Untyped && Declared != Kind)
      throw std::logic_error("control " + Name + " does not hold a " + KindName(Kind));
  }
  const TControlState& Typed(const std::string& Name, TValueKind Kind) const {
    Expect(Name, Kind);
    static const TControlState kDefault;
    const TControlState* State = Find(Name);
    return State ? *State : kDefault;
  }
  static const char* KindName(TValueKind Kind) {
    switch (Kind) {
      case TValueKind::Number: return "number";
      case TValueKind::Check: return "check state";
      case TValueKind::Text: return "text";
      default: return "value";
    }
  }
  void RunReactions(const std::string& Name) {
    const auto It = FReactions.find(Name);
    if (It == FReactions.end()) return;
    // By index: a reaction may register another one.
    for (size_t i = 0; i < It->second.size(); ++i) {
      const std::function<void()> Reaction = It->second[i];
      Reaction();
    }
  }

  std::map<std::string, TControlState> FControls;
  std::map<std::string, std::vector<std::function<void()>>> FReactions;
  TListeners<const std::string&> FListeners;
  int FQuiet = 0;
};
