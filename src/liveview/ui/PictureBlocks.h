#pragma once
// Which square blocks of a picture hold anything but transparent pixels, and rectangles that
// cover just those blocks. The viewer blends the overlay picture over the scene only there:
// blending a transparent premultiplied pixel leaves what is under it as it was, so the result
// is the same as blending the whole picture, at a fraction of the cost when the overlay is
// mostly empty (no diamond grid, indicators only).
//
// The picture is RGBA8888 premultiplied, first row at the top; rectangles are picture pixels.
// Blocks are looked at again only where the picture changed.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <vector>

#include "liveview/ui/DirtyRects.h"

class TPictureBlocks {
public:
  static constexpr int kBlock = 32;  // pixels along a block's side

  // Looks again at the blocks Changed touches, at every block when the picture's size is new.
  // True when the filled blocks changed.
  bool Update(const QImage& Picture, const TDirtyRects& Changed);

  bool Filled(int Column, int Row) const { return FFilled[static_cast<size_t>(Row) * FColumns + Column] != 0; }
  int Columns() const { return FColumns; }
  int Rows() const { return FRows; }
  // The filled blocks as runs along each row of blocks, clipped to the picture.
  const std::vector<QRect>& Runs() const { return FRuns; }

private:
  bool HasInk(const QImage& Picture, int Column, int Row) const;
  void BuildRuns();

  QSize FSize;
  int FColumns = 0, FRows = 0;
  std::vector<uint8_t> FFilled;
  std::vector<QRect> FRuns;
};
