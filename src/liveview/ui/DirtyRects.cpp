/*
 * Add merges the new rectangle into every one it touches, then stores it or, when the list is
 * full, folds it into the cheapest partner; ClipTo trims and drops rectangles.
 */
#include "liveview/ui/DirtyRects.h"

#include <limits>

namespace {
long long Area(const QRect& R) { return static_cast<long long>(R.width()) * R.height(); }
}  // namespace

void TDirtyRects::Add(QRect Rect) {
  if (Rect.isEmpty()) return;
  // Swallow every rectangle the new one overlaps or touches; the grown one may reach others.
  for (bool Merged = true; Merged;) {
    Merged = false;
    // Remove swaps the last rectangle into slot I, so after a merge the scan restarts from the
    // start.
    for (int I = 0; I < FCount; ++I)
      if (FRects[I].adjusted(-1, -1, 1, 1).intersects(Rect)) {
        Rect |= FRects[I];
        Remove(I);
        Merged = true;
        break;
      }
  }
  if (FCount == kCapacity) {
    int Best = 0;
    long long BestGrowth = std::numeric_limits<long long>::max();
    for (int I = 0; I < FCount; ++I) {
      // Growth is the area the union adds beyond both: 10 x 10 at (0,0) and at (20,0) give 300 -
      // 100 - 100 = 100.
      const long long Growth = Area(FRects[I] | Rect) - Area(FRects[I]) - Area(Rect);
      if (Growth < BestGrowth) {
        BestGrowth = Growth;
        Best = I;
      }
    }
    Rect |= FRects[Best];
    Remove(Best);
    Add(Rect);  // the grown rectangle may now touch others
    return;
  }
  FRects[FCount++] = Rect;
}

QRect TDirtyRects::Bounds() const {
  QRect Union;
  for (const QRect& R : *this) Union |= R;
  return Union;
}

void TDirtyRects::ClipTo(const QRect& Area) {
  for (int I = 0; I < FCount;) {
    FRects[I] &= Area;
    if (FRects[I].isEmpty())
      Remove(I);
    else
      ++I;
  }
}
