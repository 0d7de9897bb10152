#pragma once
// The "Virelo Version" window (VersionDlg): the chip's name and its identification numbers as the
// firmware check found them (TMainForm::VersionDlg), and an OK button.

#include <QDialog>

#include <string>

#include "common/ControlStates.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TVersionWindow : public QDialog {
public:
  // The main window's dialog; Parent is the main window.
  TVersionWindow(TControlStates& Controls, QWidget* Parent = nullptr);
  ~TVersionWindow() override;

  QLabel* NameLabel() const { return FNameLabel; }
  // ProdNumEdit, ProjNumEdit, MajorVerEdit, MinorVerEdit; null for another name.
  QLineEdit* Edit(const std::string& Name) const;
  QPushButton* OKBtn() const { return FOKBtn; }

private:
  void ShowControl(const std::string& Name);

  TControlStates& FControls;
  QLabel* FNameLabel;
  QPushButton* FOKBtn;
  TSubscription FControlsSubscription;  // last: ends before the widgets go
};
