#pragma once
// What the main window asks of the web updater.

#include <functional>
#include <memory>

// The web updater as the main window drives it.
class IWebUpdater {
public:
  virtual ~IWebUpdater() = default;
  virtual void StartUpdateCheck() = 0;  // the automatic check at the end of the start-up step
  virtual void CheckForUpdates() = 0;   // the user's check (menu items, About box)
  virtual bool DownloadBusy() const = 0;
  virtual void TerminateWorker() = 0;
};
using TWebUpdaterFactory = std::function<std::unique_ptr<IWebUpdater>()>;
