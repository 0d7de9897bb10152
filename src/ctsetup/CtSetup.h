#pragma once

// The CT setup window as the device-change handler uses it.
class ICtSetupForm {
public:
  virtual ~ICtSetupForm() = default;
  virtual void UpdateList() = 0;
  virtual void ClearList() = 0;
  // The ticked CT's firmware is below the minimum.
  virtual bool Outdated() const = 0;
  // An update is recommended for the ticked CT.
  virtual bool UpdatePref() const = 0;

  // What the engineering switch of the main window reads and sets: whether the window is shown,
  // its hidden custom-update button, and its Engineering flag (firmware problems then do not
  // lock Start and Pause).
  virtual bool Visible() const { return false; }
  virtual void ToggleUpdateCustomButton() {}
  virtual void SetEngineering(bool /*Engineering*/) {}
};
