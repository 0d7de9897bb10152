#pragma once
// The "Configuration Tool Setup" window (CtSetupForm): the connected CTs, each with its model,
// firmware and firmware state, and the details of the highlighted one with its ID, firmware status
// and the update buttons. It shows TCtSetupForm's control states and rows and forwards the user's
// actions; the file dialog is its own.

#include <QDialog>

#include <map>
#include <string>

#include "ctsetup/CtSetupUnit.h"

class QListWidget;
class QSpinBox;

class TCtSetupWindow : public QDialog {
public:
  explicit TCtSetupWindow(TCtSetupForm& Form, QWidget* Parent = nullptr);
  ~TCtSetupWindow() override;

  TCtSetupForm& Form() const { return FForm; }
  // The widget of a control of TCtSetupForm by its name; null for an unknown name.
  QWidget* Control(const std::string& Name) const;
  QListWidget* DevList() const { return FDevList; }

protected:
  void showEvent(QShowEvent* Event) override;
  // Closing (the Close button, the title bar or Escape) asks the logic first.
  void reject() override;

private:
  QWidget* CreateDetails();
  void Bind(const std::string& Name, QWidget* Widget);
  void ShowControl(const std::string& Name);
  void ShowRows();

  TCtSetupForm& FForm;
  std::map<std::string, QWidget*> FWidgets;
  QListWidget* FDevList = nullptr;
  QSpinBox* FCtIdSpin = nullptr;
  bool FCentred = false;
  TSubscription FControlsSubscription;  // last: ends before the widgets go
};
