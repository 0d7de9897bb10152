#pragma once
// The viewer of the channel-matrix view: an OpenGL widget that draws the tiles and texts of a
// TViewModel through its camera, and the overlay of TOverlay over the whole viewer.
//
// The widget only draws and forwards mouse input; the main window owns the model, the live
// data and the options, keeps them current and calls the model's SetupView, Redraw and
// ClearDrawing. The model's OnChanged makes the widget repaint.
//
// OpenGL 3.3 core profile with small shaders of its own. The still part of the overlay (grid,
// borders, strokes) is a picture kept between renders (TOverlayLayer) and uploaded only where
// it changed.

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>

#include <memory>
#include <vector>

#include "liveview/ViewModel.h"
#include "liveview/ui/OverlayLayer.h"

class TGlyphAtlas;

class TTrackpadViewWidget : public QOpenGLWidget, protected QOpenGLExtraFunctions {
  Q_OBJECT

public:
  TTrackpadViewWidget(TViewModel& View, const TLiveData& Live, const TViewOptions& Options, QWidget* Parent = nullptr);
  ~TTrackpadViewWidget() override;

  // The surface format the widget asks for (OpenGL 3.3 core, depth buffer).
  static QSurfaceFormat SurfaceFormat();

  // Off: every render paints the whole stroke history again (for comparison only).
  void SetIncrementalStrokes(bool Incremental) { FLayer.SetIncremental(Incremental); }
  // The projection and camera of the current size.
  QMatrix4x4 SceneMatrix() const;

signals:
  // A click on the viewer without dragging (the erase action of the drawing).
  void ViewerClicked();

protected:
  void initializeGL() override;
  void resizeGL(int Width, int Height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  // One batch of vertices and the buffer it is drawn from.
  struct TBatch {
    QOpenGLVertexArrayObject Vao;
    QOpenGLBuffer Buffer{QOpenGLBuffer::VertexBuffer};
    std::vector<float> Vertices;
  };
  void CreateBatch(TBatch& Batch, const std::vector<int>& Layout);
  void DrawBatch(TBatch& Batch, int FloatsPerVertex, GLenum Mode);
  void DrawTiles(const QMatrix4x4& Matrix);
  void DrawTexts(const QMatrix4x4& Matrix);
  void DrawOverlayLayer();
  void DrawIndicators();
  void UploadLayer(const QRect& Changed);

  TViewModel& FView;
  const TLiveData& FLive;
  const TViewOptions& FOptions;

  QOpenGLShaderProgram FColourProgram, FTextureProgram;
  TBatch FTiles, FTexts, FLayerQuad, FIndicators;
  std::unique_ptr<TGlyphAtlas> FAtlas;
  GLuint FAtlasTexture = 0, FLayerTexture = 0;
  QSize FLayerTextureSize;
  TOverlayLayer FLayer;

  QPoint FPressedAt;
  bool FDragged = false;
};
