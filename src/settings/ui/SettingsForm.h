#pragma once
// The "Settings" window (SettingsForm): the navigation column with "Update all settings from
// chip", the page header, the twelve pages and the bottom bar with the status labels, "Undo",
// "Apply" and "Close". The pages are built from the settings group tables; every control shows
// TSettingsForm's control state of the same name and forwards the user's changes to its handlers.

#include <QDialog>

#include <functional>
#include <utility>
#include <map>
#include <optional>
#include <string>

#include "common/WindowServices.h"
#include "settings/SettingsUnit.h"

class QGridLayout;
class QGroupBox;
class QStackedWidget;
class QVBoxLayout;
struct TSettingsField;

class TSettingsWindow : public QDialog, public ISettingsFormHost {
  Q_OBJECT

public:
  // Services: the file dialog of "...".
  TSettingsWindow(TSettingsForm& Form, IWindowServices& Services, QWidget* Parent = nullptr);
  ~TSettingsWindow() override;

  TSettingsForm& Form() const { return FForm; }
  // The widget of a control by its name; null for one the window does not show.
  QWidget* Control(const std::string& Name) const;
  QStackedWidget* Pages() const { return FPages; }
  // The Channels page's container: the channel grid editor goes into its layout.
  QWidget* ChannelsPageHost() const { return FChannelsHost; }
  // Puts the channel grid editor on the Channels page; the page area grows to hold it.
  void SetChannelsPage(QWidget* Editor);

  // ISettingsFormHost
  TWindowPlacement Placement() const override;
  void MoveTo(int Left, int Top) override;
  void Maximize() override;
  bool MonitorContains(int X, int Y) const override;
  void ProcessMessages() override;
  void BringToFront() override;

protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void reject() override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TBinding {
    QWidget* Widget = nullptr;
    bool Coloured = false;  // the background shows the control's colour
  };

  QWidget* BuildNavigation();
  QWidget* BuildBottomBar();
  void BuildPages();
  QWidget* BuildSetupPage();
  QWidget* BuildControlPage();
  QWidget* BuildXYPage();
  QWidget* BuildEngineeringPage();
  QWidget* BuildATIPage();
  QWidget* BuildChannelsPage();
  // A page of sections of table fields (see the page tables in the source).
  QWidget* BuildFieldPage(int Page);
  QWidget* NewPage(QVBoxLayout*& Layout);
  // Two columns of sections under the page's layout; Stretch shares the width between them.
  std::pair<QVBoxLayout*, QVBoxLayout*> AddColumns(QVBoxLayout* Layout, int Stretch = 0);
  QGroupBox* Section(const QString& Title, const char* Name, QWidget* Parent, QGridLayout*& Grid);

  // One row of a field: its caption, control, unit, computed label and slider.
  void AddField(QGridLayout* Grid, const TSettingsField& Field, const std::string& Caption);
  void AddFieldByName(QGridLayout* Grid, const std::string& Control, const std::string& Caption = {});
  QWidget* AddButton(const std::string& Name, QWidget* Parent, void (TSettingsForm::*Click)());
  QWidget* AddCheck(const std::string& Name, QWidget* Parent);
  QWidget* AddRadioGroup(const std::string& Name, const QString& Caption, const QStringList& Items, QWidget* Parent);
  QWidget* AddSpin(const std::string& Name, int Min, int Max, QWidget* Parent);
  QWidget* AddLabel(const std::string& Name, QWidget* Parent);
  QWidget* AddEdit(const std::string& Name, QWidget* Parent);
  void Bind(const std::string& Name, QWidget* Widget, bool Coloured = false);
  void ShowControl(const std::string& Name);
  void ShowAllControls();
  void ShowPage();
  void FillRecentCombo();
  void ChooseFile();

  TSettingsForm& FForm;
  IWindowServices& FServices;
  std::map<std::string, TBinding> FBindings;
  QStackedWidget* FPages = nullptr;
  QWidget* FChannelsHost = nullptr;
  TSubscription FControlsSubscription;  // last: ends before the widgets go
};
