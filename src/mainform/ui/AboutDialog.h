#pragma once
// The About box: picture and site link of the maker, program name and version, and the button
// that checks for updates. Its texts and the button's visibility come from the main window's
// logic (TMainForm::AboutControls).

#include <QDialog>

#include "common/Listeners.h"

class QLabel;
class QPushButton;
class TMainForm;

class TAboutWindow : public QDialog {
public:
  TAboutWindow(TMainForm& Form, QWidget* Parent = nullptr);
  ~TAboutWindow() override;

  QLabel* Image1() const { return FImage1; }
  QLabel* InfoLabel() const { return FInfoLabel; }
  QLabel* SiteLabel() const { return FSiteLabel; }
  QPushButton* CheckUpdateButton() const { return FCheckUpdateButton; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void ShowControl(const std::string& Name);
  void SetSiteHover(bool Hover);

  TMainForm& FForm;
  QLabel* FImage1;
  QLabel* FInfoLabel;
  QLabel* FSiteLabel;
  QPushButton* FCheckUpdateButton;
  TSubscription FControlsSubscription;  // last: ends before the widgets go
};
