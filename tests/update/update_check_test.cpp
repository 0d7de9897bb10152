// The update check against a local server: rows, their order and kind, the window's appearance,
// installed versions through the registry layer, failures and damaged lists, the headless run.

#include <QJsonDocument>
#include <QJsonObject>

#include "UpdateFixture.h"
#include "update/HeadlessCheck.h"

namespace updatetest {
namespace {

using WebUpdateCheck = TUpdateFixture;

// Builds the own program's list record; its description uses "#10", which DescriptionText turns
// into a line break.
TListRecord Own(const std::string& Version, const std::string& Link = "http://127.0.0.1:1/own.zip") {
  return {kOwnRegName, kOwnAppName, Version, Link, "First line#10Second line", "", ""};
}

// A record for another program, labelled with " tool" after its name and carrying no description.
TListRecord Other(const std::string& RegName, const std::string& Version) {
  return {RegName, RegName + " tool", Version, "http://127.0.0.1:1/" + RegName + ".zip", "", "temp", ""};
}

TEST_F(WebUpdateCheck, NewerReleasesBecomeRowsOwnProgramFirstOlderAndMissingOnesDoNot) {
  // The own record stands last in the list; its row still comes first.
  Server.Answer(kListPath, MakeList({Other("Tool_Newer", "V2.1.0.0"), Other("Tool_Older", "V1.0.0.0"),
                                     Other("Tool_Missing", "V9.0.0.0"), Own("V1.0.0.5")}));
  Installed = {{"Tool_Newer", "V2.0.9.9"}, {"Tool_Older", "V1.2.0.0 (x64)"}};
  MakeUpdater();
  ManualCheck();

  EXPECT_EQ(Server.Requests(kListPath), 1) << Updater->LastError;
  EXPECT_TRUE(Updater->LastSuccess);
  // All four records are kept even without a row; the own record moves to index 0 and the rest
  // keep list order, so index 2 is Tool_Older.
  ASSERT_EQ(Updater->UpdateRecordCount(), 4);
  EXPECT_EQ(Updater->UpdateRecord[0].CurrentVersion, "V1.0.0.4");  // cut before the blank
  EXPECT_EQ(Updater->UpdateRecord[2].CurrentVersion, "V1.2.0.0");
  const auto Made = Rows();
  ASSERT_EQ(Made.size(), 2u);
  EXPECT_EQ(Made[0]->LabelText(), "Virelo KTP8XX-R200 V1.0.0.5");
  EXPECT_TRUE(Made[0]->FMainGui);
  // Rows stack 38 apart: the first at 41, the next at 79.
  EXPECT_EQ(Made[0]->FPosition, 41);
  EXPECT_EQ(Made[1]->LabelText(), "Tool_Newer tool V2.1.0.0");
  EXPECT_FALSE(Made[1]->FMainGui);
  EXPECT_EQ(Made[1]->FPosition, 79);
  for (TUpdateItemClass* Row : Made) {
    EXPECT_EQ(Row->ButtonCaption, kDownloadCaption);
    EXPECT_EQ(Row->PanelColor, kRowWhite);
    EXPECT_EQ(Row->Progress, 0);
  }
  EXPECT_TRUE(Updater->DownloadAllEnabled);
  EXPECT_TRUE(Host.UpdatesAvailable);
  // A manual check with rows shows the window once and asks nothing.
  EXPECT_EQ(Host.Shown, 1);
  EXPECT_TRUE(Prompt.Asked.empty());
  EXPECT_EQ(Updater->DescriptionText(0), "First line\nSecond line");
  // Index 1 is Tool_Newer, whose record has an empty description, so the fixed fallback text comes
  // back.
  EXPECT_EQ(Updater->DescriptionText(1), kNoDescriptionText);
}

TEST_F(WebUpdateCheck, InstalledVersionsComeFromTheRegistryLayerWithTheNameSpelledExactly) {
  const std::string Registry = Dir.path().toStdString() + "/registry.ini";
  WriteText(Registry,
            "[Software\\Tool_Exact]\nVersion=V1.0.0.0 beta\n[Software\\tool_case]\nVersion=V1.0.0.0\n"
            "[Software\\Virelo_KTP8XX-R200]\nVersion=V0.0.0.1\n");
  // The user registry file answers the lookups; the system one names a file never written, so it
  // adds nothing.
  TScopedEnv User("KTP_REGISTRY_USER", Registry);
  TScopedEnv System("KTP_REGISTRY_SYSTEM", Dir.path().toStdString() + "/none.ini");
  Server.Answer(kListPath,
                MakeList({Own("V1.0.0.5"), Other("Tool_Exact", "V1.0.0.1"), Other("Tool_Case", "V1.0.0.1")}));
  TUpdaterClass::TConfig Config;
  Config.ServerAddress = Server.Base();
  Config.Environment = Environment();
  Config.Environment.InstalledVersion = RegistryInstalledVersion;
  Config.Environment.OwnVersion = "V1.0.0.5";  // the running program's, not the registry's
  Updater = std::make_unique<TUpdaterClass>(Config, Prompt, Host);
  Prompt.Answer({TModalResult::mrOk});
  Updater->ManualCheckForUpdates();
  ASSERT_TRUE(WaitUntil([&] { return !Updater->Checking(); }));

  EXPECT_EQ(Updater->UpdateRecord[1].CurrentVersion, "V1.0.0.0");
  // The registry holds tool_case but the list says Tool_Case; the lookup does not match across
  // case, so no installed version and no offer.
  EXPECT_TRUE(Updater->UpdateRecord[2].NotAvailable);  // only the case differs
  EXPECT_TRUE(Updater->UpdateRecord[0].NotAvailable);  // own program up to date
  const auto Made = Rows();
  ASSERT_EQ(Made.size(), 1u);
  EXPECT_EQ(Made[0]->FRegName, "Tool_Exact");
}

TEST_F(WebUpdateCheck, DownloadedInstallersDecideBetweenInstallAndDownload) {
  struct TCase {
    const char* Name;
    const char* Downloaded;
    TUpdateOffer Offer;
    const char* Shown;
  } const Cases[] = {
      {"same version downloaded", "V1.0.0.5", TUpdateOffer::Install, "V1.0.0.5"},
      {"newer one downloaded", "V1.0.0.7", TUpdateOffer::Install, "V1.0.0.7"},
      {"older one downloaded", "V1.0.0.4", TUpdateOffer::Download, "V1.0.0.5"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Installed = {{"Tool", "V1.0.0.3"}};
    Server.Answer(kListPath, MakeList({Own("V1.0.0.4"), Other("Tool", "V1.0.0.5")}));
    const std::string Installer = DataPath + "Updates/Tool/setup.run";
    // updates.ini records each downloaded installer's version under [Version] and its path under
    // [Path], keyed by RegName.
    WriteText(DataPath + "Updates/updates.ini",
              std::string("[Version]\nTool=") + Case.Downloaded + "\n[Path]\nTool=" + Installer + "\n");
    MakeUpdater();
    ManualCheck();
    const auto Made = Rows();
    ASSERT_EQ(Made.size(), 1u);
    EXPECT_EQ(Made[0]->FInstallOnly, Case.Offer == TUpdateOffer::Install);
    EXPECT_EQ(Made[0]->LabelText(), std::string("Tool tool ") + Case.Shown);
    if (Case.Offer == TUpdateOffer::Install) {
      EXPECT_EQ(Made[0]->ButtonCaption, kInstallCaption);
      EXPECT_EQ(Made[0]->FLink, Installer);
      EXPECT_EQ(Made[0]->Progress, 100);
      EXPECT_EQ(Made[0]->PanelColor, kRowReady);
      // With the only row ready to install, nothing is left to download and Download All stays
      // off.
      EXPECT_FALSE(Updater->DownloadAllEnabled);
    } else {
      EXPECT_EQ(Made[0]->FLink, "http://127.0.0.1:1/Tool.zip");
    }
  }
}

TEST_F(WebUpdateCheck, StartupCheckShowsTheWindowOnlyAsTheOptionsAllow) {
  struct TCase {
    TUpdateOptions Options;
    bool OwnRow;
    bool Shown;
  } const Cases[] = {
      {{false, false}, false, true}, {{true, false}, true, false},  {{false, true}, false, false},
      {{false, true}, true, true},
  };
  // Options are {DontShow, OnlyMainProgram}: both off shows the window; DontShow keeps it hidden
  // even with an own row; OnlyMainProgram shows it only when the own program has a row.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Options.DontShow) + std::to_string(Case.Options.OnlyMainProgram) +
                 std::to_string(Case.OwnRow));
    Installed = {{"Tool", "V1.0.0.0"}};
    Server.Answer(kListPath, MakeList({Own(Case.OwnRow ? "V1.0.0.9" : "V1.0.0.4"), Other("Tool", "V1.0.0.1")}));
    // A fresh host per case, so Shown counts only this case's check.
    Host = TRecordingHost();
    Host.FOptions = Case.Options;
    MakeUpdater();
    Updater->StartupCheck();
    ASSERT_TRUE(WaitUntil([&] { return !Updater->Checking(); }));
    EXPECT_EQ(Host.Shown > 0, Case.Shown);
    EXPECT_FALSE(Updater->ManualCheck);
    EXPECT_EQ(Rows().size(), Case.OwnRow ? 2u : 1u);  // the rows stay for "Updates Available"
    EXPECT_TRUE(Host.UpdatesAvailable);
  }
}

TEST_F(WebUpdateCheck, NothingNewerReportsTheLatestVersionsOnAManualCheckOnly) {
  Server.Answer(kListPath, MakeList({Own("V1.0.0.4")}));
  MakeUpdater();
  // At startup with nothing newer, neither the window nor a message appears.
  Updater->StartupCheck();
  ASSERT_TRUE(WaitUntil([&] { return !Updater->Checking(); }));
  EXPECT_EQ(Host.Shown, 0);
  EXPECT_TRUE(Prompt.Asked.empty());

  // A manual check of the same list opens the window and tells that all versions are the latest.
  Prompt.Answer({TModalResult::mrOk});
  ManualCheck();
  EXPECT_EQ(Host.Shown, 1);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kLatestVersionsText);
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtInformation);
  EXPECT_FALSE(Updater->Error);
  EXPECT_FALSE(Host.UpdatesAvailable);
}

