// The "Set Device Address" window: its controls, the key filter, upper case, and the address check
// that OK and Cancel go through.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "session/ui/AddressDialog.h"

namespace {

// Answers every question with OK and records it.
class TRecordingPrompt : public IPrompt {
public:
  // Records each prompt's text and type, and answers OK so the dialog carries on.
  TModalResult MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons) override {
    Asked.push_back(Text);
    Types.push_back(Type);
    return TModalResult::mrOk;
  }
  std::vector<std::string> Asked;
  std::vector<TMsgDlgType> Types;
};

}  // namespace

// Each private slot is run by QtTest as a test, with init run before every one.
class AddressDialogTest : public QObject {
  Q_OBJECT

private:
  // The model the window edits: the window reads its current address from it and writes the typed
  // text and the modal result back.
  TAddressDialog Dialog;
  TRecordingPrompt Prompt;

  // Both the widget and the model are emptied first, then the keys are sent one at a time so the
  // key filter sees each of them.
  void Type(TAddressWindow& Window, const QString& Keys) {
    Window.AddressEdit()->clear();
    Dialog.AddressEdit.clear();
    QTest::keyClicks(Window.AddressEdit(), Keys);
  }

private slots:
  // Fresh objects for every slot, so the prompt counts in each test start at zero.
  void init() {
    Dialog = TAddressDialog();
    Prompt = TRecordingPrompt();
  }

  void controls() {
    TAddressWindow Window(Dialog, Prompt);
    QCOMPARE(Window.windowTitle(), QString("Set Device Address"));
    QCOMPARE(Window.objectName(), QString("AddressDialog"));
    QStringList Labels;
    for (QLabel* Label : Window.findChildren<QLabel*>()) Labels << Label->text();
    QVERIFY(Labels.contains("Default address is 0x74"));
    QVERIFY(Labels.contains("Only change if the device address has been changed from the default."));
    QVERIFY(Labels.contains("Hex"));
    QCOMPARE(Window.AddressEdit()->text(), QString("74"));
    QCOMPARE(Window.AddressEdit()->maxLength(), 2);
    QCOMPARE(Window.OKBtn()->text(), QString("OK"));
    QVERIFY(Window.OKBtn()->isDefault());
    QCOMPARE(Window.CancelBtn()->text(), QString("Cancel"));
    // Without a close button, the window can only be left through OK, Cancel or Escape.
    QVERIFY(!(Window.windowFlags() & Qt::WindowCloseButtonHint));
  }

  void keyFilterAndUpperCase() {
    TAddressWindow Window(Dialog, Prompt);
    Window.show();
    // g, x and - are dropped by the filter; 5 and a pass, and a is upper-cased, giving "5A".
    Type(Window, "g5x-a");
    QCOMPARE(Window.AddressEdit()->text(), QString("5A"));
    // The model follows every keystroke, not only OK.
    QCOMPARE(Dialog.AddressEdit, std::string("5A"));
    QTest::keyClick(Window.AddressEdit(), Qt::Key_Backspace);
    QCOMPARE(Window.AddressEdit()->text(), QString("5"));
    // Only f fits within the two-character limit, so 9 is lost.
    QTest::keyClicks(Window.AddressEdit(), "f9");
    QCOMPARE(Window.AddressEdit()->text(), QString("5F"));  // two characters at most
  }

  void okAcceptsTheLowestAndHighestAddress() {
    // 08 and 77 are the ends of the accepted range; neither may raise a prompt.
    for (const char* Address : {"08", "77"}) {
      TAddressWindow Window(Dialog, Prompt);
      Window.show();
      Type(Window, Address);
      QTest::mouseClick(Window.OKBtn(), Qt::LeftButton);
      QVERIFY(!Window.isVisible());
      QCOMPARE(Window.result(), int(QDialog::Accepted));
      QCOMPARE(Dialog.ModalResult(), TModalResult::mrOk);
      QCOMPARE(Dialog.AddressEdit, std::string(Address));
    }
    QVERIFY(Prompt.Asked.empty());
  }

  void invalidAddressesAreRefusedAndRestored() {
    // 07 and 78 lie just outside the range, and the empty text is refused too. Each shows the
    // error and puts back the default 74.
    for (const char* Address : {"07", "78", ""}) {
      TAddressWindow Window(Dialog, Prompt);
      Window.show();
      Type(Window, Address);
      QTest::mouseClick(Window.OKBtn(), Qt::LeftButton);
      QVERIFY(Window.isVisible());
      QCOMPARE(Window.AddressEdit()->text(), QString("74"));
      QCOMPARE(Prompt.Asked.back(), std::string("Invalid address entered!"));
      QCOMPARE(Prompt.Types.back(), TMsgDlgType::mtError);
      // Hidden so the next loop round starts with a fresh window.
      Window.hide();
    }
    QCOMPARE(Prompt.Asked.size(), size_t(3));
  }

  void cancelWithAnInvalidTextIsRefusedUntilItIsValid() {
    TAddressWindow Window(Dialog, Prompt);
    Window.show();
    Type(Window, "7");
    // Cancel checks the text as OK does; "7" is refused and replaced by 74.
    QTest::mouseClick(Window.CancelBtn(), Qt::LeftButton);
    QVERIFY(Window.isVisible());
    QCOMPARE(Prompt.Asked.size(), size_t(1));
    QCOMPARE(Window.AddressEdit()->text(), QString("74"));
    // The restored 74 is valid, so the second Cancel closes the window as rejected.
    QTest::mouseClick(Window.CancelBtn(), Qt::LeftButton);
    QVERIFY(!Window.isVisible());
    QCOMPARE(Window.result(), int(QDialog::Rejected));
    QCOMPARE(Dialog.ModalResult(), TModalResult::mrCancel);
  }

  void escapeIsCancelAndChecksToo() {
    TAddressWindow Window(Dialog, Prompt);
    Window.show();
    Type(Window, "7");
    // Escape goes through the same check as Cancel, so the invalid text keeps the window open.
    QTest::keyClick(Window.AddressEdit(), Qt::Key_Escape);
    QVERIFY(Window.isVisible());
    QCOMPARE(Prompt.Asked.size(), size_t(1));
  }

  void opensWithTheCurrentAddressAndRemembersIt() {
    // Set before the window is built, so that the window opens with it.
    Dialog.AddressEdit = "44";
    TAddressWindow Window(Dialog, Prompt);
    Window.show();
    QCOMPARE(Window.AddressEdit()->text(), QString("44"));
    // The window copies the opening address into Adress when it is built.
    QCOMPARE(Dialog.Adress, std::string("44"));
  }
};

// Supplies main, which creates the application object and runs every slot of the test object.
QTEST_MAIN(AddressDialogTest)
#include "addressdialog_test.moc"
