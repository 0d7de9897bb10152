#pragma once
// The "Virelo Web Updates" window (WebUpdaterDialog): the rows of the updater's latest check, one
// per program offered, with their download and install button, progress and options, "Download
// All", and the two check boxes of the start-up check. It draws what TUpdaterClass says and
// forwards the clicks; it is redrawn whenever the updater reports a change.

#include <QDialog>

#include <functional>
#include <map>
#include <string>

class QCheckBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;
class TUpdaterClass;
class TUpdateItemClass;

class TWebUpdaterWindow : public QDialog {
  Q_OBJECT

public:
  explicit TWebUpdaterWindow(QWidget* Parent = nullptr);
  ~TWebUpdaterWindow() override;

  // The updater whose rows are shown, made at the end of the main window's start-up; null when it
  // has gone. The window follows its changes from now on.
  void SetUpdater(TUpdaterClass* Updater);
  TUpdaterClass* Updater() const { return FUpdater; }

  // Opens the folder holding a downloaded installer ("Open File Location").
  std::function<bool(const std::string& Folder)> OpenFolder;

  // --- The parts, for the window's tests ---
  struct TRowWidgets {
    QFrame* Panel = nullptr;
    QLabel* Label = nullptr;
    QFrame* Shapes[3] = {};
    QProgressBar* Progress = nullptr;
    QPushButton* Button = nullptr;
    QToolButton* OptionsButton = nullptr;
  };
  // The widgets of the row of record Index; null parts when that record has no row.
  TRowWidgets Row(int Index) const;
  int RowCount() const { return static_cast<int>(FRows.size()); }
  QPushButton* DownloadAllButton() const { return FDownloadAllButton; }
  QPushButton* HideButton() const { return FCancelBtn; }
  QCheckBox* OnlyMainCheck() const { return FOnlyMainCheck; }
  QCheckBox* DontShowCheck() const { return FDontShowCheck; }
  // The "..." menu of the last row whose button was pressed.
  QMenu* OptionsMenu() const { return FPopupMenu; }
  // "Description" and "Open File Location" for record Index, as the "..." menu runs them.
  void ShowDescription(int Index);
  void OpenFileLocation(int Index);
  // The "..." button of record Index: prepares the menu; Popup false leaves it closed.
  void ItemOptionsClick(int Index, bool Popup = true);

protected:
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void showEvent(QShowEvent* Event) override;

private:
  void Redraw();
  void RebuildRows();
  void ShowRow(const TUpdateItemClass& Item, TRowWidgets& Row);
  void ShowOptions();
  void CancelBtnClick();

  TUpdaterClass* FUpdater = nullptr;
  QScrollArea* FScrollBox = nullptr;
  QWidget* FRowsArea = nullptr;
  QCheckBox* FOnlyMainCheck = nullptr;
  QCheckBox* FDontShowCheck = nullptr;
  QPushButton* FDownloadAllButton = nullptr;
  QPushButton* FCancelBtn = nullptr;
  QMenu* FPopupMenu = nullptr;
  QAction* FDescriptionAction = nullptr;
  QAction* FShowInFolderAction = nullptr;
  int FItemIndex = -1;
  // The rows shown, by record index, and the row objects they were made for.
  std::map<int, TRowWidgets> FRows;
  std::map<int, const TUpdateItemClass*> FRowItems;
};
