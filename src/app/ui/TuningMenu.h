#pragma once
// "Tuning..." in the Analysis menu: the tuner on the main window's session and its window, made
// when first opened.

#include <QObject>

#include <memory>

class TMainWindow;
class TTuner;
class TTuningWindow;

class TTuningMenu : public QObject {
 public:
  // Window must outlive the menu.
  explicit TTuningMenu(TMainWindow& Window);
  ~TTuningMenu() override;

  TTuner& Tuner() { return *FTuner; }
  TTuningWindow& Window();

 private:
  TMainWindow& FMainWindow;
  std::unique_ptr<TTuner> FTuner;
  std::unique_ptr<TTuningWindow> FWindow;
};
