/*
 * Keeps the overlay picture up to date for TOverlayLayer. TPainterSink turns the overlay's lines
 * and ellipses into QPainter calls on a picture and records each rectangle it touched. Update
 * compares a key of the picture's inputs with the last one and repaints from the grid picture when
 * they differ. Otherwise it paints only the new draw-history records and advances the picture
 * being rebuilt behind. PaintGrid and StartFromGrid keep a copy without strokes, so every full
 * repaint and every rebuild starts from the same grid.
 */
#include "liveview/ui/OverlayLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QColor ToQColor(TRGB Colour, float Opacity) {
  // Opacity 0 to 1 becomes alpha 0 to 255, rounded, so 0.5 gives 128.
  return QColor(Colour.R, Colour.G, Colour.B, static_cast<int>(std::lround(255 * Opacity)));
}

// Paints overlay primitives onto a picture, canvas units scaled to pixels, and keeps the
// bounding rectangle of what it painted.
class TPainterSink : public IOverlaySink {
public:
  TPainterSink(QImage& Image, const TOverlay& Overlay)
      : FPainter(&Image), FScaleX(Overlay.XRes > 0 ? Image.width() / Overlay.XRes : 0),
        FScaleY(Overlay.YRes > 0 ? Image.height() / Overlay.YRes : 0) {
    FPainter.setRenderHint(QPainter::Antialiasing);
  }

  void Line(const TOverlayLine& L) override {
    if (L.Opacity <= 0) return;
    SetPen(L.Colour, L.Opacity, L.Width);
    const QPointF From(L.X0 * FScaleX, L.Y0 * FScaleY), To(L.X1 * FScaleX, L.Y1 * FScaleY);
    FPainter.drawLine(From, To);
    Touched(QRectF(From, To).normalized(), L.Width);
  }

  void Ellipse(const TOverlayEllipse& E) override {
    FPainter.setPen(Qt::NoPen);
    FPainter.setBrush(ToQColor(E.Colour, E.Opacity));
    const QRectF Box(QPointF((E.X - E.Rx) * FScaleX, (E.Y - E.Ry) * FScaleY),
                     QPointF((E.X + E.Rx) * FScaleX, (E.Y + E.Ry) * FScaleY));
    FPainter.drawEllipse(Box);
    FPainter.setBrush(Qt::NoBrush);
    // The NoPen above replaced any cached pen, so the next line must set its pen again.
    FPenSet = false;
    Touched(Box, 1);
  }

  const TDirtyRects& Painted() const { return FPainted; }

private:
  void SetPen(TRGB Colour, float Opacity, float Width) {
    if (FPenSet && Colour == FColour && Opacity == FOpacity && Width == FWidth) return;
    QPen Pen(ToQColor(Colour, Opacity), Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    FPainter.setPen(Pen);
    FPenSet = true;
    FColour = Colour;
    FOpacity = Opacity;
    FWidth = Width;
  }
  void Touched(const QRectF& Box, float Width) {
    const float Margin = Width / 2 + 2;  // round caps and antialiasing
    FPainted.Add(Box.adjusted(-Margin, -Margin, Margin, Margin).toAlignedRect());
  }

  QPainter FPainter;
  float FScaleX, FScaleY;
  bool FPenSet = false;
  TRGB FColour;
  float FOpacity = 0, FWidth = 0;
  TDirtyRects FPainted;
};

}  // namespace

TOverlayLayer::TKey TOverlayLayer::KeyOf(const TLiveData& Live, const TViewOptions& Options, bool Flip,
                                         uint32_t Generation, QSize Size) {
  TKey K;
  K.Size = Size;
  K.XResolution = Live.XResolution;
  K.YResolution = Live.YResolution;
  K.Flip = Flip;
  K.MaxTxs = Options.FMaxTxs;
  K.MaxRxs = Options.FMaxRxs;
  K.MaxMultiTouches = Options.MaxMultiTouches;
  K.Diamond = Options.DiamondGrid;
  K.ActiveArea = Options.ActiveArea;
  K.HideChannels = Options.HideChannels;
  K.GestureDemo = Options.GestureDemoRunning;
  K.LineDraw = Options.DrawMode == TDrawMode::LineDraw;
  K.FullCanvas = Options.FullCanvas;
  K.TouchStrength = Options.TouchStrength;
  K.Origin = Options.Origin;
  K.DrawColor = Options.DrawColor;
  K.Generation = Generation;
  return K;
}

