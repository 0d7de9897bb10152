#pragma once
// The gesture demo drawn into the viewer: the textured ball (or the box) in its carriers, its
// shadow on the pad, the two walls as faint glass, and the recognised gesture in large white
// letters on a band over the top of the viewer, fading out at its end.
//
// The viewer draws the channels first and then calls Paint with the same scene matrix, its own
// OpenGL context current. GL objects are made at the first Paint and freed with the scene (the
// context current then too).

#include <QMatrix4x4>
#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QSize>

#include <array>
#include <memory>
#include <vector>

#include "liveview/GestureDemo.h"
#include "liveview/ui/GlBatch.h"

class TGlyphAtlas;
class QImage;

// The demo's materials "Lib0" to "Lib2" as pictures wrapped around the ball (equirectangular:
// across is around the vertical axis, down from pole to pole).
QImage DemoMaterialPicture(int Material);

class TGestureDemoScene : protected QOpenGLExtraFunctions {
public:
  explicit TGestureDemoScene(const TGestureDemo& Demo);
  ~TGestureDemoScene();
  TGestureDemoScene(const TGestureDemoScene&) = delete;
  TGestureDemoScene& operator=(const TGestureDemoScene&) = delete;

  // Once per render: true when this render must draw the whole viewer (the demo shows now, or
  // showed in the last render and has to go).
  bool BeginRender();
  // Draws the scene over what the viewer drew; Pixels is the framebuffer size, Ratio its device
  // pixels per window pixel.
  void Paint(const QMatrix4x4& Scene, QSize Pixels, float Ratio);

  // The ball's place, turn, pitch and scale as one matrix.
  static QMatrix4x4 ObjectMatrix(const TGestureDemo& Demo);

private:
  void Initialize();
  void PaintObject(const QMatrix4x4& Scene);
  void PaintFlat(const QMatrix4x4& Scene);
  void PaintText(QSize Pixels, float Ratio);

  const TGestureDemo& FDemo;
  bool FInitialized = false;
  bool FShown = false;  // drawn in the last render
  QOpenGLShaderProgram FLitProgram, FColourProgram, FTextProgram;
  TGlBatch FSphere, FBox, FFlat, FText;
  std::array<GLuint, kDemoMaterials> FMaterials{};
  GLuint FAtlasTexture = 0;
  std::unique_ptr<TGlyphAtlas> FAtlas;
  float FAtlasRatio = 0;  // the device pixel ratio the atlas was drawn for
};
