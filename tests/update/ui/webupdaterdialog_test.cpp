// The "Virelo Web Updates" window over the updater's rows: what each row shows, redrawing on the
// updater's changes, "Download All", the two check boxes, the "..." menu, hiding and closing.

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "update/WebUpdaterUnit.h"
#include "update/ui/WebUpdaterDialog.h"

namespace {

// Records each message box's text and type in Asked and answers every question with Cancel, so no
// confirmation ever goes ahead.
class TRecordingPrompt : public IPrompt {
public:
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons) override {
    Asked.emplace_back(Text, Type);
    return TModalResult::mrCancel;
  }
  std::vector<std::pair<std::string, TMsgDlgType>> Asked;
};

// Host that only keeps the options and the "Updates Available" flag; every other call does
// nothing.
class THost : public IWebUpdaterHost {
public:
  void ShowDialog() override {}
  bool DialogShowing() const override { return false; }
  void SetUpdatesAvailableVisible(bool Visible) override { UpdatesAvailable = Visible; }
  void AddMessage(const std::string&, bool) override {}
  void CloseMainWindow() override {}
  TUpdateOptions Options() const override { return FOptions; }
  void SetOptions(const TUpdateOptions& Options) override { FOptions = Options; }
  // Starts as {false, true}: the tests read the first field as DontShow and the second as
  // OnlyMainProgram, so the window opens with only the only-main box ticked.
  TUpdateOptions FOptions{false, true};
  bool UpdatesAvailable = false;
};

// Reads a row panel's background from its palette, which is where the tests expect the row colours
// to land.
QColor PanelColour(QWidget* Panel) { return Panel->palette().color(QPalette::Window); }

}  // namespace

// QtTest runs init before and cleanup after each private slot on this one object, so members keep
// their values between tests unless cleanup resets them.
class WebUpdaterDialogTest : public QObject {
  Q_OBJECT

  // Two records: the own program offered for download, another program downloaded earlier.
  void MakeRows() {
    FUpdater->UpdateRecord.resize(2);
    FUpdater->UpdateRecord[0].RegName = kOwnRegName;
    // "#10" becomes a line break when shown: descriptionShowsTheRecordsText expects "Faster
    // start\nFewer bugs".
    FUpdater->UpdateRecord[0].Exstra1 = "Faster start#10Fewer bugs";
    FUpdater->UpdateRecord[1].RegName = "Virelo_Flash_Programmer";
    // Record 1 alone gets the installer's path; openFileLocationForInstallRowsOnly expects the
    // folder entry enabled for this row only.
    FUpdater->UpdateRecord[1].LocalLink = FInstaller;
    FUpdater->UpdateItems.clear();
    // The closing number places the row: 41 and 79 reappear as the panels' tops in
    // rowsShowWhatTheLogicGives.
    FUpdater->UpdateItems.push_back(std::make_unique<TUpdateItemClass>(
        *FUpdater, kOwnAppName, kOwnRegName, "V1.0.0.5", "http://127.0.0.1:1/own.zip", false, true, 0, 41));
    FUpdater->UpdateItems.push_back(std::make_unique<TUpdateItemClass>(
        *FUpdater, "Virelo Flash Programmer", "Virelo_Flash_Programmer", "V2.1.0.0", FInstaller, true, false, 1, 79));
    FUpdater->UpdateDownloadAll();
    // The window redraws on Changed, so this call comes after every edit of the records and items
    // above.
    FUpdater->Changed();
  }

private slots:
  void init() {
    QVERIFY(FDir.isValid());
    // Written anew before each test because FDir is shared by all of them; the install row's menu
    // entry depends on this file being there.
    FInstaller = FDir.filePath("Updates/Virelo_Flash_Programmer/setup.exe").toStdString();
    std::filesystem::create_directories(std::filesystem::path(FInstaller).parent_path());
    std::ofstream(FInstaller) << "installer";
    TUpdaterClass::TConfig Config;
    Config.ServerAddress = "http://127.0.0.1:1";
    Config.Environment.LocalDataPath = FDir.path().toStdString() + "/";
    // FPrompt and FHost are declared before FUpdater, so they outlive the updater built on them.
    FUpdater = std::make_unique<TUpdaterClass>(Config, FPrompt, FHost);
    FWindow = std::make_unique<TWebUpdaterWindow>();
    FWindow->SetUpdater(FUpdater.get());
  }

  void cleanup() {
    // The check-box test changes the host's options, so they go back to the default before the
    // next test's window reads them.
    FHost.FOptions = TUpdateOptions{false, true};
    // The window was given the updater as a raw pointer, so it is destroyed first.
    FWindow.reset();
    FUpdater.reset();
    FPrompt.Asked.clear();
  }