const TDirtyRects& TOverlayLayer::Update(const TLiveData& Live, const TViewOptions& Options, bool Flip,
                                         uint32_t Generation, QSize Size) {
  FChanged.Clear();
  const TKey Key = KeyOf(Live, Options, Flip, Generation, Size);
  // Without Touch Strength the scale stays 0, so a changing TSMax never starts a rebuild.
  const int StrokeScale = Options.TouchStrength ? Live.TSMax : 0;  // scales the widths only with "Touch Strength"
  const TOverlay Overlay(Live, Options, Flip);
  // Records are drawn only in Line Draw mode, and their count is capped at the buffer's size.
  const int Stored = Key.LineDraw ? std::min(static_cast<int>(Live.FDrawBufIndex), static_cast<int>(Live.FDrawBuf.size())) : 0;
  // A full repaint happens when incremental updates are off, when nothing was painted yet, when
  // the key changed, or when fewer records are stored than were drawn (the history was cleared or
  // wrapped round).
  if (!FIncremental || !FPainted || !(Key == FKey) || Stored < FDrawnRecords) {
    // The grid is painted again only at first or when the key changed; a shrunken history alone
    // reuses it.
    if (!(Key == FKey) || !FPainted) PaintGrid(Options, Overlay, Size);
    FKey = Key;
    FStrokeScale = StrokeScale;
    StartFromGrid(FImage);
    TPainterSink Sink(FImage, Overlay);
    if (Stored > 0) Overlay.DrawTraces(Live, Options, 0, Stored, Sink);
    FPainted = true;
    FDrawnRecords = Stored;
    // A full repaint already uses the current widths, so any rebuild in progress is dropped.
    FRebuilding = false;
    FChanged.Add(FImage.rect());
    return FChanged;
  }

  if (StrokeScale != FStrokeScale && FRebuilding) {
    // The pass goes on with the new widths; the records it drew already may need another.
    if (!FPassStale)
      FPassStale = TOverlay::TraceWidthsDiffer(Live, Options, 0, FRebuiltRecords, FStrokeScale, StrokeScale);
    FStrokeScale = StrokeScale;
  } else if (StrokeScale != FStrokeScale) {
    // With no rebuild running, a rise that changes a stored record's width starts one. If no width
    // changes, the new scale is simply taken over.
    const bool Differ = TOverlay::TraceWidthsDiffer(Live, Options, 0, Stored, FStrokeScale, StrokeScale);
    FStrokeScale = StrokeScale;
    if (Differ) {
      // New widths for the whole history: drawn behind, step by step.
      StartFromGrid(FBack);
      FRebuilding = true;
      FRebuiltRecords = 0;
      FPassStale = false;
    }
  }

  if (Stored > FDrawnRecords) {
    TPainterSink Sink(FImage, Overlay);
    Overlay.DrawTraces(Live, Options, FDrawnRecords, Stored, Sink);
    FDrawnRecords = Stored;
    FChanged.Add(Sink.Painted());
  }

  if (FRebuilding) {
    // The picture behind advances by at most FRebuildStep records per update. With 450 records
    // stored and a step of 200, it takes three updates: 200, 400, then 450.
    const int Until = std::min(Stored, FRebuiltRecords + FRebuildStep);
    if (Until > FRebuiltRecords) {
      TPainterSink Sink(FBack, Overlay);
      Overlay.DrawTraces(Live, Options, FRebuiltRecords, Until, Sink);
      FRebuiltRecords = Until;
    }
    if (FRebuiltRecords == Stored) {
      // The caught-up picture becomes the shown one and all of it counts as changed; the old
      // picture becomes the one behind.
      std::swap(FImage, FBack);
      FChanged.Clear();
      FChanged.Add(FImage.rect());
      FRebuilding = FPassStale;
      if (FPassStale) {  // the records drawn before the rise once more
        StartFromGrid(FBack);
        FRebuiltRecords = 0;
        FPassStale = false;
      }
    }
  }
  FChanged.ClipTo(FImage.rect());
  return FChanged;
}

void TOverlayLayer::PaintGrid(const TViewOptions& Options, const TOverlay& Overlay, QSize Size) {
  if (FGrid.size() != Size) FGrid = QImage(Size, QImage::Format_RGBA8888_Premultiplied);
  FGrid.fill(Qt::transparent);
  TPainterSink Sink(FGrid, Overlay);
  Overlay.DrawGrid(Options, Sink);
}

void TOverlayLayer::StartFromGrid(QImage& Image) const {
  if (Image.size() != FGrid.size() || Image.format() != FGrid.format()) {
    Image = FGrid.copy();
    return;
  }
  // Same size: copy the pixels over, keeping the picture's own memory.
  std::memcpy(Image.bits(), FGrid.constBits(), static_cast<size_t>(FGrid.sizeInBytes()));
}
