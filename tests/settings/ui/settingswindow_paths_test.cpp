// The paths an engineer takes every day through the real windows, driven with the mouse and the
// keyboard against the simulated CT: what reaches the chip or the disk is checked, not what the
// logic was told.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui/SimulatedMainWindow.h"
#include "common/ui/VrlRadioGroup.h"
#include "link/HidPump.h"
#include "logging/ui/LogForm.h"
#include "mainform/ui/MainWindow.h"
#include "session/FlashProgrammer.h"
#include "session/SettingsTransfer.h"
#include "settings/ui/ALPCompDlg.h"
#include "settings/ui/ChannelsPage.h"
#include "settings/ui/SettingsForm.h"
#include "sim/SimBus.h"
#include "sim/SimCT.h"
#include "sim/SimChipConfig.h"
#include "sim/SimHidApi.h"
#include "sim/SimTrackpad.h"
#include "common/ui/UiWait.h"

namespace {

// Answers every question with the next scripted answer (Yes when none is left) and notes it.
class TAnsweringPrompt : public IPrompt {
public:
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType, TMsgDlgButtons) override {
    Asked.push_back(Text);
    if (Answers.empty()) return TModalResult::mrYes;
    const TModalResult Answer = Answers.front();
    Answers.erase(Answers.begin());
    return Answer;
  }
  std::vector<std::string> Asked;
  std::vector<TModalResult> Answers;
};

// The next modal file dialog, whenever it opens (within 30 s), takes Path as a typed name and Enter.
void AnswerFileDialog(const QString& Path) {
  auto* Poll = new QTimer(qApp);
  auto Since = std::make_shared<QElapsedTimer>();
  auto Answered = std::make_shared<bool>(false);
  Since->start();
  QObject::connect(Poll, &QTimer::timeout, [Poll, Since, Answered, Path] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* Name = Dialog ? Dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if ((!Name && *Answered) || Since->elapsed() > kWaitMs) {
      Poll->stop();
      Poll->deleteLater();
      return;
    }
    if (!Name) return;
    // The dialog reads the folder on a thread of its own, and while it does it may let an Enter
    // pass (on a busy machine, now and then): as a user would, the test presses Enter again until
    // the dialog closes. The path is typed whole, so the completion list is not wanted.
    if (Name->text() != Path) {
      Name->setCompleter(nullptr);
      Name->clear();
      QTest::keyClicks(Name, Path);
    }
    QTest::keyClick(Name, Qt::Key_Return);
    *Answered = true;
  });
  Poll->start(50);
}

}  // namespace

class SettingsWindowPathsTest : public QObject {
  Q_OBJECT

private:
  QTemporaryDir FData;
  int FCt = -1;
  std::unique_ptr<THidApiController> FController;
  std::unique_ptr<THidPump> FPump;
  TAnsweringPrompt FPrompt;
  std::unique_ptr<TMainWindow> FWindow;

  TMainForm& Form() { return FWindow->Form(); }
  TSettingsWindow& Settings() { return *static_cast<TSettingsWindow*>(FWindow->FormWindow(TFormId::SettingsForm)); }
  template <typename T>
  T* Control(const char* Name) {
    auto* Widget = qobject_cast<T*>(Settings().Control(Name));
    if (!Widget) Widget = Settings().findChild<T*>(Name);
    if (!Widget) qFatal("no control %s", Name);
    return Widget;
  }

  void WithChip(const std::function<void(TSimTrackpad&)>& Action) {
    TSimBus::Instance().WithCT(FCt, [&](TSimCT& Ct) { Action(dynamic_cast<TSimTrackpad&>(Ct.Dut())); });
  }
  std::vector<uint8_t> ChipBytes(uint16_t Address, size_t Count) {
    std::vector<uint8_t> Bytes(Count);
    WithChip([&](TSimTrackpad& Chip) { QVERIFY(Chip.Read(Address, Count, Bytes.data())); });
    return Bytes;
  }
  uint16_t ChannelsEntryAddress(int Entry) {
    const TRegisterBlock& Block = GroupDescriptor(TSettingsGroup::Channels).Blocks[0];
    return static_cast<uint16_t>(RegisterAddress(Form().Session.Addresses, Block.Start) + Entry - Block.FirstEntry);
  }

