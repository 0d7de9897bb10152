#pragma once
// The still part of the view's overlay, kept as a picture between renders: the diamond grid,
// the borders, the dashed active drawing area and the "Line Draw" strokes. A render adds only
// the strokes of the draw-history records stored since the previous one; the picture is
// painted anew when the history was cleared or wrapped round, when the viewer's size changes,
// and when anything the overlay depends on changes (options, resolution, flip, colours).
//
// The indicators change on every render and are not part of the layer.

#include <QImage>
#include <QRect>

#include <array>

#include "liveview/Overlay.h"
#include "liveview/ui/DirtyRects.h"

class TOverlayLayer {
public:
  // Brings the picture up to date for a viewer of Size pixels. Generation is the view model's
  // drawing generation (it changes when the drawing is cleared). Returns the parts of the
  // picture that changed (picture pixels, first row at the top); empty when nothing did.
  const TDirtyRects& Update(const TLiveData& Live, const TViewOptions& Options, bool Flip, uint32_t Generation,
                            QSize Size);
  const QImage& Image() const { return FImage; }

  // Off: every update paints the whole picture (the simple way, for comparison).
  void SetIncremental(bool Incremental) { FIncremental = Incremental; }
  // Records drawn into the picture so far.
  int DrawnRecords() const { return FDrawnRecords; }

private:
  // Everything the picture depends on besides the new records and the stroke scale.
  struct TKey {
    QSize Size;
    int XResolution = 0, YResolution = 0;
    bool Flip = false;
    int MaxTxs = 0, MaxRxs = 0, MaxMultiTouches = 0;
    bool Diamond = false, ActiveArea = false, HideChannels = false, GestureDemo = false;
    bool LineDraw = false, FullCanvas = false, TouchStrength = false;
    TOriginCorner Origin = TOriginCorner::LeftTop;
    std::array<TRGB, kLivePoints> DrawColor{};
    uint32_t Generation = 0;
    friend bool operator==(const TKey&, const TKey&) = default;
  };
  static TKey KeyOf(const TLiveData& Live, const TViewOptions& Options, bool Flip, uint32_t Generation, QSize Size);
  // The grid and the strokes of records 0 to Records - 1 onto a clear picture.
  void Paint(QImage& Image, const TLiveData& Live, const TViewOptions& Options, const TOverlay& Overlay, int Records);

  QImage FImage;
  TKey FKey;
  int FStrokeScale = 0;  // the TSMax the stroke widths follow; 0 without "Touch Strength"
  bool FPainted = false;
  bool FIncremental = true;
  int FDrawnRecords = 0;
  TDirtyRects FChanged;
};
