#pragma once
// The "ALP Compensation" window (ALPCompDlg): ten boxes, one per Rx line, with Read, Write and
// Close. It shows the values the settings transfer holds, whenever they change, and forwards the
// user's actions to TALPCompDlg. A box takes digits only and may be emptied.

#include <QDialog>

#include <array>

#include "chip/LiveData.h"
#include "common/Listeners.h"

class QLineEdit;
class QPushButton;
class TALPCompDlg;
class TControlStates;

class TALPCompWindow : public QDialog {
public:
  TALPCompWindow(TALPCompDlg& Dialog, TControlStates& Values, QWidget* Parent = nullptr);

  QLineEdit* SpinEdit(int Rx) const { return FSpins[static_cast<size_t>(Rx)]; }
  QPushButton* ReadButton() const { return FRead; }
  QPushButton* WriteButton() const { return FWrite; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ShowValues();
  void ShowValue(int Rx);

  TALPCompDlg& FDialog;
  TControlStates& FValues;
  std::array<QLineEdit*, kALPChannels> FSpins{};
  QPushButton* FRead;
  QPushButton* FWrite;
  TSubscription FValuesSubscription;  // last: ends before the widgets go
};
