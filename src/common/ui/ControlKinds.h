#pragma once
// What kind of value a widget holds, so that a window declares each control it binds.

#include <optional>

#include "common/ControlStates.h"

class QWidget;

// Number for spins, sliders, combo boxes and radio groups; Check for check boxes and radio
// buttons; Text for edit boxes; nothing for labels, push buttons and panels.
std::optional<TValueKind> ValueKindOf(const QWidget& Widget);
