// Downloading, unpacking, checking and installing a release from a local server.

#include "UpdateFixture.h"
#include "common/IniFile.h"

namespace updatetest {
namespace {

namespace fs = std::filesystem;

class WebUpdateDownload : public TUpdateFixture {
protected:
  // One download row for "Tool", whose archive the server gives at /tool.zip. A fetch gives up
  // after TimeoutMs without data; by default only a test that waits for it longer sees it.
  TUpdateItemClass& OfferTool(const std::string& Digest, TRoute Archive, int TimeoutMs = kLongTimeoutMs) {
    Installed = {{"Tool", "V1.0.0.0"}};
    Server.Set("/tool.zip", std::move(Archive));
    Server.Answer(kListPath, MakeList({{kOwnRegName, kOwnAppName, "V1.0.0.4", "", "", "", ""},
                                       {"Tool", "Tool", "V1.2.0.0", Server.Url("/tool.zip"), "", Digest, ""}}));
    MakeUpdater(TimeoutMs);
    ManualCheck();
    const auto Made = Rows();
    EXPECT_EQ(Made.size(), 1u);
    return *Made.at(0);
  }
  static TRoute Zip(const std::vector<TZipEntry>& Entries) { return {TRoute::TKind::Answer, 200, MakeZip(Entries)}; }
};

const std::string kInstaller = "#!/bin/sh\necho installing\n";

TEST_F(WebUpdateDownload, ArchiveIsUnpackedWithoutFoldersCheckedAndReadyToInstall) {
  WriteText(DownloadDir("Tool") / "stale.txt", "left from before");
  TUpdateItemClass& Row = OfferTool(Md5Of(kInstaller), Zip({{"readme.txt", "notes"}, {"bin/setup.run", kInstaller, 0755}}));
  std::vector<int> Seen;
  Updater->OnChanged = [&] { Seen.push_back(Row.Progress); };
  Row.ItemButtonClick();
  EXPECT_EQ(Row.ButtonCaption, kCancelCaption);
  EXPECT_TRUE(Updater->CheckIsItemsBusy());
  EXPECT_FALSE(Updater->DownloadAllEnabled);
  WaitForDownload(Row);

  const fs::path Installer = DownloadDir("Tool") / "setup.run";
  EXPECT_EQ(Row.ButtonCaption, kInstallCaption);
  EXPECT_TRUE(Row.FInstallOnly);
  EXPECT_FALSE(Row.ItemError);
  EXPECT_EQ(Row.PanelColor, kRowReady);
  EXPECT_EQ(Row.InstallFile, Installer.string());
  EXPECT_EQ(Row.FLink, Installer.string());
  EXPECT_EQ(Updater->UpdateRecord[1].LocalLink, Installer.string());
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), 100), Seen.end());
  EXPECT_EQ(ReadText(Installer), kInstaller);
  EXPECT_TRUE(fs::exists(DownloadDir("Tool") / "readme.txt"));
  EXPECT_FALSE(fs::exists(DownloadDir("Tool") / "bin"));
  EXPECT_FALSE(fs::exists(DownloadDir("Tool") / "stale.txt"));
  EXPECT_FALSE(fs::exists(DownloadDir("Tool") / "TempFile.zip"));
  const TIniFile Updates(DataPath + "Updates/updates.ini");
  EXPECT_EQ(Updates.ReadString("Version", "Tool", ""), "V1.2.0.0");
  EXPECT_EQ(Updates.ReadString("Path", "Tool", ""), Installer.string());
  EXPECT_FALSE(Updater->CheckIsItemsBusy());
  EXPECT_TRUE(Prompt.Asked.empty());

  // Verified: only the other program's confirmation is asked, then the installer starts.
  Prompt.Answer({TModalResult::mrOk});
  Row.ItemButtonClick();
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, OtherProgramInstallText("Tool"));
  EXPECT_EQ(Prompt.Asked[0].Buttons, TMsgDlgButtons::mbOKCancel);
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_EQ(Started[0].first, Installer.string());
  EXPECT_EQ(Started[0].second, DownloadDir("Tool").string());
  EXPECT_TRUE(Row.Completed());
  EXPECT_FALSE(Row.ButtonEnabled);
  EXPECT_EQ(Row.PanelColor, kRowCompleted);
  EXPECT_FALSE(Host.UpdatesAvailable);
  ASSERT_FALSE(Host.Messages.empty());
  EXPECT_EQ(Host.Messages.back().first, kRunningUpdateText);
  EXPECT_EQ(Host.CloseRequests, 0);
}