TEST_F(WebUpdateCheck, AServerThatNeverAnswersTimesOutAndOnlyTheDownloadedOwnInstallerCounts) {
  TRoute Silent;
  Silent.Kind = TRoute::TKind::Silent;
  Server.Set(kListPath, Silent);
  MakeUpdater();
  // The default time-out is 5000 ms; the silent route makes the check fail on it, and a manual
  // check then warns.
  EXPECT_EQ(Updater->Config().TimeoutMs, 5000);
  Prompt.Answer({TModalResult::mrOk});
  ManualCheck();
  EXPECT_FALSE(Updater->LastSuccess);
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(Updater->Error);
  EXPECT_EQ(Host.Shown, 1);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kCheckFailedText);
  EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtWarning);

  // Offline, an own installer downloaded earlier is still offered.
  WriteText(DataPath + "Updates/updates.ini", "[Version]\nVirelo_KTP8XX-R200=V1.0.0.6\nTool=V9.0.0.0\n"
                                              "[Path]\nVirelo_KTP8XX-R200=/x/own.run\nTool=/x/tool.run\n");
  Installed = {{"Tool", "V1.0.0.0"}};
  // A shorter time-out of 300 ms for the second, offline run.
  MakeUpdater(300);
  ManualCheck();
  const auto Made = Rows();
  ASSERT_EQ(Made.size(), 1u);
  EXPECT_TRUE(Made[0]->FMainGui);
  EXPECT_TRUE(Made[0]->FInstallOnly);
  EXPECT_EQ(Made[0]->FLink, "/x/own.run");
}

