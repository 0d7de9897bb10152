#pragma once
// The "Send Commands" window (SendCommands): every report the program writes to the CT as a line
// of hexadecimal bytes, with saving and clearing. The lines and the position kept between closing
// and the next show are TSendCommandsLog's; logging runs while the window is shown.

#include <QDialog>

#include "link/SendCommandsLog.h"

class QListWidget;
class QPushButton;

class TSendCommandsWindow : public QDialog {
public:
  TSendCommandsWindow(TSendCommandsLog& Log, QWidget* Parent = nullptr);
  ~TSendCommandsWindow() override;

  QListWidget* ListBox1() const { return FListBox1; }
  QPushButton* Button1() const { return FButton1; }
  QPushButton* Button2() const { return FButton2; }
  QPushButton* OKBtn() const { return FOKBtn; }

  // "Save To File" with the file already chosen; the button asks for it with the save dialog.
  void SaveTo(const QString& FileName);

protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  void Button1Click();
  void Follow(TSendCommandsChange Change);
  void LayOutButtons();

  TSendCommandsLog& FLog;
  QListWidget* FListBox1;
  QPushButton* FButton1;
  QPushButton* FButton2;
  QPushButton* FOKBtn;
};
