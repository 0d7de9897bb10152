/*
 * Runs the web updater's check with no window and collects what it found. A host that shows
 * nothing and a prompt that always declines take the dialog's place, the updater is built with
 * them, and a local event loop runs until the updater reports that its check is done. The records
 * it then holds are copied out, each with the offer the window would show, and the JSON formatters
 * turn each record into one compact line. When no Qt application exists, one is made on the stack
 * for the length of the call.
 */
#include "update/HeadlessCheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "common/IniFile.h"
#include "session/AppState.h"
#include "update/WebUpdaterUnit.h"

namespace {

// Nothing is shown, the options keep the window closed, no question is asked.
class THeadlessHost : public IWebUpdaterHost {
public:
  void ShowDialog() override {}
  bool DialogShowing() const override { return false; }
  void SetUpdatesAvailableVisible(bool) override {}
  void AddMessage(const std::string&, bool) override {}
  void CloseMainWindow() override {}
  TUpdateOptions Options() const override { return {true, false}; }
  void SetOptions(const TUpdateOptions&) override {}
};

class TSilentPrompt : public IPrompt {
public:
  // Every question gets the refusing answer: No for a yes/no question and Cancel for any other, so
  // no step that waits for consent goes ahead.
  TModalResult MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons Buttons) override {
    return Buttons == TMsgDlgButtons::mbYesNo ? TModalResult::mrNo : TModalResult::mrCancel;
  }
};

THeadlessCheckResult RunWithApplication(const std::string& ServerAddress, const TCheckEnvironment& Environment,
                                        int TimeoutMs) {
  THeadlessHost Host;
  TSilentPrompt Prompt;
  TUpdaterClass::TConfig Config;
  Config.ServerAddress = ServerAddress;
  Config.Environment = Environment;
  Config.TimeoutMs = TimeoutMs;
  TUpdaterClass Updater(Config, Prompt, Host);
  QEventLoop Loop;
  Updater.OnCheckDone = [&Loop] { Loop.quit(); };
  THeadlessCheckResult Result;
  Updater.StartupCheck();
  // Waits only while the check is still running after StartupCheck. A check that finished at once
  // has already called OnCheckDone, and a quit sent before exec does not end a later exec, so
  // waiting then would never return.
  if (Updater.Checking()) Loop.exec();
  Result.Success = Updater.LastSuccess;
  Result.Error = Updater.LastError;
  if (VersionListUrl(ServerAddress).empty()) Result.Error = "Not a usable server address: " + ServerAddress;
  // UpdateItems is read by the same index as UpdateRecord. A record with no matching item, or with
  // a null one, keeps the offer None.
  for (std::size_t i = 0; i < Updater.UpdateRecord.size(); ++i) {
    THeadlessUpdateRecord Entry;
    Entry.Record = Updater.UpdateRecord[i];
    if (i < Updater.UpdateItems.size() && Updater.UpdateItems[i])
      Entry.Offer = Updater.UpdateItems[i]->FInstallOnly ? TUpdateOffer::Install : TUpdateOffer::Download;
    Result.Records.push_back(std::move(Entry));
  }
  return Result;
}

}  // namespace

THeadlessCheckResult RunUpdateCheck(const std::string& ServerAddress, const TCheckEnvironment& Environment,
                                    int TimeoutMs) {
  // An existing application's event loop is used as it is, because a second QCoreApplication may
  // not be constructed.
  if (QCoreApplication::instance() != nullptr) return RunWithApplication(ServerAddress, Environment, TimeoutMs);
  int Argc = 1;
  char Name[] = "ktp8xx-r200";
  char* Argv[] = {Name, nullptr};
  // Argc and Argv stay alive until the application is destroyed at the end of this function, as
  // QCoreApplication requires.
  QCoreApplication Application(Argc, Argv);
  return RunWithApplication(ServerAddress, Environment, TimeoutMs);
}

THeadlessCheckResult RunUpdateCheck(const std::string& ServerAddressOrEmpty) {
  const TCheckEnvironment Environment = DefaultCheckEnvironment();
  std::string Server = ServerAddressOrEmpty;
  // An empty address falls back to the server named in the application-state file, or to the
  // default site when the file names none.
  if (Server.empty()) Server = ReadUpdateServer(TIniFile(AppStateFilePath(Environment.LocalDataPath)));
  return RunUpdateCheck(Server, Environment);
}

std::string FormatUpdateJson(const THeadlessUpdateRecord& Entry) {
  QJsonObject Object;
  Object.insert("name", QString::fromStdString(Entry.Record.RegName));
  Object.insert("installed", QString::fromStdString(Entry.Record.CurrentVersion));
  Object.insert("offered", QString::fromStdString(Entry.Record.WebVersion));
  Object.insert("downloaded", QString::fromStdString(Entry.Record.LocalVersion));
  Object.insert("offer", QString::fromLatin1(OfferText(Entry.Offer)));
  return QJsonDocument(Object).toJson(QJsonDocument::Compact).toStdString();
}

std::string FormatUpdateJsonLines(const THeadlessCheckResult& Result) {
  std::string Lines;
  // Each record ends with a newline, so an empty result gives an empty string.
  for (const THeadlessUpdateRecord& Entry : Result.Records) Lines += FormatUpdateJson(Entry) + "\n";
  return Lines;
}