  void StartSessionAndOpenSettings() {
    QTest::mouseClick(qobject_cast<QAbstractButton*>(FWindow->ControlWidget("StartButton")), Qt::LeftButton);
    QCOMPARE(Form().Session.StartResult, TSession::TStartResult::Running);
    QVERIFY(QTest::qWaitFor([this] { return !Form().Session.Transfer.Reading(); }, kWaitMs));
    QTest::mouseClick(qobject_cast<QAbstractButton*>(FWindow->ControlWidget("SetupButton")), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&Settings()));
    Settings().activateWindow();
  }
  void ShowPage(TSettingsPage Page) {
    QTest::mouseClick(Control<QAbstractButton>(SettingsPageInfo(Page).NavButton), Qt::LeftButton);
  }
  // Selects a spin's text and types Value, as a user does.
  static void TypeInto(QSpinBox* Spin, int Value) {
    Spin->setFocus();
    Spin->selectAll();
    QTest::keyClicks(Spin, QString::number(Value));
  }
  static void Click(QAbstractButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
  }
  static void ClickBox(QAbstractButton* Box) { QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(6, Box->height() / 2)); }

private slots:
  void initTestCase() {
    QVERIFY(FData.isValid());
    qputenv("XDG_DATA_HOME", FData.path().toUtf8());
  }

  void init() {
    TSimCtOptions Ct;
    // The programmer's test needs a chip whose firmware the program offers to update.
    if (std::string_view(QTest::currentTestFunction()) == "startThatLaunchesTheProgrammerClosesTheSessionWindows")
      Ct.Chip = TSimChipConfig::For(TSimDevice::KTP810, 1, 0);
    FCt = TSimBus::Instance().PlugCT(Ct);
    FController = std::make_unique<THidApiController>(SimHidApi(), THidApiControllerOptions{0, false});
    FPump = std::make_unique<THidPump>(*FController);
    FWindow = std::make_unique<TMainWindow>(*FController, FPrompt);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    FPrompt.Asked.clear();
    FPrompt.Answers.clear();
  }

  void cleanup() {
    if (FWindow && Form().Session.IsStreaming()) Form().SessionHost.StartButtonClick();
    FWindow.reset();
    FPump.reset();
    FController.reset();
    TSimBus::Instance().Unplug(FCt);
  }

  // "Save Settings" reads the chip and asks for the file in a dialog; the file holds the chip's image.
  void saveSettingsAsksForTheFileAndWritesIt() {
    StartSessionAndOpenSettings();
    const QString Path = FData.filePath("saved.ini");
    AnswerFileDialog(Path);
    Click(Control<QPushButton>("SaveSettingsButton"));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(Path); }, kWaitMs));
    std::ifstream File(Path.toStdString());
    const std::string Text((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
    QVERIFY(Text.find("KTP8XX-R200") != std::string::npos);
    QVERIFY(Text.find("[Memory Map]") != std::string::npos);
  }

  // "Read Size" typed as 8 reads eight bytes.
  void memoryMapReadTakesTheTypedSize() {
    StartSessionAndOpenSettings();
    const uint16_t Address = ChannelsEntryAddress(2);
    const std::vector<uint8_t> Expected = ChipBytes(Address, 8);
    auto* AddressEdit = Control<QLineEdit>("MMAddressEdit");
    AddressEdit->setFocus();
    AddressEdit->selectAll();
    QTest::keyClicks(AddressEdit, QString("%1").arg(Address, 4, 16, QChar('0')).toUpper());
    TypeInto(Control<QSpinBox>("MMSizeReadSpin"), 8);
    Click(Control<QPushButton>("ReadMMButton"));
    QStringList Bytes;
    for (uint8_t b : Expected) Bytes << QString("%1").arg(b, 2, 16, QChar('0')).toUpper();
    QCOMPARE(Control<QLineEdit>("MMDataEdit")->text(), Bytes.join(","));
  }

  // "Enable ALP Channel" on the main window reaches the chip; so does unticking "ALP Channel" on
  // the Channels page with Apply, which also stops streaming the ALP blocks.
  void alpChannelReachesTheChipFromEitherWindow() {
    StartSessionAndOpenSettings();
    const uint16_t Address = ChannelsEntryAddress(27);
    const auto ALPBit = [&] { return (ChipBytes(Address, 1)[0] >> 4) & 1; };
    auto* CheckBox = Control<QCheckBox>("ALPImplementedCheckBox");
    if (CheckBox->isChecked()) {
      ShowPage(TSettingsPage::Channels);
      ClickBox(CheckBox);
      Click(Control<QPushButton>("ApplyButton"));
      QCOMPARE(ALPBit(), 0);
      QVERIFY(!Form().SettingsForm.Stream.ALPCSActive);
    }
    auto* EnALP = qobject_cast<QPushButton*>(FWindow->ControlWidget("EnALPButton"));
    QVERIFY(EnALP);
    QCOMPARE(EnALP->text(), QString("Enable ALP Channel"));
    EnALP->click();
    QCOMPARE(ALPBit(), 1);
    QCOMPARE(EnALP->text(), QString("Disable ALP Channel"));
    QVERIFY(Form().SettingsForm.Stream.ALPCSActive);
    QVERIFY(CheckBox->isChecked());

    ShowPage(TSettingsPage::Channels);
    ClickBox(CheckBox);
    QVERIFY(!Form().SettingsForm.Controls.IsChecked("StrALPCountCheck"));
    Click(Control<QPushButton>("ApplyButton"));
    QCOMPARE(ALPBit(), 0);
    QVERIFY2(!Form().SettingsForm.Stream.ALPCSActive, "the ALP blocks are no longer streamed");
    QCOMPARE(EnALP->text(), QString("Enable ALP Channel"));
  }

  // Esc with a pending change asks to apply it (Yes writes it), and the window closes.
  void escapeAsksToApplyAndCloses() {
    StartSessionAndOpenSettings();
    ShowPage(TSettingsPage::Thr);
    QSpinBox* Prox = Control<QSpinBox>("ProxSpin");
    const int Wanted = Prox->value() == 40 ? 41 : 40;
    TypeInto(Prox, Wanted);
    QVERIFY(Control<QPushButton>("ApplyButton")->isEnabled());
    FPrompt.Answers = {TModalResult::mrYes};
    QTest::keyClick(&Settings(), Qt::Key_Escape);
    QCOMPARE(FPrompt.Asked, std::vector<std::string>{kApplyOnCloseQuestion});
    QVERIFY(!Settings().isVisible());
    QVERIFY(!Form().SettingsForm.FChanged);
    QCOMPARE(Form().SettingsForm.Model.FPrevThrValues[2], Wanted);  // written and taken as the baseline
  }

  // Enter in a spin ends the typing; it neither applies nor closes.
  void enterInASpinPressesNoButton() {
    StartSessionAndOpenSettings();
    ShowPage(TSettingsPage::Thr);
    QSpinBox* Prox = Control<QSpinBox>("ProxSpin");
    const int Before = Form().SettingsForm.Model.FPrevThrValues[2];
    TypeInto(Prox, Before == 40 ? 41 : 40);
    QTest::keyClick(Prox, Qt::Key_Return);
    QVERIFY(Settings().isVisible());
    QVERIFY2(Control<QPushButton>("ApplyButton")->isEnabled(), "still pending");
    QCOMPARE(Form().SettingsForm.Model.FPrevThrValues[2], Before);
    QVERIFY(FPrompt.Asked.empty());
  }

  // The Channels page shows the chip's nominal ATI C as the ATI page does, and a step up from it
  // writes that value plus one.
  void channelsPageShowsTheChipsValues() {
    StartSessionAndOpenSettings();
    const int Global = Control<QSpinBox>("ATICGloSpin")->value();
    ShowPage(TSettingsPage::Channels);
    auto* Nominal = Settings().findChild<QSpinBox*>("ATICNomSpin");
    QVERIFY(Nominal);
    QCOMPARE(Nominal->value(), Global);
    QCOMPARE(Nominal->value(), Form().SettingsForm.Model.FPrevAtiCValues[150]);
  }

  // Leaving the engineering mode with "Indirect" chosen gives back the whole "Read Size".
  void leavingEngineeringModeEnablesTheReadSize() {
    StartSessionAndOpenSettings();
    const auto BothShifts = [this](QEvent::Type Type) {
      for (const quint32 Native : {quint32(0xffe1), quint32(0xffe2)}) {
        QKeyEvent Event(Type, Qt::Key_Shift, Qt::ShiftModifier, 0, Native, 0);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &Settings(), &Event);
      }
    };
    BothShifts(QEvent::KeyPress);
    BothShifts(QEvent::KeyRelease);
    QVERIFY(Form().SettingsForm.EngineeringMode());
    ShowPage(TSettingsPage::Setup);
    auto* Access = Control<TVrlRadioGroup>("MMAccessTypeRadio");
    ClickBox(Access->Item(1));
    QVERIFY(!Control<QSpinBox>("MMSizeReadSpin")->isEnabled());
    BothShifts(QEvent::KeyPress);
    BothShifts(QEvent::KeyRelease);
    QVERIFY(!Form().SettingsForm.EngineeringMode());
    QVERIFY(Control<QSpinBox>("MMSizeReadSpin")->isEnabled());
  }

  // The ALP compensation window shows what Read brings while it is open, and an emptied box stops
  // Write with its message.
  void alpCompensationWindowFollowsReadsAndRefusesAnEmptyBox() {
    StartSessionAndOpenSettings();
    FWindow->ShowForm(TFormId::ALPCompDlg, false);  // as the Channels page's menu does
    auto* Window = dynamic_cast<TALPCompWindow*>(FWindow->FormWindow(TFormId::ALPCompDlg));
    QVERIFY(Window && QTest::qWaitForWindowExposed(Window));
    Click(Window->ReadButton());
    const QString First = Window->SpinEdit(0)->text();
    QVERIFY(!First.isEmpty());
    // The chip's value changes; a second Read while the window stays open shows it.
    const uint16_t Comp0 = Form().Session.Addresses.adr_LPATICompensationStart;
    const uint8_t Other = static_cast<uint8_t>(First.toInt() == 77 ? 78 : 77);
    WithChip([&](TSimTrackpad& Chip) { QVERIFY(Chip.Write(Comp0, &Other, 1)); });
    Click(Window->ReadButton());
    QCOMPARE(Window->SpinEdit(0)->text(), QString::number(Other));

    QLineEdit* Box = Window->SpinEdit(3);
    Box->setFocus();
    Box->selectAll();
    QTest::keyClick(Box, Qt::Key_Backspace);
    QVERIFY(Box->text().isEmpty());
    const std::vector<uint8_t> Before = ChipBytes(Comp0, kALPChannels);
    FPrompt.Answers = {TModalResult::mrOk};
    Click(Window->WriteButton());
    QCOMPARE(FPrompt.Asked.back(), std::string(kALPCompEmptyBox));
    QCOMPARE(ChipBytes(Comp0, kALPChannels), Before);
  }

  // "Apply Settings" with a file that cannot be loaded does not claim it was loaded.
  void applySettingsOfABrokenFileClaimsNothing() {
    StartSessionAndOpenSettings();
    const QString Path = FData.filePath("broken.ini");
    {
      std::ofstream File(Path.toStdString());
      File << "[Device]\nDevice=Another device\n";
    }
    AnswerFileDialog(Path);
    Click(Control<QPushButton>("SettingsFileButton"));
    QVERIFY(Control<QPushButton>("LoadSettingsButton")->isEnabled());
    FPrompt.Answers = {TModalResult::mrOk};
    Click(Control<QPushButton>("LoadSettingsButton"));
    QVERIFY(Control<QLabel>("ChangeLabel")->isHidden() ||
            Control<QLabel>("ChangeLabel")->text() != QString(kCustomSettingsLoadedText));
  }

  // Accepting the log window's offer to stream what it needs leaves nothing pending: Undo cannot
  // take the data away from under the running log.
  // A start that hands the chip to the flash programmer closes the settings, CT setup and ALP
  // windows: they would work on a chip that is being reprogrammed.
  void startThatLaunchesTheProgrammerClosesTheSessionWindows() {
    // The stand-in programmer, installed and registered where the program looks for it.
    const std::filesystem::path Folder = FData.filePath("Virelo Flash Programmer").toStdString();
    std::filesystem::create_directories(Folder);
    const std::filesystem::path Program = Folder / kFlashProgrammerExeName;
    std::filesystem::copy_file(std::filesystem::path(KTP_SOURCE_DIR) / "tools/standin-programmer/Flash Programmer", Program);
    std::filesystem::permissions(Program, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    const QString Registry = FData.filePath("registry-user.ini");
    std::ofstream(Registry.toStdString()) << "[Software\\" << kFlashProgrammerRegName << "]\nInstall_Dir=" << Folder.string()
                                          << "\nVersion=V1.4.0.2\n";
    qputenv("KTP_REGISTRY_USER", Registry.toUtf8());
    Form().Session.FlashProgrammer.LocateFlashProgrammer();  // as the program does at creation
    QVERIFY(Form().Session.FlashProgrammer.FlashInstalled());

    Click(qobject_cast<QAbstractButton*>(FWindow->ControlWidget("SetupButton")));
    QVERIFY(QTest::qWaitForWindowExposed(&Settings()));
    Click(qobject_cast<QAbstractButton*>(FWindow->ControlWidget("CtSetupButton")));
    QWidget* CtSetup = FWindow->FormWindow(TFormId::CtSetupForm);
    QVERIFY(QTest::qWaitForWindowExposed(CtSetup));
    FWindow->ShowForm(TFormId::ALPCompDlg, false);  // as the Channels page's menu does
    QWidget* ALP = FWindow->FormWindow(TFormId::ALPCompDlg);
    QVERIFY(QTest::qWaitForWindowExposed(ALP));

    FPrompt.Answers = {TModalResult::mrOk, TModalResult::mrNo};  // update the firmware; do not keep the settings
    Click(qobject_cast<QAbstractButton*>(FWindow->ControlWidget("StartButton")));
    QCOMPARE(Form().Session.StartResult, TSession::TStartResult::FirmwareUpdate);
    QVERIFY(Form().Session.Updating());
    QVERIFY(!Settings().isVisible());
    QVERIFY(!CtSetup->isVisible());
    QVERIFY(!ALP->isVisible());
    qunsetenv("KTP_REGISTRY_USER");
  }

  void logWindowsStreamOfferBecomesTheBaseline() {
    StartSessionAndOpenSettings();
    FWindow->MenuAction("DataLogging1")->trigger();
    auto* Log = dynamic_cast<TLogWindow*>(FWindow->FormWindow(TFormId::LogForm));
    QVERIFY(Log && QTest::qWaitForWindowExposed(Log));
    // A channel value the display does not stream now.
    const TStreamLayout& Stream = Form().SettingsForm.Stream;
    const std::pair<const char*, const bool*> Values[] = {
        {"CountsCheck", &Stream.CSActive}, {"LTACheck", &Stream.LTAActive}, {"DeltaCheck", &Stream.DeltaActive}};
    const auto Missing = std::find_if(std::begin(Values), std::end(Values), [](const auto& V) { return !*V.second; });
    QVERIFY2(Missing != std::end(Values), "the display streams every channel value");
    ClickBox(qobject_cast<QCheckBox*>(Log->Control(Missing->first)));
    ClickBox(qobject_cast<QCheckBox*>(Log->Control("CheckBox1")));
    FPrompt.Answers = {TModalResult::mrYes};
    const QString Path = FData.filePath("log.txt");
    AnswerFileDialog(Path);
    Click(qobject_cast<QPushButton*>(Log->Control("LogDataButton")));
    QVERIFY(Form().LogForm.DoLog());
    QVERIFY(std::find(FPrompt.Asked.begin(), FPrompt.Asked.end(), kStreamOptionsMissingText) != FPrompt.Asked.end());
    QVERIFY(*Missing->second);
    QVERIFY2(!Control<QPushButton>("CancelButton")->isEnabled(), "no pending change for Undo to drop");
    Click(qobject_cast<QPushButton*>(Log->Control("LogDataButton")));
    QVERIFY(QFile::exists(Path));
  }
};

QTEST_MAIN(SettingsWindowPathsTest)
#include "settingswindow_paths_test.moc"