TEST_F(WebUpdateDownload, FailedDownloadsMarkTheRowAndLeaveNoFiles) {
  struct TCase {
    const char* Name;
    std::string Digest;
    TRoute Archive;
    std::string Message;
  };
  const std::string Upper = Md5Of(kInstaller);
  const std::string Lower = QByteArray::fromStdString(Upper).toLower().toStdString();
  const TCase Cases[] = {
      {"digest in lower case", Lower, Zip({{"setup.run", kInstaller, 0755}}), MD5FailedText("setup.run")},
      {"wrong digest", Md5Of("other"), Zip({{"setup.run", kInstaller, 0755}}), MD5FailedText("setup.run")},
      {"no installer", "temp", Zip({{"readme.txt", "notes"}, {"setup.txt", "not executable"}}), kErrorLocatingText},
      {"climbing entry", "", Zip({{"setup.run", kInstaller, 0755}, {"../../evil.run", "x", 0755}}), kErrorLocatingText},
      {"absolute entry", "", Zip({{"setup.run", kInstaller, 0755}, {"/tmp/evil.run", "x", 0755}}), kErrorLocatingText},
      {"not a zip", "", {TRoute::TKind::Answer, 200, "plain text"}, kErrorLocatingText},
      {"server error", "", {TRoute::TKind::Answer, 404, "gone"}, kErrorLocatingText},
      {"server stops sending", "", {TRoute::TKind::Stall, 200, QByteArray(4000, 'z')}, kErrorLocatingText},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove_all(DataPath + "Updates");
    Prompt = TScriptedPrompt();
    Host = TRecordingHost();
    TUpdateItemClass& Row = OfferTool(Case.Digest, Case.Archive, 3000);  // a server that stops sending fails
    Prompt.Answer({TModalResult::mrOk});
    Row.ItemButtonClick();
    WaitForDownload(Row);

    EXPECT_EQ(Row.ButtonCaption, kDownloadCaption);
    EXPECT_TRUE(Row.ItemError);
    EXPECT_TRUE(Row.ProgressError);
    EXPECT_EQ(Row.PanelColor, kRowFailed);
    EXPECT_FALSE(Row.FInstallOnly);
    ASSERT_EQ(Prompt.Asked.size(), 1u);
    EXPECT_EQ(Prompt.Asked[0].Text, Case.Message);
    EXPECT_EQ(Prompt.Asked[0].Type, TMsgDlgType::mtError);
    EXPECT_GE(Host.Shown, 2);  // the failure brings the window up again
    EXPECT_TRUE(Updater->DownloadAllEnabled);
    std::error_code Code;
    EXPECT_TRUE(fs::is_empty(DownloadDir("Tool"), Code) || !fs::exists(DownloadDir("Tool")));
    EXPECT_FALSE(fs::exists(DataPath + "Updates/updates.ini"));
    EXPECT_FALSE(fs::exists(DataPath + "evil.run"));
    EXPECT_FALSE(fs::exists(DataPath + "Updates/evil.run"));
    EXPECT_FALSE(fs::exists("/tmp/evil.run"));

    // A failed row's button offers the download again.
    EXPECT_TRUE(Updater->CheckIsItemsError());
    Updater->DialogClosed();
    EXPECT_FALSE(Updater->CheckIsItemsError());
  }
}

