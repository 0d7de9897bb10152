#pragma once
// A radio group with two fonts of its own: HeaderFont for the group's caption and ItemsFont for
// every item button (which then no longer takes its parent's font). The item clicked is the
// group's ItemIndex; -1 when none is checked.

#include <QFont>
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QVBoxLayout;

class TVrlRadioGroup : public QGroupBox {
  Q_OBJECT

public:
  TVrlRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent = nullptr);

  QFont HeaderFont() const { return font(); }
  void SetHeaderFont(const QFont& Font);
  QFont ItemsFont() const { return FItemsFont; }
  void SetItemsFont(const QFont& Font);

  int ItemIndex() const;
  // Checks item Index (none for -1) without telling ItemClicked.
  void SetItemIndex(int Index);
  int Count() const;
  class QAbstractButton* Item(int Index) const;
  QButtonGroup* Buttons() const { return FButtons; }

signals:
  // The user clicked item Index.
  void ItemClicked(int Index);

private:
  QButtonGroup* FButtons;
  QVBoxLayout* FLayout;
  QFont FItemsFont;
  bool FOwnItemsFont = false;
};
