#pragma once
// A few rectangles that together cover what changed in a picture: scattered small changes stay
// apart instead of growing into one rectangle over all of them. Rectangles that touch or
// overlap are merged; when the list is full the new one joins the rectangle it adds the least
// area to. Fixed size, nothing allocated.

#include <QRect>

#include <array>

class TDirtyRects {
public:
  static constexpr int kCapacity = 12;

  void Add(QRect Rect);
  void Add(const TDirtyRects& Other) {
    for (const QRect& R : Other) Add(R);
  }
  void Clear() { FCount = 0; }
  bool Empty() const { return FCount == 0; }
  int Count() const { return FCount; }
  QRect Bounds() const;
  // Each rectangle clipped to Area.
  void ClipTo(const QRect& Area);

  const QRect* begin() const { return FRects.data(); }
  const QRect* end() const { return FRects.data() + FCount; }

private:
  void Remove(int Index) { FRects[Index] = FRects[--FCount]; }

  std::array<QRect, kCapacity> FRects;
  int FCount = 0;
};