  void windowHasItsCaptionSizeAndControls() {
    QCOMPARE(FWindow->windowTitle(), QString("Virelo Web Updates"));
    QCOMPARE(FWindow->size(), QSize(660, 377));
    QCOMPARE(FWindow->OnlyMainCheck()->text(), QString("Only show if an update is available for the KTP8XX-R200."));
    QCOMPARE(FWindow->DontShowCheck()->text(), QString("Don't show updates on startup"));
    QCOMPARE(FWindow->DownloadAllButton()->text(), QString("Download All"));
    QCOMPARE(FWindow->HideButton()->text(), QString("Hide in background"));
    auto* Heading = FWindow->findChild<QLabel*>("Label1");
    QVERIFY(Heading);
    QCOMPARE(Heading->text(), QString("Available Updates"));
    // No check has run, so there are no rows and Download All starts disabled.
    QCOMPARE(FWindow->RowCount(), 0);
    QVERIFY(!FWindow->DownloadAllButton()->isEnabled());
  }

  // A name from the server is shown as the text it is: markup in it is not rendered.
  void serverTextsAreShownAsPlainText() {
    FUpdater->UpdateRecord.resize(1);
    FUpdater->UpdateItems.clear();
    FUpdater->UpdateItems.push_back(std::make_unique<TUpdateItemClass>(
        *FUpdater, "<img src=\"http://x/y.png\"><b>Tool</b>", "Tool", "V2<br>", "http://127.0.0.1:1/t.zip", false,
        false, 0, 41));
    FUpdater->Changed();
    const auto Row = FWindow->Row(0);
    // Plain text keeps the tags as characters, so the whole string, markup included, is compared
    // below.
    QCOMPARE(Row.Label->textFormat(), Qt::PlainText);
    QCOMPARE(Row.Label->text(), QString("<img src=\"http://x/y.png\"><b>Tool</b> V2<br>"));
  }

  // Each row as the logic gives it: label, button, progress and colour, placed where it says.
  void rowsShowWhatTheLogicGives() {
    MakeRows();
    QCOMPARE(FWindow->RowCount(), 2);
    const auto Own = FWindow->Row(0);
    QCOMPARE(Own.Label->text(), QString("Virelo KTP8XX-R200 V1.0.0.5"));
    QCOMPARE(Own.Button->text(), QString("Download"));
    QCOMPARE(Own.Progress->value(), 0);
    QCOMPARE(PanelColour(Own.Panel), QColor(255, 255, 255));
    QCOMPARE(Own.Panel->geometry(), QRect(3, 41, 637, 35));
    const auto Other = FWindow->Row(1);
    QCOMPARE(Other.Label->text(), QString("Virelo Flash Programmer V2.1.0.0"));
    QCOMPARE(Other.Button->text(), QString("Install"));
    QCOMPARE(Other.Progress->value(), 100);
    // Green marks the row whose installer is already downloaded, against white for the row still
    // to be downloaded.
    QCOMPARE(PanelColour(Other.Panel), QColor(196, 255, 196));
    QCOMPARE(Other.Panel->geometry().top(), 79);
    QVERIFY(FWindow->DownloadAllButton()->isEnabled());
  }

  // A change of the logic's state reaches the same row's widgets.
  void redrawnOnTheLogicsChange() {
    MakeRows();
    QPushButton* Button = FWindow->Row(0).Button;
    TUpdateItemClass& Own = *FUpdater->UpdateItems[0];
    Own.Progress = 42;
    Own.ProgressError = true;
    Own.PanelColor = kRowFailed;
    FUpdater->Changed();
    // The same button pointer shows the row is updated in place rather than rebuilt.
    QCOMPARE(FWindow->Row(0).Button, Button);
    QCOMPARE(FWindow->Row(0).Progress->value(), 42);
    QCOMPARE(PanelColour(FWindow->Row(0).Panel), QColor(255, 125, 125));
    // The error reaches the progress bar as an "error" property, not through its value.
    QVERIFY(FWindow->Row(0).Progress->property("error").toBool());

    // No Changed call follows: DisableItem reaches the window on its own.
    FUpdater->UpdateItems[1]->DisableItem();
    const auto Done = FWindow->Row(1);
    QCOMPARE(Done.Button->text(), QString("Completed"));
    QVERIFY(!Done.Button->isEnabled());
    QVERIFY(!Done.OptionsButton->isEnabled());
    QVERIFY(!Done.Progress->isEnabled());
    QCOMPARE(PanelColour(Done.Panel), QColor(226, 226, 226));
    QCOMPARE(Done.Label->palette().color(QPalette::WindowText), QColor(192, 192, 192));
    QCOMPARE(PanelColour(Done.Shapes[0]), QColor(192, 192, 192));
  }

  void rowsGoWhenTheUpdaterRemovesThem() {
    MakeRows();
    FUpdater->RemoveItems();
    QCOMPARE(FWindow->RowCount(), 0);
    QVERIFY(!FWindow->DownloadAllButton()->isEnabled());
  }

  // The install button asks first; a declined question changes nothing.
  void rowButtonReachesTheRow() {
    MakeRows();
    // Clicking Install asks the prompt, which answers Cancel, so the caption stays "Install".
    QTest::mouseClick(FWindow->Row(1).Button, Qt::LeftButton);
    QCOMPARE(FPrompt.Asked.size(), size_t(1));
    QVERIFY(FPrompt.Asked[0].first.find("Please make sure the Virelo Flash Programmer is not running") == 0);
    QCOMPARE(FWindow->Row(1).Button->text(), QString("Install"));
  }

