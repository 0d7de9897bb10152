#pragma once
// The download progress of the web updater on the desktop's task bar (or launcher): a bar with a
// state and a value out of 100, worked out from the updater's rows whenever they change. The
// desktop side is an ITaskBar; without one nothing is shown.

#include <QTimer>

class TUpdaterClass;

enum class TTaskBarState { NoProgress = 0, Indeterminate = 1, Normal = 2, Error = 4, Paused = 8 };

class ITaskBar {
public:
  virtual ~ITaskBar() = default;
  // Value: out of 100.
  virtual void SetProgress(TTaskBarState State, int Value) = 0;
};

// How long a finished download shows an indeterminate bar before the full one.
inline constexpr int kDownloadCompleteMs = 3000;

class TTaskBarProgress {
public:
  // Bar may be null (no task-bar support): then nothing happens. Both must outlive this object.
  TTaskBarProgress(TUpdaterClass& Updater, ITaskBar* Bar);
  ~TTaskBarProgress();
  TTaskBarProgress(const TTaskBarProgress&) = delete;
  TTaskBarProgress& operator=(const TTaskBarProgress&) = delete;

  // The bar for the rows as they are now (UpdatesItemsProgess).
  void UpdatesItemsProgess();
  // No progress shown any more.
  void ClearTaskbar();
  void DownloadCompleteTimerTimer();

  TTaskBarState TaskBarState = TTaskBarState::NoProgress;  // the last state set
  QTimer DownloadCompleteTimer;

private:
  void Set(TTaskBarState State, int Value);

  TUpdaterClass& FUpdater;
  ITaskBar* FBar;
};

// Sum / Count rounded to the nearest whole number, halves to the even one.
int RoundedMean(int Sum, int Count);
