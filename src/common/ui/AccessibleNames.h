#pragma once
// Every input control is announced by the text of its label, so that screen readers and desktop
// test tools find it by what the user reads beside it.

class QWidget;

// Pairs each label of Root's layouts with the input control after it (in a grid row, or next in a
// box layout) as its buddy, and gives every input control without an accessible name its
// buddy's text ("&" and a trailing ":" taken off); a button, check box or radio button without a
// label takes its own text. Other inputs of a labelled grid row are named after the row's label
// ("Snap Threshold slider"). Named controls keep their names; running it again names what was
// added since.
void NameInputsByTheirLabels(QWidget& Root);

// Whether Widget takes input from the user (edit, spin, combo, slider, check box, radio button).
bool IsInputControl(const QWidget& Widget);
