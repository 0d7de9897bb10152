/*
 * Tracks which kBlock-square blocks of the overlay picture hold ink and turns them into runs along
 * each row. Update rescans every block when the picture's size changes. Otherwise it rescans only
 * the blocks under the changed rectangles and rebuilds the runs when any block flipped. HasInk and
 * BuildRuns serve it.
 */
#include "liveview/ui/PictureBlocks.h"

#include <algorithm>

bool TPictureBlocks::Update(const QImage& Picture, const TDirtyRects& Changed) {
  bool Any = false;
  if (Picture.size() != FSize) {
    FSize = Picture.size();
    // Partial blocks at the right and bottom edges count. A width of 1000 pixels gives 32 columns,
    // the last one 8 pixels wide.
    FColumns = (FSize.width() + kBlock - 1) / kBlock;
    FRows = (FSize.height() + kBlock - 1) / kBlock;
    FFilled.assign(static_cast<size_t>(FColumns) * FRows, 0);
    for (int Row = 0; Row < FRows; ++Row)
      for (int Column = 0; Column < FColumns; ++Column)
        FFilled[static_cast<size_t>(Row) * FColumns + Column] = HasInk(Picture, Column, Row);
    BuildRuns();
    return true;
  }
  const QRect Whole(QPoint(0, 0), FSize);
  for (const QRect& Part : Changed) {
    const QRect R = Part & Whole;
    if (R.isEmpty()) continue;
    for (int Row = R.top() / kBlock; Row <= R.bottom() / kBlock; ++Row)
      for (int Column = R.left() / kBlock; Column <= R.right() / kBlock; ++Column) {
        uint8_t& Filled = FFilled[static_cast<size_t>(Row) * FColumns + Column];
        const uint8_t Now = HasInk(Picture, Column, Row);
        Any |= Now != Filled;
        Filled = Now;
      }
  }
  if (Any) BuildRuns();
  return Any;
}

bool TPictureBlocks::HasInk(const QImage& Picture, int Column, int Row) const {
  const int X0 = Column * kBlock, X1 = std::min(X0 + kBlock, FSize.width());
  const int Y0 = Row * kBlock, Y1 = std::min(Y0 + kBlock, FSize.height());
  for (int Y = Y0; Y < Y1; ++Y) {
    const auto* Line = reinterpret_cast<const uint32_t*>(Picture.constScanLine(Y));
    uint32_t Ink = 0;
    // Any nonzero bit in a pixel's four bytes counts as ink. OR-ing a whole row and testing once
    // stops the scan at the first row with ink.
    for (int X = X0; X < X1; ++X) Ink |= Line[X];
    if (Ink) return true;
  }
  return false;
}

void TPictureBlocks::BuildRuns() {
  FRuns.clear();
  for (int Row = 0; Row < FRows; ++Row)
    for (int Column = 0; Column < FColumns;) {
      if (!Filled(Column, Row)) {
        ++Column;
        continue;
      }
      const int First = Column;
      while (Column < FColumns && Filled(Column, Row)) ++Column;
      // Right and bottom are inclusive and clipped to the picture, matching QRect's bottomRight
      // convention.
      FRuns.push_back(QRect(QPoint(First * kBlock, Row * kBlock),
                            QPoint(std::min(Column * kBlock, FSize.width()) - 1,
                                   std::min((Row + 1) * kBlock, FSize.height()) - 1)));
    }
}
