#pragma once
// The still part of the view's overlay, kept as a picture between renders: the diamond grid,
// the borders, the dashed active drawing area and the "Line Draw" strokes. A render adds only
// the strokes of the draw-history records stored since the previous one; the picture is
// painted anew when the history was cleared or wrapped round, when the viewer's size changes,
// and when anything the overlay depends on changes (options, resolution, flip, colours).
//
// With "Touch Strength" the stroke widths scale with TSMax, which rises whenever a touch is
// stronger than it. Widths are whole pixels, so a rise that changes none of the history's
// widths changes nothing. Otherwise the whole history is not repainted at once: the picture
// for the new widths is drawn behind the shown one, a step of records per update, while the
// shown picture keeps its strokes and takes the new ones; when the new picture has caught up
// with the history it is shown instead. A further rise meanwhile does not start it again (a
// TSMax rising on every frame would keep it from ever finishing): the records still to come get
// the newest widths, and another pass follows for those drawn before the rise.
//
// The indicators change on every render and are not part of the layer.

#include <QImage>
#include <QRect>

#include <array>

#include "liveview/Overlay.h"
#include "liveview/ui/DirtyRects.h"

class TOverlayLayer {
public:
  // Records drawn into the picture for new widths per update.
  static constexpr int kRebuildStep = 200;

  // Brings the picture up to date for a viewer of Size pixels. Generation is the view model's
  // drawing generation (it changes when the drawing is cleared). Returns the parts of the
  // picture that changed (picture pixels, first row at the top); empty when nothing did.
  const TDirtyRects& Update(const TLiveData& Live, const TViewOptions& Options, bool Flip, uint32_t Generation,
                            QSize Size);
  const QImage& Image() const { return FImage; }

  // Off: every update paints the whole picture (the simple way, for comparison).
  void SetIncremental(bool Incremental) { FIncremental = Incremental; }
  void SetRebuildStep(int Records) { FRebuildStep = Records > 0 ? Records : 1; }
  // Records drawn into the shown picture so far.
  int DrawnRecords() const { return FDrawnRecords; }
  // A picture for new stroke widths is being drawn behind the shown one.
  bool Rebuilding() const { return FRebuilding; }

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
  // The picture without strokes (grid and borders), kept to start the others from.
  void PaintGrid(const TViewOptions& Options, const TOverlay& Overlay, QSize Size);
  void StartFromGrid(QImage& Image) const;

  QImage FImage, FBack, FGrid;
  TKey FKey;
  int FStrokeScale = 0;  // the TSMax the widths of the shown strokes follow; 0 without "Touch Strength"
  bool FPainted = false;
  bool FIncremental = true;
  int FDrawnRecords = 0;
  bool FRebuilding = false;
  int FRebuiltRecords = 0;  // records drawn into the picture behind
  bool FPassStale = false;  // the widths changed while the picture behind was drawn
  int FRebuildStep = kRebuildStep;
  TDirtyRects FChanged;
};
