/*
 * Drives a task-bar progress bar from the web updater's download rows. The constructor hooks the
 * updater's item-progress and dialog-closed callbacks, and the destructor unhooks them so the
 * updater cannot call into a destroyed object. Each update works the bar out again from all rows
 * at once. A finished download first shows an indeterminate bar, and the single-shot timer then
 * runs the calculation again to show the bar full.
 */
#include "update/TaskBarProgress.h"

#include "update/WebUpdaterUnit.h"

int RoundedMean(int Sum, int Count) {
  if (Count <= 0) return 0;
  // Rounds by the remainder. Sum 7 and Count 2 give 3 remainder 1; Twice is 2, equal to Count, and
  // 3 is odd, so the result is 4. Sum 5 and Count 2 give 2, which is even and stays 2.
  const int Quotient = Sum / Count, Twice = 2 * (Sum % Count);
  if (Twice > Count || (Twice == Count && Quotient % 2 != 0)) return Quotient + 1;
  return Quotient;
}

TTaskBarProgress::TTaskBarProgress(TUpdaterClass& Updater, ITaskBar* Bar) : FUpdater(Updater), FBar(Bar) {
  DownloadCompleteTimer.setSingleShot(true);
  DownloadCompleteTimer.setInterval(kDownloadCompleteMs);
  QObject::connect(&DownloadCompleteTimer, &QTimer::timeout, [this] { DownloadCompleteTimerTimer(); });
  FUpdater.OnItemsProgress = [this] { UpdatesItemsProgess(); };
  FUpdater.OnDialogClosed = [this] { ClearTaskbar(); };
}

TTaskBarProgress::~TTaskBarProgress() {
  FUpdater.OnItemsProgress = nullptr;
  FUpdater.OnDialogClosed = nullptr;
}

void TTaskBarProgress::Set(TTaskBarState State, int Value) {
  if (FBar) FBar->SetProgress(State, Value);
}

void TTaskBarProgress::UpdatesItemsProgess() {
  if (!FBar) return;
  bool Error = false, Downloading = false, Ready = false;
  int Rows = 0, Sum = 0, Downloads = 0;
  // An error row clears the flags set by earlier rows, but a later downloading row sets
  // Downloading again, and Downloading wins over Error below.
  for (const auto& Item : FUpdater.UpdateItems) {
    if (!Item) continue;
    ++Rows;
    if (Item->ItemError) {
      Error = true;
      Downloading = Ready = false;
    } else if (Item->FDownloading) {
      Downloading = true;
      Sum += Item->Progress;
      ++Downloads;
    } else if (Item->FInstallOnly) {
      Ready = true;
    }
  }
  if (Rows == 0) {
    if (FUpdater.Error) {
      Set(TTaskBarState::Error, 100);
      TaskBarState = TTaskBarState::Error;
    }
  } else if (Downloading) {
    // The value is the rounded mean of the downloading rows' progress only, so finished or idle
    // rows do not pull it down.
    Set(TTaskBarState::Normal, RoundedMean(Sum, Downloads));
    TaskBarState = TTaskBarState::Normal;
  } else if (Error) {
    Set(TTaskBarState::Error, 100);
    TaskBarState = TTaskBarState::Error;
  } else if (Ready) {
    const TUpdateOptions Options = FUpdater.Host().Options();
    // An automatic check stays quiet when the options hide the window, or when they allow only the
    // main program and this is not it.
    if (!FUpdater.ManualCheck && (Options.DontShow || (Options.OnlyMainProgram && !FUpdater.CheckIsMainGUI()))) return;
    if (!FUpdater.Host().DialogShowing()) FUpdater.ManualCheckForUpdates();
    // The first pass shows an indeterminate bar and starts the timer. The timer's pass finds
    // Indeterminate, shows the bar full and clears it unless the dialog is open.
    if (TaskBarState == TTaskBarState::Indeterminate) {
      Set(TTaskBarState::Normal, 100);
      if (!FUpdater.Host().DialogShowing()) ClearTaskbar();
    } else {
      Set(TTaskBarState::Indeterminate, 0);
      TaskBarState = TTaskBarState::Indeterminate;
      DownloadCompleteTimer.start();
    }
  } else if (FUpdater.Host().DialogShowing() && FUpdater.WebGuiUpdate) {
    Set(TTaskBarState::Paused, 100);
  } else {
    Set(TTaskBarState::NoProgress, 0);
    TaskBarState = TTaskBarState::NoProgress;
  }
}

void TTaskBarProgress::ClearTaskbar() {
  DownloadCompleteTimer.stop();
  Set(TTaskBarState::NoProgress, 0);
  TaskBarState = TTaskBarState::NoProgress;
}

void TTaskBarProgress::DownloadCompleteTimerTimer() {
  DownloadCompleteTimer.stop();
  UpdatesItemsProgess();
}
