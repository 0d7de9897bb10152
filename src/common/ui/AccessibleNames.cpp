/*
 * Names input controls after nearby labels in several passes over Root's descendants. The layout
 * passes pair labels with the input that follows them as buddies, then each buddy takes its
 * label's spoken text, then unlabelled check boxes and radio buttons take their own text. A name
 * already set is never replaced, because each naming step fills only an empty name.
 */
#include "common/ui/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QWidget>

namespace {

// For example "  &Snap Threshold: " becomes "Snap Threshold"; several trailing colons are all
// removed.
QString Spoken(QString Text) {
  Text.remove('&');
  Text = Text.trimmed();
  while (Text.endsWith(':')) Text = Text.chopped(1).trimmed();
  return Text;
}

QWidget* WidgetAt(const QLayoutItem* Item) { return Item ? Item->widget() : nullptr; }

void Name(QWidget& Input, const QString& Text) {
  if (Input.accessibleName().isEmpty() && !Text.isEmpty()) Input.setAccessibleName(Text);
}

// The first label with text in a row is that row's label, and inputs before it are left alone. If
// the label has no buddy yet, the first input after it becomes the buddy. Every other input after
// it takes the label's text as its name, with " slider" added for sliders.
void PairGridRows(QGridLayout& Grid) {
  for (int Row = 0; Row < Grid.rowCount(); ++Row) {
    QLabel* Label = nullptr;
    for (int Column = 0; Column < Grid.columnCount(); ++Column) {
      QWidget* Widget = WidgetAt(Grid.itemAtPosition(Row, Column));
      if (!Widget) continue;
      if (auto* L = qobject_cast<QLabel*>(Widget); L && !L->text().isEmpty() && !Label) {
        Label = L;
        continue;
      }
      // The buddy is skipped here because the buddy pass below names it.
      if (!Label || !IsInputControl(*Widget) || Widget == Label->buddy()) continue;
      if (!Label->buddy()) {
        Label->setBuddy(Widget);
      } else if (Widget->accessibleName().isEmpty()) {
        const bool Slider = qobject_cast<QAbstractSlider*>(Widget) != nullptr;
        Widget->setAccessibleName(Spoken(Label->text()) + (Slider ? " slider" : ""));
      }
    }
  }
}

// A label waits only for the very next widget of the box, and any other widget cancels the wait. A
// label that already has a buddy, or has no text, never waits.
void PairBoxItems(QBoxLayout& Box) {
  QLabel* Waiting = nullptr;
  for (int i = 0; i < Box.count(); ++i) {
    QWidget* Widget = WidgetAt(Box.itemAt(i));
    if (!Widget) continue;
    if (auto* L = qobject_cast<QLabel*>(Widget)) {
      Waiting = L->buddy() || L->text().isEmpty() ? nullptr : L;
      continue;
    }
    if (Waiting && IsInputControl(*Widget)) Waiting->setBuddy(Widget);
    Waiting = nullptr;
  }
}

}  // namespace

bool IsInputControl(const QWidget& Widget) {
  // The parts of other controls (a spin's edit box, a scroll area's bars) are not controls of their own.
  const QWidget* Parent = Widget.parentWidget();
  if (Parent && (qobject_cast<const QAbstractSpinBox*>(Parent) || qobject_cast<const QComboBox*>(Parent))) return false;
  // Scroll bars are sliders too, so they are excluded before the slider test.
  if (qobject_cast<const QScrollBar*>(&Widget)) return false;
  return qobject_cast<const QLineEdit*>(&Widget) || qobject_cast<const QAbstractSpinBox*>(&Widget) ||
         qobject_cast<const QComboBox*>(&Widget) || qobject_cast<const QAbstractSlider*>(&Widget) ||
         qobject_cast<const QCheckBox*>(&Widget) || qobject_cast<const QRadioButton*>(&Widget);
}

void NameInputsByTheirLabels(QWidget& Root) {
  // The layout passes run first so that the buddy pass below sees the buddies they set.
  for (QGridLayout* Grid : Root.findChildren<QGridLayout*>()) PairGridRows(*Grid);
  for (QBoxLayout* Box : Root.findChildren<QBoxLayout*>()) PairBoxItems(*Box);
  for (QLabel* Label : Root.findChildren<QLabel*>())
    if (QWidget* Buddy = Label->buddy()) Name(*Buddy, Spoken(Label->text()));
  // Of the input controls, only check boxes and radio buttons are QAbstractButtons, so only they
  // are named by their own text here.
  for (QWidget* Widget : Root.findChildren<QWidget*>()) {
    if (!IsInputControl(*Widget) || !Widget->accessibleName().isEmpty()) continue;
    if (auto* Button = qobject_cast<QAbstractButton*>(Widget)) Name(*Button, Spoken(Button->text()));
  }
}
