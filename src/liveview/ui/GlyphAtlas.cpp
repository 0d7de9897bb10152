/*
 * Builds the atlas in two passes. The first pass gives each character from kFirst to kLast its
 * advance and a cell in rows kAtlasWidth pixels wide, wrapping to a new row when a glyph would
 * cross the right edge. The second pass sizes the picture to the rows used and paints each
 * character in white on its cell's baseline.
 */
#include "liveview/ui/GlyphAtlas.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kAtlasWidth = 1024;
constexpr int kPadding = 2;  // between glyphs, so that sampling never bleeds into a neighbour
}  // namespace

TGlyphAtlas::TGlyphAtlas(const QFont& Font) {
  const QFontMetricsF Metrics(Font);
  FLineHeight = static_cast<float>(Metrics.height());
  const int Cell = static_cast<int>(std::ceil(Metrics.height()));
  // Lay the glyphs out in rows.
  int X = kPadding, Y = kPadding;
  for (char C = kFirst; C <= kLast; ++C) {
    TGlyph& G = FGlyphs[C - kFirst];
    G.Advance = static_cast<float>(Metrics.horizontalAdvance(QChar(C)));
    const int Width = static_cast<int>(std::ceil(G.Advance));
    if (X + Width + kPadding > kAtlasWidth) {
      X = kPadding;
      Y += Cell + kPadding;
    }
    G.Source = QRectF(X, Y, G.Advance, Metrics.height());
    X += Width + kPadding;
  }
  // The height ends below the last row. With a 20-pixel cell and three rows, the rows start at 2,
  // 24 and 46, so the picture is 46 + 20 + 2 = 68 pixels high.
  FImage = QImage(kAtlasWidth, Y + Cell + kPadding, QImage::Format_RGBA8888_Premultiplied);
  FImage.fill(Qt::transparent);
  QPainter Painter(&FImage);
  Painter.setFont(Font);
  Painter.setPen(Qt::white);
  for (char C = kFirst; C <= kLast; ++C) {
    const TGlyph& G = FGlyphs[C - kFirst];
    Painter.drawText(QPointF(G.Source.left(), G.Source.top() + Metrics.ascent()), QString(QChar(C)));
  }
}

const TGlyphAtlas::TGlyph* TGlyphAtlas::Find(char Character) const {
  if (Character < kFirst || Character > kLast) return nullptr;
  return &FGlyphs[Character - kFirst];
}

float TGlyphAtlas::Width(const char* Begin, const char* End) const {
  float Sum = 0;
  for (const char* C = Begin; C != End; ++C)
    if (const TGlyph* G = Find(*C)) Sum += G->Advance;
  return Sum;
}
