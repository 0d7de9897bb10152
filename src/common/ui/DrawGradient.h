#pragma once

#include <QColor>
#include <QRect>
#include <Qt>

class QPainter;

// Fills Rect with a two-colour gradient drawn line by line. Qt::Vertical runs from FromColor at the
// top to ToColor at the bottom (horizontal lines), Qt::Horizontal from left to right (vertical
// lines). Line i of n gets, per red, green and blue channel, From + ceiling((To - From) * i / n).
void DrawGradient(QPainter& Painter, const QRect& Rect, const QColor& FromColor, const QColor& ToColor,
                  Qt::Orientation Direction = Qt::Vertical);
