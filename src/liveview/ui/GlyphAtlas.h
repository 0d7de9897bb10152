#pragma once
// A bitmap font for the channel texts: the printable ASCII characters of one font drawn white
// on transparent into one picture, with each character's place in it.

#include <QFont>
#include <QImage>
#include <QRectF>

#include <array>

class TGlyphAtlas {
public:
  struct TGlyph {
    QRectF Source;   // in the picture, pixels
    float Advance = 0;  // pixels
  };

  explicit TGlyphAtlas(const QFont& Font);

  const QImage& Image() const { return FImage; }
  // The glyph of a character; null for characters outside printable ASCII.
  const TGlyph* Find(char Character) const;
  float LineHeight() const { return FLineHeight; }
  // Width in pixels of the characters from Begin to End.
  float Width(const char* Begin, const char* End) const;

private:
  static constexpr char kFirst = ' ', kLast = '~';
  std::array<TGlyph, kLast - kFirst + 1> FGlyphs;
  QImage FImage;
  float FLineHeight = 0;
};
