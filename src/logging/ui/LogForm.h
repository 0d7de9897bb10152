#pragma once
// The "Data Logging" window (LogForm): the channel matrix with its row, column and ALL checks,
// the channel, XY and ALP data options, the log mode, the sample rate and Start/Stop. It shows
// TLogForm's control states and forwards clicks; the save dialog is its own.

#include <QDialog>

#include <map>
#include <string>

#include "logging/LogUnit.h"

class QAbstractButton;
class QComboBox;
class QSpinBox;

class TLogWindow : public QDialog {
public:
  explicit TLogWindow(TLogForm& Form, QWidget* Parent = nullptr);
  ~TLogWindow() override;

  TLogForm& Form() const { return FForm; }
  // The widget of a control of TLogForm by its name; null for an unknown name.
  QWidget* Control(const std::string& Name) const;

private:
  QWidget* CreateChannelsGroup();
  QWidget* CreateXYGroup();
  QWidget* CreateALPGroup();
  QWidget* CreateLogRow();
  // A check box bound to the control Name; Click runs after the state is taken.
  QAbstractButton* AddCheck(const std::string& Name, QWidget* Parent, void (TLogForm::*Click)() = nullptr);
  void Bind(const std::string& Name, QWidget* Widget);
  void ShowControl(const std::string& Name);

  TLogForm& FForm;
  std::map<std::string, QWidget*> FWidgets;
  QComboBox* FLogCombo = nullptr;
  QSpinBox* FSampleRateSpin = nullptr;
  TSubscription FControlsSubscription;  // last: ends before the widgets go
};
