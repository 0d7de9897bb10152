#include "common/ui/VrlRadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TVrlRadioGroup::TVrlRadioGroup(const QString& Caption, const QStringList& Items, QWidget* Parent)
    : QGroupBox(Caption, Parent), FButtons(new QButtonGroup(this)), FLayout(new QVBoxLayout(this)) {
  FLayout->setSpacing(2);
  for (int i = 0; i < Items.size(); ++i) {
    auto* Button = new QRadioButton(Items[i], this);
    FButtons->addButton(Button, i);
    FLayout->addWidget(Button);
  }
  connect(FButtons, &QButtonGroup::idClicked, this, &TVrlRadioGroup::ItemClicked);
}

// The caption takes the group box's font; the items keep theirs when they have their own.
void TVrlRadioGroup::SetHeaderFont(const QFont& Font) {
  setFont(Font);
  if (FOwnItemsFont) SetItemsFont(FItemsFont);
}

// Every property of the items font counts as set, so that none comes from the caption's font.
void TVrlRadioGroup::SetItemsFont(const QFont& Font) {
  FItemsFont = Font;
  FItemsFont.setResolveMask(QFont::AllPropertiesResolved);
  FOwnItemsFont = true;
  for (QAbstractButton* Button : FButtons->buttons()) Button->setFont(FItemsFont);
}

int TVrlRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

void TVrlRadioGroup::SetItemIndex(int Index) {
  if (QAbstractButton* Button = FButtons->button(Index)) {
    Button->setChecked(true);
    return;
  }
  // No item: the exclusive group lets go of its checked button only while not exclusive.
  FButtons->setExclusive(false);
  for (QAbstractButton* Button : FButtons->buttons()) Button->setChecked(false);
  FButtons->setExclusive(true);
}

int TVrlRadioGroup::Count() const { return static_cast<int>(FButtons->buttons().size()); }

QAbstractButton* TVrlRadioGroup::Item(int Index) const { return FButtons->button(Index); }
