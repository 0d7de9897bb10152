#pragma once
// The flat overlay of the channel-matrix view, in canvas units: a logical rectangle of
// XResolution x YResolution units (x to the right, y downwards) that covers the whole viewer.
// It holds the diamond grid that mimics the sensor pattern, the canvas and active-area borders,
// the dashed active drawing area, and the touch points as traces ("Line Draw"), as ring
// indicators ("Indicators") or as the relative cursor ("Relative").
//
// TOverlay computes the geometry and hands every primitive, in drawing order, to a sink; line
// widths are in pixels, everything else in canvas units. Nothing here allocates, so the passes
// can run on every render.

#include "common/ControlStates.h"
#include "chip/LiveData.h"
#include "liveview/ViewOptions.h"

struct TOverlayLine {
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  float Width = 1;  // pixels
  TRGB Colour;
  float Opacity = 1;
  friend bool operator==(const TOverlayLine&, const TOverlayLine&) = default;
};

struct TOverlayEllipse {  // filled
  float X = 0, Y = 0, Rx = 0, Ry = 0;
  TRGB Colour;
  float Opacity = 1;
  friend bool operator==(const TOverlayEllipse&, const TOverlayEllipse&) = default;
};

class IOverlaySink {
public:
  virtual ~IOverlaySink() = default;
  virtual void Line(const TOverlayLine& Line) = 0;
  virtual void Ellipse(const TOverlayEllipse& Ellipse) = 0;
};

struct TCanvasPoint {
  float X = 0, Y = 0;
  friend bool operator==(const TCanvasPoint&, const TCanvasPoint&) = default;
};

// Touch coordinates at or beyond this are never drawn, whatever the resolution.
inline constexpr float kOffCanvas = 4000;
inline constexpr TRGB kOverlayGrey{128, 128, 128};
inline constexpr TRGB kOverlayWhite{255, 255, 255};
inline constexpr TRGB kOverlayBlack{0, 0, 0};
inline constexpr float kGridPenWidth = 3;
inline constexpr float kActiveDrawingAreaPenWidth = 2;
inline constexpr float kTracePenWidth = 4;  // also the least width with "Touch Strength"

class TOverlay {
public:
  // Flip: the matrix is shown with its 15 rows across instead of its 10 columns.
  TOverlay(int XResolution, int YResolution, bool Flip, int MaxTxs, int MaxRxs);
  TOverlay(const TLiveData& Live, const TViewOptions& Options, bool Flip)
      : TOverlay(Live.XResolution, Live.YResolution, Flip, Options.FMaxTxs, Options.FMaxRxs) {}

  // The whole overlay of one render.
  void Draw(const TLiveData& Live, const TViewOptions& Options, IOverlaySink& Sink) const;

  // The passes of Draw, in its order.
  // Diamond grid, canvas border, active-area border and the dashed active drawing area.
  void DrawGrid(const TViewOptions& Options, IOverlaySink& Sink) const;
  // "Line Draw": the strokes of the draw-history records First to Last - 1.
  void DrawTraces(const TLiveData& Live, const TViewOptions& Options, int First, int Last, IOverlaySink& Sink) const;
  // "Indicators" and "Relative": the rings of the latest record or of the relative cursor.
  void DrawIndicators(const TLiveData& Live, const TViewOptions& Options, IOverlaySink& Sink) const;

  // A touch position in canvas units: turned to the chosen origin corner, then, unless the
  // full canvas is used, squeezed so that the trackpad's corners fall on the centres of the
  // outer active tiles.
  TCanvasPoint MapPoint(float X, float Y, TOriginCorner Origin, bool FullCanvas) const;
  // Line width of a stroke of the given strength.
  static float TraceWidth(bool UseStrength, float Strength, int TSMax);
  // Some stroke of the records First to Last - 1 that DrawTraces draws has another width with
  // TSMax Before than with TSMax After (widths are whole pixels: most small rises change none).
  static bool TraceWidthsDiffer(const TLiveData& Live, const TViewOptions& Options, int First, int Last, int Before,
                                int After);

  // Geometry: tiles across (Nx) and down (Ny), of which Ax and Ay are active; tile size
  // DWidth x DHeight; margins Mx, My around the active area; indicator radii Rx, Ry.
  float XRes, YRes;
  int Nx, Ny, Ax, Ay;
  float DWidth, DHeight, Mx, My;
  float Rx, Ry;

private:
  void DrawDiamonds(float Opacity, IOverlaySink& Sink) const;
  void DrawDashedActiveDrawingArea(float Opacity, IOverlaySink& Sink) const;
  void DrawRings(TCanvasPoint Centre, float Size, TRGB Colour, IOverlaySink& Sink) const;
};
