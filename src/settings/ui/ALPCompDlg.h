#pragma once
// The "ALP Compensation" window (ALPCompDlg): ten boxes, one per Rx line, with Read, Write and
// Close. It shows the values the settings transfer holds and forwards the user's actions to
// TALPCompDlg.

#include <QDialog>

#include <array>

#include "chip/LiveData.h"

class QPushButton;
class QSpinBox;
class TALPCompDlg;
class TControlStates;

class TALPCompWindow : public QDialog {
public:
  TALPCompWindow(TALPCompDlg& Dialog, const TControlStates& Values, QWidget* Parent = nullptr);

  QSpinBox* SpinEdit(int Rx) const { return FSpins[static_cast<size_t>(Rx)]; }
  QPushButton* ReadButton() const { return FRead; }
  QPushButton* WriteButton() const { return FWrite; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void ShowValues();

  TALPCompDlg& FDialog;
  const TControlStates& FValues;
  std::array<QSpinBox*, kALPChannels> FSpins{};
  QPushButton* FRead;
  QPushButton* FWrite;
};