  // At most one of the two boxes is ticked; both go to the host's options.
  void checkBoxesExcludeEachOther_data() {
    QTest::addColumn<bool>("ClickDontShow");
    QTest::addColumn<bool>("DontShow");
    QTest::addColumn<bool>("OnlyMain");
    // From the start state, with only-main ticked, clicking "don't show" ticks it and unticks
    // only-main; clicking only-main simply unticks it.
    QTest::newRow("don't show unticks only-main") << true << true << false;
    QTest::newRow("only-main unticked") << false << false << false;
  }
  void checkBoxesExcludeEachOther() {
    QFETCH(bool, ClickDontShow);
    QFETCH(bool, DontShow);
    QFETCH(bool, OnlyMain);
    QVERIFY(FWindow->OnlyMainCheck()->isChecked());
    QTest::mouseClick(ClickDontShow ? FWindow->DontShowCheck() : FWindow->OnlyMainCheck(), Qt::LeftButton);
    QCOMPARE(FHost.FOptions.DontShow, DontShow);
    QCOMPARE(FHost.FOptions.OnlyMainProgram, OnlyMain);
    QCOMPARE(FWindow->DontShowCheck()->isChecked(), DontShow);
    QCOMPARE(FWindow->OnlyMainCheck()->isChecked(), OnlyMain);
  }

  void descriptionShowsTheRecordsText() {
    MakeRows();
    // Opens row 0's "..." menu; its first action is the description, which appears through the
    // prompt as an information message.
    FWindow->ItemOptionsClick(0, false);
    FWindow->OptionsMenu()->actions().at(0)->trigger();
    QCOMPARE(FPrompt.Asked.size(), size_t(1));
    QCOMPARE(FPrompt.Asked[0].first, std::string("Faster start\nFewer bugs"));
    QCOMPARE(FPrompt.Asked[0].second, TMsgDlgType::mtInformation);
    FWindow->ItemOptionsClick(1, false);
    FWindow->OptionsMenu()->actions().at(0)->trigger();
    // Record 1 has no Exstra1, so the fixed fallback text is shown.
    QCOMPARE(FPrompt.Asked.back().first, std::string("No description available"));
  }

  // "Open File Location" only for a row whose installer is there; it opens the installer's folder.
  void openFileLocationForInstallRowsOnly() {
    MakeRows();
    std::vector<std::string> Opened;
    // OpenFolder is replaced so the test records the folder instead of launching anything;
    // returning true reports success.
    FWindow->OpenFolder = [&](const std::string& Folder) {
      Opened.push_back(Folder);
      return true;
    };
    QAction* ShowInFolder = FWindow->OptionsMenu()->actions().at(1);
    QCOMPARE(ShowInFolder->text(), QString("Open File Location"));
    FWindow->ItemOptionsClick(0, false);
    // Row 0 has only a download link and no installer on disk, so the entry is disabled.
    QVERIFY(!ShowInFolder->isEnabled());
    FWindow->ItemOptionsClick(1, false);
    QVERIFY(ShowInFolder->isEnabled());
    ShowInFolder->trigger();
    QCOMPARE(Opened, std::vector<std::string>{std::filesystem::path(FInstaller).parent_path().string()});
  }

  // Closing (not hiding) clears the rows' error marks when nothing downloads.
  void closingClearsErrorMarks() {
    MakeRows();
    FUpdater->UpdateItems[0]->ItemError = true;
    FWindow->show();
    FWindow->close();
    QVERIFY(!FUpdater->UpdateItems[0]->ItemError);
  }

  void hideInBackgroundMinimises() {
    FWindow->show();
    // The click is made only once the window is mapped on screen, so minimising acts on a real
    // window.
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    QTest::mouseClick(FWindow->HideButton(), Qt::LeftButton);
    QVERIFY(FWindow->windowState() & Qt::WindowMinimized);
  }

  void detachedWindowShowsNoRows() {
    MakeRows();
    // Detaching clears the rows and disables the check boxes.
    FWindow->SetUpdater(nullptr);
    QCOMPARE(FWindow->RowCount(), 0);
    QVERIFY(!FWindow->OnlyMainCheck()->isEnabled());
    FUpdater->Changed();  // no longer followed
    QCOMPARE(FWindow->RowCount(), 0);
  }

private:
  // Created once with the test object, so every test shares this folder and its Updates subfolder.
  QTemporaryDir FDir;
  std::string FInstaller;
  TRecordingPrompt FPrompt;
  THost FHost;
  // Members are destroyed in reverse order, so the window goes before the updater, and the updater
  // before the host and prompt it was built on.
  std::unique_ptr<TUpdaterClass> FUpdater;
  std::unique_ptr<TWebUpdaterWindow> FWindow;
};

// Creates the application object and runs every private slot of this class.
QTEST_MAIN(WebUpdaterDialogTest)
#include "webupdaterdialog_test.moc"