TEST_F(WebUpdateDownload, CancelReturnsTheRowToDownloadWithoutAnyMessage) {
  TUpdateItemClass& Row = OfferTool("", {TRoute::TKind::Stall, 200, QByteArray(200000, 'z')});
  Row.ItemButtonClick();
  ASSERT_TRUE(WaitUntil([&] { return Server.Requests("/tool.zip") == 1; }));  // the body is on its way
  EXPECT_TRUE(Updater->CheckIsItemsBusy());
  Row.ItemButtonClick();  // "Cancel"
  EXPECT_FALSE(Updater->CheckIsItemsBusy());
  EXPECT_EQ(Row.Progress, 0);
  WaitForDownload(Row);
  EXPECT_EQ(Row.ButtonCaption, kDownloadCaption);
  EXPECT_FALSE(Row.ItemError);
  EXPECT_FALSE(Row.ProgressError);
  EXPECT_EQ(Row.PanelColor, kRowWhite);
  EXPECT_TRUE(Prompt.Asked.empty());
  EXPECT_FALSE(fs::exists(DownloadDir("Tool") / "TempFile.zip"));
  EXPECT_TRUE(Updater->DownloadAllEnabled);
}

TEST_F(WebUpdateDownload, UnverifiedInstallersStartOnlyWhenTheUserAgrees) {
  TUpdateItemClass& Row = OfferTool("temp", Zip({{"setup.run", kInstaller, 0755}}));
  Row.ItemButtonClick();
  WaitForDownload(Row);
  ASSERT_EQ(Row.ButtonCaption, kInstallCaption);

  Prompt.Answer({TModalResult::mrOk, TModalResult::mrNo});
  Row.ItemButtonClick();
  ASSERT_EQ(Prompt.Asked.size(), 2u);
  EXPECT_EQ(Prompt.Asked[1].Text, UnverifiedInstallText(Row.FLink));
  EXPECT_EQ(Prompt.Asked[1].Buttons, TMsgDlgButtons::mbYesNo);
  EXPECT_TRUE(Started.empty());
  EXPECT_EQ(Row.ButtonCaption, kInstallCaption);  // a declined confirmation leaves the row ready

  Prompt.Answer({TModalResult::mrOk, TModalResult::mrYes});
  Row.ItemButtonClick();
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_TRUE(Row.Completed());
}

TEST_F(WebUpdateDownload, OwnUpdateAsksYesNoWaitsForOtherDownloadsAndClosesTheProgram) {
  const std::string Own = kInstaller + "# own\n";
  Installed = {{"Tool", "V1.0.0.0"}};
  Server.Set("/own.zip", Zip({{"own.run", Own, 0755}}));
  Server.Set("/tool.zip", {TRoute::TKind::Stall, 200, QByteArray(100000, 'z')});
  Server.Answer(kListPath, MakeList({{kOwnRegName, kOwnAppName, "V1.0.0.5", Server.Url("/own.zip"), "", Md5Of(Own), ""},
                                     {"Tool", "Tool", "V1.2.0.0", Server.Url("/tool.zip"), "", "", ""}}));
  MakeUpdater(kLongTimeoutMs);  // the stalled download ends only by its cancel
  ManualCheck();
  auto Made = Rows();
  ASSERT_EQ(Made.size(), 2u);
  TUpdateItemClass& OwnRow = *Made[0];
  TUpdateItemClass& ToolRow = *Made[1];

  Updater->DownloadAllButtonClick();  // both start
  EXPECT_TRUE(OwnRow.FDownloading);
  EXPECT_TRUE(ToolRow.FDownloading);
  EXPECT_FALSE(Updater->DownloadAllEnabled);
  WaitForDownload(OwnRow);
  ASSERT_EQ(OwnRow.ButtonCaption, kInstallCaption);

  Prompt.Answer({TModalResult::mrOk});
  OwnRow.ItemButtonClick();  // the tool still downloads
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kBusyUpdatingText);
  EXPECT_TRUE(Started.empty());

  ToolRow.ItemButtonClick();  // cancel it
  WaitForDownload(ToolRow);
  StartResult = false;
  Prompt.Answer({TModalResult::mrYes, TModalResult::mrOk});
  OwnRow.ItemButtonClick();
  ASSERT_EQ(Prompt.Asked.size(), 3u);
  EXPECT_EQ(Prompt.Asked[1].Text, kOwnUpdateQuestion);
  EXPECT_EQ(Prompt.Asked[2].Text, kErrorOpeningText);
  EXPECT_EQ(OwnRow.ButtonCaption, kInstallCaption);
  EXPECT_EQ(Host.CloseRequests, 0);

  StartResult = true;
  Prompt.Answer({TModalResult::mrYes});
  OwnRow.ItemButtonClick();
  ASSERT_EQ(Started.size(), 2u);
  EXPECT_EQ(Host.CloseRequests, 1);
  EXPECT_TRUE(OwnRow.Completed());
}

