// The launcher-entry properties of each task-bar state.

#include <QTest>

#include "update/ui/LauncherTaskBar.h"

// Qt test object; QTEST_MAIN below runs each of its private slots as a test, and the included moc
// file supplies what Q_OBJECT declares.
class LauncherTaskBarTest : public QObject {
  Q_OBJECT

private slots:
  void PropertiesFollowTheState() {
    // Each case expects progress as the value over 100, so 38 gives 0.38 and 250 is held at 1.0;
    // in this table NoProgress alone hides the bar and Error alone is urgent.
    const struct {
      TTaskBarState State;
      int Value;
      bool Visible;
      double Progress;
      bool Urgent;
    } Cases[] = {{TTaskBarState::NoProgress, 0, false, 0.0, false},
                 {TTaskBarState::Normal, 38, true, 0.38, false},
                 {TTaskBarState::Indeterminate, 0, true, 0.0, false},
                 {TTaskBarState::Paused, 100, true, 1.0, false},
                 {TTaskBarState::Error, 100, true, 1.0, true},
                 {TTaskBarState::Normal, 250, true, 1.0, false}};
    for (const auto& C : Cases) {
      const QVariantMap P = TLauncherTaskBar::Properties(C.State, C.Value);
      QCOMPARE(P.value("progress-visible").toBool(), C.Visible);
      QCOMPARE(P.value("progress").toDouble(), C.Progress);
      QCOMPARE(P.value("urgent").toBool(), C.Urgent);
    }
    QCOMPARE(TLauncherTaskBar::ApplicationUri(), QString("application://ktp8xx-r200.desktop"));
  }
};

QTEST_MAIN(LauncherTaskBarTest)
#include "launcher_taskbar_test.moc"
