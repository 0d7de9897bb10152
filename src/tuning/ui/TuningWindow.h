#pragma once
// The "Tuning" window: the tuning's steps as a guided strip, maps of noise, signal, SNR (pass,
// warn, fail) and the proposed touch thresholds over the module's channel matrix (the rows and
// columns it uses), the settings diff with a check box per row, after a proof each channel's
// margins, and Measure, Stop Sweep, Apply, Undo, Save, Prove and Report. It shows the tuner's
// state and forwards the buttons to it; every control has an accessible name.

#include <QWidget>

#include <array>

#include "common/Listeners.h"
#include "common/WindowServices.h"
#include "tuning/Tuner.h"

class QLabel;
class QPushButton;
class QTableWidget;

class TTuningWindow : public QWidget {
public:
  enum class TMap { Noise, Signal, Snr, Threshold };
  static constexpr int kMaps = 4;

  // Tuner and Services must outlive the window.
  TTuningWindow(TTuner& Tuner, IWindowServices& Services, QWidget* Parent = nullptr);

  QPushButton* MeasureButton() const { return FMeasure; }
  QPushButton* StopButton() const { return FStop; }
  QPushButton* ApplyButton() const { return FApply; }
  QPushButton* UndoButton() const { return FUndo; }
  QPushButton* SaveButton() const { return FSave; }
  QPushButton* ProveButton() const { return FProve; }
  QPushButton* ReportButton() const { return FReport; }
  // After a proof: a row per channel in use (channel, threshold margin, signal margin).
  QTableWidget* Margins() const { return FMargins; }
  QTableWidget* Map(TMap Map) const { return FMaps[static_cast<size_t>(Map)]; }
  QTableWidget* Diff() const { return FDiff; }
  QLabel* Status() const { return FStatus; }

private:
  void Measure();
  void Refresh();
  void ShowProgress();
  void ShowMaps();
  void FitMaps(const TChannelFlags& Active);
  void ShowDiff();
  void ShowMargins();
  void WriteReport();
  void DiffItemChanged(int Row, int Column);
  void Report(bool Ok, const std::string& Error, const QString& Done);

  TTuner& FTuner;
  IWindowServices& FServices;
  std::array<QLabel*, 5> FSteps{};
  QLabel* FStatus = nullptr;
  QLabel* FSummary = nullptr;
  QPushButton *FMeasure = nullptr, *FStop = nullptr, *FApply = nullptr, *FUndo = nullptr, *FSave = nullptr,
              *FProve = nullptr, *FReport = nullptr;
  std::array<QTableWidget*, kMaps> FMaps{};
  QWidget* FMapsBox = nullptr;
  QTableWidget* FDiff = nullptr;
  QTableWidget* FMargins = nullptr;
  bool FFillingDiff = false;
  TSubscription FStepNotices, FProgressNotices;
};
