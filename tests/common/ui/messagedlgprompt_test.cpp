// The message box of the program's questions shows its text as plain text: a text that carries
// what a server or a file said is never rendered as markup.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "common/ui/MessageDlgPrompt.h"

class MessageDlgPromptTest : public QObject {
  Q_OBJECT

private slots:
  void textIsShownAsPlainText() {
    TMessageDlgPrompt Prompt(nullptr);
    const std::string Text = "<a href=\"http://x\">Update</a> <b>now</b>?";
    QString Shown;
    Qt::TextFormat Format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
      auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(Box);
      Shown = Box->text();
      Format = Box->textFormat();
      Box->button(QMessageBox::Yes)->click();
    });
    QCOMPARE(Prompt.MessageDlg(Text, TMsgDlgType::mtConfirmation, TMsgDlgButtons::mbYesNo), TModalResult::mrYes);
    QCOMPARE(Format, Qt::PlainText);
    QCOMPARE(Shown, QString::fromStdString(Text));
  }
};

QTEST_MAIN(MessageDlgPromptTest)
#include "messagedlgprompt_test.moc"
