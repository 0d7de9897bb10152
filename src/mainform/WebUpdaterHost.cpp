/*
 * Links the main window to the web updater through a factory-made updater it alone owns.
 * CreateWebUpdater must run before the other calls do anything, since each of them does nothing
 * while no updater exists. The IWebUpdaterHost methods forward the updater's requests to the
 * window host, the control states and the session's message list, and hold the update options.
 */
#include "mainform/WebUpdaterHost.h"

namespace {

// Shown by CloseQuery when the program is asked to exit during a download.
constexpr const char* kDownloadBusyWarning =
    "An update is busy downloading, please cancel the download before exiting the program or wait for it to finish.";

}  // namespace

TWebUpdaterLink::TWebUpdaterLink(TSession& Session, TControlStates& Controls, IPrompt& Prompt, IMainWindowHost& Host)
    : FSession(Session), FControls(Controls), FPrompt(Prompt), FHost(Host) {}

void TWebUpdaterLink::CreateWebUpdater() {
  // An existing updater is kept, and without a factory nothing is made.
  if (FWebUpdater || !WebUpdaterFactory) return;
  FWebUpdater = WebUpdaterFactory();
  // The factory may return null; then no check starts and every later call stays a no-op.
  if (FWebUpdater) FWebUpdater->StartUpdateCheck();
}

void TWebUpdaterLink::CheckForUpdates() {
  if (FWebUpdater) FWebUpdater->CheckForUpdates();
}

bool TWebUpdaterLink::CloseQuery() {
  if (FWebUpdater && FWebUpdater->DownloadBusy()) {
    FPrompt.MessageDlg(kDownloadBusyWarning, TMsgDlgType::mtWarning, TMsgDlgButtons::mbOK);
    FHost.ShowForm(TFormId::WebUpdaterDialog, false);
    // False keeps the main window open, with the updates window shown so the download can be
    // cancelled.
    return false;
  }
  // Reached only when no download is busy, so the worker ends before closing goes on.
  if (FWebUpdater) FWebUpdater->TerminateWorker();
  return true;
}

// ---- IWebUpdaterHost ---------------------------------------------------------------------------

void TWebUpdaterLink::ShowDialog() { FHost.ShowForm(TFormId::WebUpdaterDialog, false); }

bool TWebUpdaterLink::DialogShowing() const { return FHost.FormShowing(TFormId::WebUpdaterDialog); }

void TWebUpdaterLink::SetUpdatesAvailableVisible(bool Visible) { FControls.SetVisible("UpdatesAvailable1", Visible); }

void TWebUpdaterLink::AddMessage(const std::string& Text, bool IsError) {
  // Errors and plain notes go into the session's message box as separate item types.
  FSession.MessageBox.VrlAddItem(Text, IsError ? TVrlItemType::aError : TVrlItemType::aInfo);
}

void TWebUpdaterLink::CloseMainWindow() { FHost.CloseMainWindow(); }

TUpdateOptions TWebUpdaterLink::Options() const { return FUpdateOptions; }

// Kept with the window placement; written when the program ends.
void TWebUpdaterLink::SetOptions(const TUpdateOptions& Options) { FUpdateOptions = Options; }