TEST_F(WebUpdateDownload, TheDefaultStarterRunsTheInstallerInItsFolder) {
  const std::string Script = "#!/bin/sh\npwd > started.txt\n";
  TUpdateItemClass& Row = OfferTool(Md5Of(Script), Zip({{"setup.run", Script, 0755}}));
  Updater->StartProgram = TUpdaterClass(Updater->Config(), Prompt, Host).StartProgram;
  Row.ItemButtonClick();
  WaitForDownload(Row);
  Prompt.Answer({TModalResult::mrOk});
  Row.ItemButtonClick();
  const fs::path Marker = DownloadDir("Tool") / "started.txt";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(Marker) && !ReadText(Marker).empty(); }));
  EXPECT_EQ(ReadText(Marker), fs::canonical(DownloadDir("Tool")).string() + "\n");
}

// The archive is refused while unpacking: the row fails, the main window's list says why, the
// folder is left empty and no installer runs.
TEST_F(WebUpdateDownload, AnArchiveThatUnpacksTooFarIsRefusedAndNothingRuns) {
  UnpackLimits.MaxTotalBytes = 1 << 20;
  TUpdateItemClass& Row =
      OfferTool("temp", Zip({{"setup.run", kInstaller, 0755}, {"zeros.bin", "", 0644, "", 8 << 20}}));
  Prompt.Answer({TModalResult::mrOk});
  Row.ItemButtonClick();
  WaitForDownload(Row);
  EXPECT_TRUE(Row.ItemError);
  EXPECT_EQ(Row.ButtonCaption, kDownloadCaption);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kErrorLocatingText);
  ASSERT_FALSE(Host.Messages.empty());
  EXPECT_EQ(Host.Messages.back(), (std::pair<std::string, bool>{"Tool: The archive unpacks to more than 1 MiB; unpacking stopped", true}));
  EXPECT_TRUE(fs::is_empty(DownloadDir("Tool")));
  Prompt.Answer({TModalResult::mrOk});
  Row.ItemButtonClick();  // offers the download again, never an install
  EXPECT_TRUE(Started.empty());
  WaitForDownload(Row);
  EXPECT_TRUE(Started.empty());
}

// The user pressed Cancel once the archive was in, but it was refused before the cancel could stop
// anything: the failure is reported, not taken for the cancel.
TEST_F(WebUpdateDownload, AFailureThatCancelCameTooLateToStopIsReported) {
  TUpdateItemClass& Row = OfferTool("", Zip({{"setup.run", kInstaller, 0755}, {"../../evil.run", "x", 0755}}));
  bool Cancelled = false;
  bool WorkerEndedFirst = false;
  Updater->OnChanged = [&] {
    if (!Cancelled && Row.Progress == 100 && Row.ButtonCaption == kCancelCaption) {
      Cancelled = true;
      // The worker has refused the archive and ended; its end is queued behind this event, so
      // the press lands between the two, as a user's press after the refusal would.
      WorkerEndedFirst = BlockUntil([&] { return Row.Worker() && Row.Worker()->isFinished(); });
      Row.ItemButtonClick();
    }
  };
  Prompt.Answer({TModalResult::mrOk});
  Row.ItemButtonClick();
  WaitForDownload(Row);
  ASSERT_TRUE(Cancelled);
  ASSERT_TRUE(WorkerEndedFirst);
  EXPECT_TRUE(Row.ItemError);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kErrorLocatingText);
  EXPECT_FALSE(fs::exists(DataPath + "evil.run"));
}

