// Every input control of every window is announced by its label, never by its group's caption;
// the view, the plot and the navigation buttons have names too.

#include <QAbstractButton>
#include <QGroupBox>
#include <QRegularExpression>
#include <QTest>

#include <string>

#include "common/ui/AccessibleNames.h"
#include "common/ui/SimulatedMainWindow.h"
#include "mainform/ui/MainWindow.h"
#include "settings/SettingsUnit.h"
#include "settings/ui/SettingsForm.h"

namespace {

// The titles of the group boxes around Widget.
QStringList GroupTitles(const QWidget& Widget) {
  // Walks up every ancestor and collects the title of each group box, nearest first. A widget in
  // no group box gives an empty list.
  QStringList Titles;
  for (const QWidget* Parent = Widget.parentWidget(); Parent; Parent = Parent->parentWidget())
    if (auto* Box = qobject_cast<const QGroupBox*>(Parent)) Titles << Box->title();
  return Titles;
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

private:
  TSimulatedMainWindow FSim;

private slots:
  // Each test opens a fresh simulated main window and closes it afterwards.
  void init() { FSim.Open(); }
  void cleanup() { FSim.Close(); }

  // Only input controls whose top-level window is the form itself are counted, so controls of
  // nested windows are skipped. A control fails if its name has no ASCII letter. It also fails if
  // it is not a button, or is a button with empty text, and its name equals the title of any
  // enclosing group.
  void everyInputOfEveryWindowIsNamedByItsLabel() {
    int Checked = 0;
    QStringList Unnamed;
    for (int Id = 0; Id < kFormCount; ++Id) {
      QWidget* Window = FSim.Window->FormWindow(static_cast<TFormId>(Id));
      if (!Window) continue;
      for (QWidget* Widget : Window->findChildren<QWidget*>()) {
        if (!IsInputControl(*Widget) || Widget->window() != Window) continue;
        ++Checked;
        const QString Name = Widget->accessibleName();
        const QString Where = Window->objectName() + "/" + Widget->objectName() + "(" + Widget->metaObject()->className() + ")";
        auto* Button = qobject_cast<QAbstractButton*>(Widget);
        if (!Name.contains(QRegularExpression("[A-Za-z]")))
          Unnamed << Where + " named \"" + Name + "\"";
        else if ((!Button || Button->text().isEmpty()) && GroupTitles(*Widget).contains(Name))
          Unnamed << Where + " named after its group";
      }
    }
    QVERIFY2(Unnamed.isEmpty(), qPrintable(Unnamed.join(", ")));
    // Requiring more than 100 checked controls keeps the test from passing when windows or
    // controls are not found.
    QVERIFY(Checked > 100);
  }

  void theMemoryMapFieldsAreTheirLabels() {
    auto* Settings = static_cast<TSettingsWindow*>(FSim.Window->FormWindow(TFormId::SettingsForm));
    QCOMPARE(Settings->Control("MMAddressEdit")->accessibleName(), QString("Address"));
    QCOMPARE(Settings->Control("MMSizeReadSpin")->accessibleName(), QString("Read Size"));
    QCOMPARE(Settings->Control("MMDataEdit")->accessibleName(), QString("Data"));
    QCOMPARE(Settings->Control("ProxSpin")->accessibleName(), QString("Prox Threshold Trackpad"));
    QCOMPARE(Settings->Control("SetupNavButton")->accessibleName(), QString("Setup"));
    QCOMPARE(Settings->Control("ThresholdsNavButton")->accessibleName(), QString("Thresholds & Debounce"));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
