#pragma once
// The viewer of the channel-matrix view: an OpenGL window that draws the tiles and texts of a
// TViewModel through its camera, and the overlay of TOverlay over the whole viewer. It sits in
// the main window through TTrackpadViewWidget; being a window of its own, a render is shown by
// swapping its own buffers, without the rest of the main window being composed again.
//
// The window only draws and forwards mouse input; the main window owns the model, the live
// data and the options, keeps them current and calls the model's SetupView, Redraw and
// ClearDrawing. The model's OnChanged makes the window repaint.
//
// OpenGL 3.3 core profile with small shaders of its own. The still part of the overlay (grid,
// borders, strokes) is a picture kept between renders (TOverlayLayer) and uploaded only where
// it changed; it is blended over the scene only where it has anything (TPictureBlocks).
//
// The window's framebuffer is kept from one render to the next, and a render draws again only
// the part of it that changed: the screen rectangles of the tiles and texts whose state,
// colour, height or text changed (where they were and where they are now), the part of the
// overlay picture that changed, and where the indicators were and are. Within that rectangle
// everything is drawn as a whole render would, clipped by the scissor test, so the picture is
// the same as one drawn from scratch; of the tiles and texts only those whose screen rectangles
// meet the part are drawn, so a small part costs a few primitives. A new size, camera or
// framebuffer draws it all.

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWindow>

#include <array>
#include <memory>
#include <vector>

#include "liveview/ViewModel.h"
#include "liveview/ui/OverlayLayer.h"
#include "liveview/ui/PictureBlocks.h"
#include "liveview/ui/GlBatch.h"

class TGlyphAtlas;
class TGestureDemo;
class TGestureDemoScene;

class TTrackpadViewWindow : public QOpenGLWindow, protected QOpenGLExtraFunctions {
  Q_OBJECT

public:
  TTrackpadViewWindow(TViewModel& View, const TLiveData& Live, const TViewOptions& Options);
  ~TTrackpadViewWindow() override;

  // The surface format the window asks for (OpenGL 3.3 core, depth buffer).
  static QSurfaceFormat SurfaceFormat();

  // Off: every render paints the whole stroke history again (for comparison only).
  void SetIncrementalStrokes(bool Incremental) { FLayer.SetIncremental(Incremental); }
  // Off: every render draws the whole viewer from scratch (for comparison only).
  void SetPartialRedraw(bool Partial) { FPartial = Partial; }
  // The projection and camera of the current size.
  QMatrix4x4 SceneMatrix() const;
  // The gesture demo's scene is drawn over the channels while it runs.
  void ShowGestureDemo(const TGestureDemo& Demo);
  // Renders now what is due (as the next update would) and returns a copy of the picture.
  QImage Picture();
  // The channel whose tile (or bar) is nearest the eye under the window point At; -1 for none.
  int ChannelAt(QPoint At) const;

signals:
  // A click on the viewer without dragging (the erase action of the drawing).
  void ViewerClicked();
  // The same click, over a channel's tile.
  void ChannelClicked(int Channel);

protected:
  void initializeGL() override;
  void resizeGL(int Width, int Height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  // Brings the tile and text buffers up to the model; adds the screen rectangles of what
  // changed to Dirty (or all of the model when All).
  void UpdateTiles(const QMatrix4x4& Matrix, bool All, TDirtyRects& Dirty);
  void UpdateTexts(const QMatrix4x4& Matrix, bool All, TDirtyRects& Dirty);
  void BuildTextVertices();
  // The screen rectangle (OpenGL window pixels, y upwards) that tile and text I cover.
  QRect TileBox(const QMatrix4x4& Matrix, int I) const;
  QRect TextBox(const QMatrix4x4& Matrix, int I) const;
  QRect ScreenBox(const QMatrix4x4& Matrix, const QVector3D* Corners, int Count) const;
  // The overlay picture brought up to date; its changed parts, in window pixels, to Dirty.
  void UpdateOverlayLayer(TDirtyRects& Dirty);
  // The indicators' triangles for this render; the rectangle they cover.
  QRect BuildIndicators();

  // All tiles flat and the eye above them and their texts: the tiles cannot hide one another
  // or a text, so no depth buffer is needed.
  bool FlatSeenFromAbove() const;
  // Parts that together fill most of their bounds become those bounds.
  static void JoinCrowdedParts(TDirtyRects& Dirty);
  // The scene, or of it what meets Part (window pixels) when given.
  void DrawScene(const QMatrix4x4& Matrix, const QRect* Part = nullptr);
  // Of the tiles or texts of the bound batch those whose screen rectangles meet Part; each
  // channel is the range First, Count of the batch's vertices.
  void DrawMeeting(const std::array<QRect, kLiveChannels>& Boxes, const std::array<GLint, kLiveChannels>& First,
                   const std::array<GLsizei, kLiveChannels>& Count, const QRect& Part);
  // The quads that blend the overlay picture where it has anything.
  void BuildLayerQuads();
  void UploadLayer(const TDirtyRects& Changed);

  TViewModel& FView;
  const TLiveData& FLive;
  const TViewOptions& FOptions;

  QOpenGLShaderProgram FColourProgram, FTextureProgram;
  TGlBatch FTiles, FTexts, FLayerQuad, FIndicators;
  QMatrix4x4 FCanvasMatrix;  // canvas units, y downwards, onto the whole viewer
  std::unique_ptr<TGlyphAtlas> FAtlas;
  GLuint FAtlasTexture = 0, FLayerTexture = 0;
  QSize FLayerTextureSize;
  TOverlayLayer FLayer;
  TPictureBlocks FLayerBlocks;
  // Where each channel's tile and text lie in their batches (vertices).
  std::array<GLint, kLiveChannels> FTileFirst{}, FTextFirst{};
  std::array<GLsizei, kLiveChannels> FTileCount{}, FTextCount{};
  std::array<GLint, kLiveChannels> FDrawFirst{};  // the ranges DrawMeeting draws
  std::array<GLsizei, kLiveChannels> FDrawCount{};

  // What the framebuffer shows, to find what changed.
  bool FPartial = true;
  bool FDrawn = false;  // the framebuffer holds a whole render
  GLuint FDrawnFramebuffer = 0;
  QSize FDrawnSize;
  QMatrix4x4 FDrawnMatrix;
  std::array<TChannelCube, kLiveChannels> FDrawnCubes;
  std::array<TChannelText, kLiveChannels> FDrawnTexts;
  std::array<QRect, kLiveChannels> FTileBoxes, FTextBoxes;
  QRect FIndicatorBox;
  bool FFlat = false;
  TDirtyRects FDirty;

  QPoint FPressedAt;
  bool FDragged = false;
  std::unique_ptr<TGestureDemoScene> FDemoScene;
};