// The rows are freed (a new check) while the archive of a cancelled download is being unpacked:
// the worker stops at its next block instead of unpacking on, and takes its files with it.
TEST_F(WebUpdateDownload, FreeingTheRowsStopsAnUnpackingInItsTracks) {
  constexpr std::uintmax_t kZeros = 256 << 20;
  TUpdateItemClass& Row = OfferTool("temp", Zip({{"setup.run", kInstaller, 0755}, {"zeros.bin", "", 0644, "", kZeros}}));
  bool Freed = false;
  bool CaughtUnpacking = false;
  Updater->OnChanged = [&] {
    if (!Freed && !Updater->UpdateItems.empty() && Updater->UpdateItems[1] && Row.Progress == 100) {
      Freed = true;
      // The archive is in; the press comes once the worker is writing the large file, part of
      // which is still to come.
      const fs::path Zeros = DownloadDir("Tool") / "zeros.bin";
      CaughtUnpacking = BlockUntil([&] {
        std::error_code Code;
        const std::uintmax_t Size = fs::file_size(Zeros, Code);
        return !Code && Size > 0 && Size < kZeros;
      });
      Row.ItemButtonClick();  // Cancel
      // As the window does: from its own event, not from inside the row's.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { Updater->RemoveItems(); }, Qt::QueuedConnection);
    }
  };
  Row.ItemButtonClick();
  ASSERT_TRUE(WaitUntil([&] { return Freed && Updater->UpdateItems.empty(); }));
  ASSERT_TRUE(CaughtUnpacking) << "the press came while the archive was being unpacked";
  std::error_code Code;
  EXPECT_TRUE(fs::is_empty(DownloadDir("Tool"), Code)) << "nothing of the archive is left";
  EXPECT_TRUE(Prompt.Asked.empty()) << "a cancel is no failure";
}

TEST(WebUpdateSchemes, OnlyAnHttpsListMakesPlainHttpDownloadsADowngrade) {
  EXPECT_TRUE(IsSchemeDowngrade("https://a.example/list.txt", "http://a.example/tool.zip"));
  EXPECT_TRUE(IsSchemeDowngrade("HTTPS://a.example/list.txt", "ftp://a.example/tool.zip"));
  EXPECT_TRUE(IsSchemeDowngrade("https://a.example/list.txt", "tool.zip"));
  EXPECT_FALSE(IsSchemeDowngrade("https://a.example/list.txt", "HTTPS://b.example/tool.zip"));
  EXPECT_FALSE(IsSchemeDowngrade("http://a.example/list.txt", "http://a.example/tool.zip"));
}

// A list that came over https offers only https downloads: a plain http address is refused before
// anything is fetched.
TEST_F(WebUpdateDownload, APlainHttpDownloadNamedByAnHttpsListIsRefused) {
  TUpdateItemClass& Row = OfferTool(Md5Of(kInstaller), Zip({{"setup.run", kInstaller, 0755}}));
  Updater->ListUrl = "https://updates.example" + std::string(kListPath);
  Prompt.Answer({TModalResult::mrOk});
  Row.ItemButtonClick();
  EXPECT_FALSE(Row.HasWorker());
  EXPECT_TRUE(Row.ItemError);
  EXPECT_EQ(Row.ButtonCaption, kDownloadCaption);
  ASSERT_EQ(Prompt.Asked.size(), 1u);
  EXPECT_EQ(Prompt.Asked[0].Text, kDowngradeText);
  EXPECT_EQ(Server.Requests("/tool.zip"), 0);
  EXPECT_TRUE(Updater->DownloadAllEnabled);
}

