/*
 * Paints the gradient as one-pixel strips, with each channel interpolated by ceiling rounding, so
 * the first strip is exactly FromColor.
 */
#include "common/ui/DrawGradient.h"

#include <QPainter>

namespace {

// ceiling(Numerator / Denominator) for Denominator > 0.
int CeilDiv(int Numerator, int Denominator) {
  // Division rounds toward zero, which for a negative quotient is already the ceiling: -255/4
  // gives -63.
  return Numerator >= 0 ? (Numerator + Denominator - 1) / Denominator : -(-Numerator / Denominator);
}

int Step(int From, int To, int Line, int Lines) { return From + CeilDiv((To - From) * Line, Lines); }

}  // namespace

void DrawGradient(QPainter& Painter, const QRect& Rect, const QColor& FromColor, const QColor& ToColor,
                  Qt::Orientation Direction) {
  const QRect Area = Rect.normalized();
  const bool Rows = Direction == Qt::Vertical;
  // A zero-sized rectangle has no lines and draws nothing.
  const int Lines = Rows ? Area.height() : Area.width();
  for (int Line = 0; Line < Lines; ++Line) {
    const QColor Color(Step(FromColor.red(), ToColor.red(), Line, Lines),
                       Step(FromColor.green(), ToColor.green(), Line, Lines),
                       Step(FromColor.blue(), ToColor.blue(), Line, Lines));
    const QRect Strip = Rows ? QRect(Area.left(), Area.top() + Line, Area.width(), 1)
                             : QRect(Area.left() + Line, Area.top(), 1, Area.height());
    Painter.fillRect(Strip, Color);
  }
}
