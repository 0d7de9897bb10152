// The radio group with a caption font and an items font of its own.

#include "common/ui/VrlRadioGroup.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>

class VrlRadioGroupTest : public QObject {
  Q_OBJECT

private slots:
  // An items font set first must survive a later header font change: the items stay at size 11 and
  // not bold while the header becomes bold at 13.
  void itemsKeepTheirFontWhenTheHeaderFontChanges() {
    TVrlRadioGroup Group("Mode Selection", {"Active", "Idle"});
    QFont Items("Tahoma");
    Items.setPixelSize(11);
    Group.SetItemsFont(Items);
    QFont Header("Tahoma");
    Header.setBold(true);
    Header.setPixelSize(13);
    Group.SetHeaderFont(Header);
    QCOMPARE(Group.HeaderFont().pixelSize(), 13);
    QVERIFY(Group.HeaderFont().bold());
    for (int i = 0; i < Group.Count(); ++i) {
      QCOMPARE(Group.Item(i)->font().pixelSize(), 11);
      QVERIFY(!Group.Item(i)->font().bold());
    }
  }

  // Items with no font of their own follow the header font, here its pixel size of 17.
  void itemsInheritTheHeaderFontUntilTheyHaveTheirOwn() {
    TVrlRadioGroup Group("Caption", {"A", "B"});
    QFont Header = Group.font();
    Header.setPixelSize(17);
    Group.SetHeaderFont(Header);
    QCOMPARE(Group.Item(1)->font().pixelSize(), 17);
  }

  // ItemClicked fires only on a user click and carries the item's index. SetItemIndex changes the
  // selection without the signal. -1 means no item and is also the starting state.
  void clickReportsTheItemAndSettingDoesNot() {
    TVrlRadioGroup Group("Caption", {"A", "B", "C"});
    QSignalSpy Clicked(&Group, &TVrlRadioGroup::ItemClicked);
    QCOMPARE(Group.ItemIndex(), -1);
    Group.SetItemIndex(2);
    QCOMPARE(Group.ItemIndex(), 2);
    QCOMPARE(Clicked.count(), 0);
    Group.Item(1)->click();
    QCOMPARE(Group.ItemIndex(), 1);
    QCOMPARE(Clicked.count(), 1);
    QCOMPARE(Clicked.first().first().toInt(), 1);
    Group.SetItemIndex(-1);
    QCOMPARE(Group.ItemIndex(), -1);
  }
};

QTEST_MAIN(VrlRadioGroupTest)
#include "vrlradiogroup_test.moc"