// The installer starts only from a folder that holds what the checked archive brought: a file
// added beside it (or a row from an earlier run without that record) stops it.
TEST_F(WebUpdateDownload, TheInstallerRunsOnlyFromTheFolderTheArchiveFilled) {
  TUpdateItemClass& Row = OfferTool(Md5Of(kInstaller), Zip({{"setup.run", kInstaller, 0755}, {"data.bin", "data"}}));
  Row.ItemButtonClick();
  WaitForDownload(Row);
  ASSERT_EQ(Row.ButtonCaption, kInstallCaption);
  const TIniFile Updates(DataPath + "Updates/updates.ini");
  EXPECT_EQ(ParseUnpackedFiles(Updates.ReadString("Contents", "Tool", "")),
            (std::vector<TUnpackedFile>{{"data.bin", Md5Of("data")}, {"setup.run", Md5Of(kInstaller)}}));

  WriteText(DownloadDir("Tool") / "version.dll", "planted");
  Prompt.Answer({TModalResult::mrOk, TModalResult::mrOk});
  Row.ItemButtonClick();
  ASSERT_EQ(Prompt.Asked.size(), 2u);
  EXPECT_EQ(Prompt.Asked[1].Text, kFolderChangedText);
  EXPECT_TRUE(Started.empty());
  ASSERT_FALSE(Host.Messages.empty());
  EXPECT_NE(Host.Messages.back().first.find("version.dll"), std::string::npos) << Host.Messages.back().first;

  // The row offers the download again; a fresh one empties the folder first and then runs.
  EXPECT_EQ(Row.ButtonCaption, kDownloadCaption);
  Row.ItemButtonClick();
  WaitForDownload(Row);
  ASSERT_EQ(Row.ButtonCaption, kInstallCaption);
  EXPECT_FALSE(fs::exists(DownloadDir("Tool") / "version.dll"));
  Prompt.Answer({TModalResult::mrOk});
  Row.ItemButtonClick();
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_TRUE(Row.Completed());
}

TEST_F(WebUpdateDownload, AnInstallOnlyRowWithoutARecordOfItsDownloadDoesNotRun) {
  WriteText(DownloadDir("Tool") / "setup.run", kInstaller);
  fs::permissions(DownloadDir("Tool") / "setup.run", fs::perms::owner_all, fs::perm_options::add);
  WriteText(DataPath + "Updates/updates.ini", "[Version]\nTool=V1.2.0.0\n[Path]\nTool=" +
                                                  (DownloadDir("Tool") / "setup.run").string() + "\n");
  Installed = {{"Tool", "V1.0.0.0"}};
  Server.Answer(kListPath, MakeList({{kOwnRegName, kOwnAppName, "V1.0.0.4", "", "", "", ""},
                                     {"Tool", "Tool", "V1.2.0.0", Server.Url("/tool.zip"), "", Md5Of(kInstaller), ""}}));
  MakeUpdater(3000);
  ManualCheck();
  const auto Made = Rows();
  ASSERT_EQ(Made.size(), 1u);
  ASSERT_TRUE(Made[0]->FInstallOnly);
  Prompt.Answer({TModalResult::mrOk, TModalResult::mrOk});
  Made[0]->ItemButtonClick();
  ASSERT_EQ(Prompt.Asked.size(), 2u);
  EXPECT_EQ(Prompt.Asked[1].Text, kFolderChangedText);
  EXPECT_TRUE(Started.empty());
  // The row offers the download again, which brings the record.
  EXPECT_EQ(Made[0]->ButtonCaption, kDownloadCaption);
  EXPECT_FALSE(Made[0]->FInstallOnly);
  Server.Set("/tool.zip", Zip({{"setup.run", kInstaller, 0755}}));
  Made[0]->ItemButtonClick();
  WaitForDownload(*Made[0]);
  ASSERT_EQ(Made[0]->ButtonCaption, kInstallCaption);
  Prompt.Answer({TModalResult::mrOk});
  Made[0]->ItemButtonClick();
  EXPECT_EQ(Started.size(), 1u);
}

}  // namespace
}  // namespace updatetest