TEST_F(WebUpdateCheck, DamagedListsOfferNothingForTheirRecordsAndNeverCrash) {
  struct TCase {
    const char* Name;
    QByteArray Body;
    int Status;
    bool Fetched;   // the list text was found
    std::size_t RowCount;
  } const Cases[] = {
      {"cut before the end marker", MakeList({Own("V1.0.0.9")}).left(60), 200, false, 0},
      {"not text", QByteArray("VSTART1~7~\0\xff\x01~VEND", 18), 200, false, 0},
      {"server error", MakeList({Own("V1.0.0.9")}), 500, false, 0},
      {"count too large", MakeList({Own("V1.0.0.9")}, 7, 50), 200, true, 0},
      {"counts not numbers", MakeList({Own("V1.0.0.9")}, 7, -1).replace("VSTART1~7", "VSTARTx~7"), 200, true, 0},
      {"record cut short", MakeList({Own("V1.0.0.9"), {"Tool", "Tool", "V2.0.0.0"}}), 200, true, 0},
      // The comparison ends at the record with the unreadable version; earlier records keep theirs.
      {"unreadable version", MakeList({Own("V1.0.0.9"), Other("Tool", "V2.x.0.0"), Other("Tool2", "V2.0.0.0")}), 200,
       true, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Installed = {{"Tool", "V1.0.0.0"}, {"Tool2", "V1.0.0.0"}};
    // Each case answers with its own status and body; a 500 counts as not fetched, like a broken
    // body.
    Server.Set(kListPath, {TRoute::TKind::Answer, Case.Status, Case.Body});
    // A fresh prompt per case, so Asked holds only this case's messages, with an OK queued for the
    // one message box.
    Prompt = TScriptedPrompt();
    Prompt.Answer({TModalResult::mrOk});
    MakeUpdater();
    ManualCheck();
    EXPECT_EQ(Updater->LastSuccess, Case.Fetched);
    const auto Made = Rows();
    ASSERT_EQ(Made.size(), Case.RowCount);
    if (Case.RowCount == 1) {
      EXPECT_TRUE(Made[0]->FMainGui);
    }
    // Exactly one message when no row results and none when a row does.
    ASSERT_EQ(Prompt.Asked.size(), Case.RowCount == 0 ? 1u : 0u);
    if (Case.RowCount == 0) {
      // A list that was fetched but yields nothing reports the latest versions; one that was not
      // fetched reports the failure.
      EXPECT_EQ(Prompt.Asked[0].Text, Case.Fetched ? kLatestVersionsText : kCheckFailedText);
    }
    if (Case.Fetched && Case.RowCount == 0) {
      ASSERT_FALSE(Host.Messages.empty());
      // A damaged but fetched list also leaves a host message whose flag is true.
      EXPECT_TRUE(Host.Messages.back().second);
    }
  }
}

TEST_F(WebUpdateCheck, HeadlessCheckTellsPerRecordWhatWouldBeOffered) {
  Installed = {{"Tool_Newer", "V1.0.0.0"}, {"Tool_Same", "V3.0.0.0"}};
  WriteText(DataPath + "Updates/updates.ini", "[Version]\nVirelo_KTP8XX-R200=V1.0.0.5\n[Path]\nVirelo_KTP8XX-R200=/x/o\n");
  Server.Answer(kListPath, MakeList({Own("V1.0.0.5"), Other("Tool_Newer", "V1.1.0.0"), Other("Tool_Same", "V3.0.0.0"),
                                     Other("Tool_Missing", "V1.0.0.0")}));
  // Runs without window or prompt, from the server address and the environment alone.
  const THeadlessCheckResult Result = RunUpdateCheck(Server.Base(), Environment());
  EXPECT_TRUE(Result.Success);
  // One JSON line per record in list order; the trailing line break is trimmed so the split gives
  // exactly four.
  const QList<QByteArray> Lines = QByteArray::fromStdString(FormatUpdateJsonLines(Result)).trimmed().split('\n');
  ASSERT_EQ(Lines.size(), 4);
  const std::tuple<const char*, const char*, const char*, const char*, const char*> Expected[] = {
      {kOwnRegName, "V1.0.0.4", "V1.0.0.5", "V1.0.0.5", "install"},
      {"Tool_Newer", "V1.0.0.0", "V1.1.0.0", "", "download"},
      {"Tool_Same", "V3.0.0.0", "V3.0.0.0", "", "none"},
      {"Tool_Missing", "", "V1.0.0.0", "", "none"},
  };
  for (int i = 0; i < Lines.size(); ++i) {
    SCOPED_TRACE(Lines[i].toStdString());
    const QJsonObject Object = QJsonDocument::fromJson(Lines[i]).object();
    const auto& [Name, InstalledVersion, Offered, Downloaded, Offer] = Expected[i];
    EXPECT_EQ(Object.value("name").toString().toStdString(), Name);
    EXPECT_EQ(Object.value("installed").toString().toStdString(), InstalledVersion);
    EXPECT_EQ(Object.value("offered").toString().toStdString(), Offered);
    EXPECT_EQ(Object.value("downloaded").toString().toStdString(), Downloaded);
    EXPECT_EQ(Object.value("offer").toString().toStdString(), Offer);
  }
}

TEST_F(WebUpdateCheck, ACheckRunsOnlyOnceAtATime) {
  TRoute Silent;
  Silent.Kind = TRoute::TKind::Silent;
  Server.Set(kListPath, Silent);
  MakeUpdater(kLongTimeoutMs);  // only the cancel can end the fetch within the wait
  Updater->StartupCheck();
  ASSERT_TRUE(Updater->Checking());
  // While a check runs, a second one is refused and a manual request does not mark the running
  // check as manual.
  EXPECT_FALSE(Updater->CheckForUpdates());
  Updater->ManualCheckForUpdates();
  EXPECT_FALSE(Updater->ManualCheck);
  // The one request is at the server before the fetch is cancelled.
  ASSERT_TRUE(WaitUntil([&] { return Server.Requests(kListPath) > 0; }));
  Updater->Terminate();  // the running fetch is cancelled at once
  ASSERT_TRUE(WaitUntil([&] { return !Updater->Checking(); }));
  EXPECT_EQ(Updater->LastError, "Cancelled") << "ended by the cancel, not by the time-out";
  // One request only: the refused checks never reached the server.
  EXPECT_EQ(Server.Requests(kListPath), 1);
  // A cancelled check shows no window.
  EXPECT_EQ(Host.Shown, 0);
}

}  // namespace
}  // namespace updatetest
