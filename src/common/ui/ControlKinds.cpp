/*
 * Classifies a widget by trying casts in turn: number controls first, then check boxes and radio
 * buttons, then line edits. Among spin boxes, only QSpinBox and its subclasses count.
 */
#include "common/ui/ControlKinds.h"

#include <QAbstractSlider>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "common/ui/VrlRadioGroup.h"

std::optional<TValueKind> ValueKindOf(const QWidget& Widget) {
  if (qobject_cast<const QSpinBox*>(&Widget) || qobject_cast<const QAbstractSlider*>(&Widget) ||
      qobject_cast<const QComboBox*>(&Widget) || qobject_cast<const TVrlRadioGroup*>(&Widget))
    return TValueKind::Number;
  if (qobject_cast<const QCheckBox*>(&Widget) || qobject_cast<const QRadioButton*>(&Widget)) return TValueKind::Check;
  if (qobject_cast<const QLineEdit*>(&Widget)) return TValueKind::Text;
  return std::nullopt;
}
