#include "liveview/ui/TrackpadViewWindow.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "liveview/ui/GestureDemoScene.h"
#include "liveview/ui/ColourShader.h"
#include "liveview/ui/GlyphAtlas.h"

namespace {

constexpr int kTextureVertex = 5;  // x, y, z, u, v
constexpr int kEllipseSegments = 48;
constexpr int kClickSlack = 3;     // pixels a click may move and still be a click

const char* const kTextureVertexShader = R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 1) in vec2 TexturePosition;
uniform mat4 Matrix;
out vec2 VertexTexture;
void main() { gl_Position = Matrix * vec4(Position, 1.0); VertexTexture = TexturePosition; }
)";
const char* const kTextureFragmentShader = R"(#version 330 core
in vec2 VertexTexture;
uniform sampler2D Picture;
out vec4 FragmentColour;
void main() { FragmentColour = texture(Picture, VertexTexture); }
)";

// Faces seen from different sides get different brightness, so that bars read as solids.
constexpr float kTopShade = 1.0f, kBottomShade = 0.5f, kXShade = 0.8f, kZShade = 0.65f;

void PushColourVertex(std::vector<float>& V, float X, float Y, float Z, const TColourF& C, float Shade, float Alpha = 1) {
  V.insert(V.end(), {X, Y, Z, C.R * Shade * Alpha, C.G * Shade * Alpha, C.B * Shade * Alpha, Alpha});
}

// Each tile has a fixed place in the tile buffer: six faces of two opaque triangles.
constexpr int kBoxVertices = 36;
constexpr int kBoxFloats = kBoxVertices * kColourVertex;

// Two triangles, counter-clockwise as seen from outside.
float* PutQuad(float* V, const QVector3D (&P)[4], const TColourF& C, float Shade) {
  for (int I : {0, 1, 2, 0, 2, 3}) {
    const float Vertex[kColourVertex] = {P[I].x(), P[I].y(), P[I].z(), C.R * Shade, C.G * Shade, C.B * Shade, 1};
    V = std::copy(std::begin(Vertex), std::end(Vertex), V);
  }
  return V;
}

// The box of a tile into its place; a hidden tile leaves only degenerate triangles there.
void PutBox(float* V, const TChannelCube& Cube) {
  if (!Cube.Visible) {
    std::fill(V, V + kBoxFloats, 0.0f);
    return;
  }
  const float X0 = Cube.X - Cube.Width / 2, X1 = Cube.X + Cube.Width / 2;
  const float Y0 = Cube.Y - std::abs(Cube.Height) / 2, Y1 = Cube.Y + std::abs(Cube.Height) / 2;
  const float Z0 = Cube.Z - Cube.Depth / 2, Z1 = Cube.Z + Cube.Depth / 2;
  const TColourF& C = Cube.Emission;
  V = PutQuad(V, {{X0, Y1, Z1}, {X1, Y1, Z1}, {X1, Y1, Z0}, {X0, Y1, Z0}}, C, kTopShade);
  V = PutQuad(V, {{X0, Y0, Z0}, {X1, Y0, Z0}, {X1, Y0, Z1}, {X0, Y0, Z1}}, C, kBottomShade);
  V = PutQuad(V, {{X1, Y0, Z1}, {X1, Y0, Z0}, {X1, Y1, Z0}, {X1, Y1, Z1}}, C, kXShade);
  V = PutQuad(V, {{X0, Y0, Z0}, {X0, Y0, Z1}, {X0, Y1, Z1}, {X0, Y1, Z0}}, C, kXShade);
  V = PutQuad(V, {{X0, Y0, Z1}, {X1, Y0, Z1}, {X1, Y1, Z1}, {X0, Y1, Z1}}, C, kZShade);
  PutQuad(V, {{X1, Y0, Z0}, {X0, Y0, Z0}, {X0, Y1, Z0}, {X1, Y1, Z0}}, C, kZShade);
}

// The eight corners of a tile's box.
void BoxCorners(const TChannelCube& Cube, QVector3D (&Corners)[8]) {
  const float Dx = Cube.Width / 2, Dy = std::abs(Cube.Height) / 2, Dz = Cube.Depth / 2;
  int N = 0;
  for (float X : {Cube.X - Dx, Cube.X + Dx})
    for (float Y : {Cube.Y - Dy, Cube.Y + Dy})
      for (float Z : {Cube.Z - Dz, Cube.Z + Dz}) Corners[N++] = QVector3D(X, Y, Z);
}

// A flat text's reading direction and its up direction, both in the plane of the tiles.
void TextAxes(const TChannelText& Text, QVector3D& Right, QVector3D& Up) {
  const float Roll = Text.Roll * std::numbers::pi_v<float> / 180;
  Right = QVector3D(std::cos(Roll), 0, -std::sin(Roll));
  Up = QVector3D(-std::sin(Roll), 0, -std::cos(Roll));
}

// Pixels a changed rectangle is widened by: the edges of anti-aliased and filtered drawing.
constexpr int kBoxMargin = 2;

TColourF ColourOf(TRGB C) { return {C.R / 255.0f, C.G / 255.0f, C.B / 255.0f}; }

// The 3D display lays the overlay onto the tile plane instead of over the viewer, so that the
// touches show on the bars that sense them; the whole viewer is drawn then.
bool OverlayOnTiles(const TViewOptions& Options) {
  return Options.Display3D && !Options.HideChannels && !Options.GestureDemoRunning;
}

// Canvas units onto the plane over the bars.
QMatrix4x4 CanvasToScene(const TOverlay& Overlay, const TViewModel& View) {
  const TCanvasOnTiles P = CanvasOnTiles(Overlay, View.FFlip, View.BarTops());
  return QMatrix4x4(P.PerX.X, P.PerY.X, 0, P.Origin.X, P.PerX.Y, P.PerY.Y, 0, P.Origin.Y, P.PerX.Z, P.PerY.Z, 0,
                    P.Origin.Z, 0, 0, 0, 1);
}

// Collects the overlay's changing primitives as triangles in canvas units. ScaleX and ScaleY
// are pixels per canvas unit, for line widths given in pixels.
class TTriangleSink : public IOverlaySink {
public:
  TTriangleSink(std::vector<float>& Vertices, float ScaleX, float ScaleY) : FV(Vertices), FScaleX(ScaleX), FScaleY(ScaleY) {}

  void Line(const TOverlayLine& L) override {
    // A band of the line's width around it, worked out in pixels.
    const float Dx = (L.X1 - L.X0) * FScaleX, Dy = (L.Y1 - L.Y0) * FScaleY, Length = std::hypot(Dx, Dy);
    if (Length == 0 || FScaleX == 0 || FScaleY == 0) return;
    const float Nx = -Dy / Length * L.Width / 2 / FScaleX, Ny = Dx / Length * L.Width / 2 / FScaleY;
    const TColourF C = ColourOf(L.Colour);
    for (auto [X, Y] : {std::pair{L.X0 + Nx, L.Y0 + Ny}, {L.X1 + Nx, L.Y1 + Ny}, {L.X1 - Nx, L.Y1 - Ny},
                        {L.X0 + Nx, L.Y0 + Ny}, {L.X1 - Nx, L.Y1 - Ny}, {L.X0 - Nx, L.Y0 - Ny}})
      PushColourVertex(FV, X, Y, 0, C, 1, L.Opacity);
  }

  void Ellipse(const TOverlayEllipse& E) override {
    const TColourF C = ColourOf(E.Colour);
    constexpr float Step = 2 * std::numbers::pi_v<float> / kEllipseSegments;
    for (int S = 0; S < kEllipseSegments; ++S) {
      PushColourVertex(FV, E.X, E.Y, 0, C, 1, E.Opacity);
      PushColourVertex(FV, E.X + E.Rx * std::cos(S * Step), E.Y + E.Ry * std::sin(S * Step), 0, C, 1, E.Opacity);
      PushColourVertex(FV, E.X + E.Rx * std::cos((S + 1) * Step), E.Y + E.Ry * std::sin((S + 1) * Step), 0, C, 1,
                       E.Opacity);
    }
  }

private:
  std::vector<float>& FV;
  float FScaleX, FScaleY;
};

}  // namespace

TTrackpadViewWindow::TTrackpadViewWindow(TViewModel& View, const TLiveData& Live, const TViewOptions& Options)
    // The framebuffer keeps what was drawn (an extra one, copied to the window's on each
    // render); a render draws again only what changed.
    : QOpenGLWindow(QOpenGLWindow::PartialUpdateBlit), FView(View), FLive(Live), FOptions(Options) {
  setFormat(SurfaceFormat());
  // Mouse only: a click leaves the keyboard focus, and so the shortcuts, with the main window.
  setFlag(Qt::WindowDoesNotAcceptFocus);
  FView.OnChanged = [this] { update(); };
}

TTrackpadViewWindow::~TTrackpadViewWindow() {
  FView.OnChanged = nullptr;
  if (!isValid()) return;  // never shown: nothing was made
  makeCurrent();
  FDemoScene.reset();
  if (FAtlasTexture) glDeleteTextures(1, &FAtlasTexture);
  if (FLayerTexture) glDeleteTextures(1, &FLayerTexture);
  for (TGlBatch* B : {&FTiles, &FTexts, &FLayerQuad, &FIndicators}) {
    B->Vao.destroy();
    B->Buffer.destroy();
  }
  doneCurrent();
}

QSurfaceFormat TTrackpadViewWindow::SurfaceFormat() {
  QSurfaceFormat Format;
  Format.setRenderableType(QSurfaceFormat::OpenGL);
  Format.setVersion(3, 3);
  Format.setProfile(QSurfaceFormat::CoreProfile);
  Format.setDepthBufferSize(24);
  return Format;
}

void TTrackpadViewWindow::initializeGL() {
  initializeOpenGLFunctions();
  BuildProgram(FColourProgram, kColourVertexShader, kColourFragmentShader);
  BuildProgram(FTextureProgram, kTextureVertexShader, kTextureFragmentShader);
  FTiles.Create(*this, {3, 4}, QOpenGLBuffer::StreamDraw);
  FIndicators.Create(*this, {3, 4}, QOpenGLBuffer::StreamDraw);
  FTexts.Create(*this, {3, 2}, QOpenGLBuffer::StreamDraw);
  FLayerQuad.Create(*this, {3, 2}, QOpenGLBuffer::StreamDraw);
  FLayerBlocks = TPictureBlocks();  // the quads and the picture's texture are made anew
  FLayerTextureSize = QSize();
  FTiles.Vertices.assign(static_cast<size_t>(kBoxFloats) * kLiveChannels, 0.0f);
  FTiles.Upload();
  for (int I = 0; I < kLiveChannels; ++I) {
    FTileFirst[I] = I * kBoxVertices;
    FTileCount[I] = kBoxVertices;
  }
  FDrawn = false;

  QFont Font(QStringLiteral("Arial"));
  Font.setPixelSize(kTextFontPixels);
  FAtlas = std::make_unique<TGlyphAtlas>(Font);
  FAtlasTexture = NewTexture(*this, GL_LINEAR, GL_LINEAR);
  const QImage& Atlas = FAtlas->Image();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Atlas.width(), Atlas.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, Atlas.constBits());

  FLayerTexture = NewTexture(*this, GL_NEAREST, GL_NEAREST);
}

void TTrackpadViewWindow::resizeGL(int, int) {
  FView.Resized();
  FDrawn = false;
}

QMatrix4x4 TTrackpadViewWindow::SceneMatrix() const {
  const float Aspect = height() > 0 ? static_cast<float>(width()) / height() : 1;
  const float HalfWidth = static_cast<float>(kViewTanHalfWidth * kNearPlane);
  QMatrix4x4 Matrix;
  Matrix.frustum(-HalfWidth, HalfWidth, -HalfWidth / Aspect, HalfWidth / Aspect, kNearPlane, kNearPlane + kDepthOfView);
  const TVec3 Eye = FView.Camera.Position(), Target = FView.Camera.Target, Up = FView.Camera.Up();
  Matrix.lookAt(QVector3D(Eye.X, Eye.Y, Eye.Z), QVector3D(Target.X, Target.Y, Target.Z), QVector3D(Up.X, Up.Y, Up.Z));
  return Matrix;
}

QImage TTrackpadViewWindow::Picture() {
  if (!handle()) return {};
  // An update request handled at once renders what update() marked, as the event loop would.
  update();
  QEvent Request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(this, &Request);
  return grabFramebuffer();
}

void TTrackpadViewWindow::ShowGestureDemo(const TGestureDemo& Demo) { FDemoScene = std::make_unique<TGestureDemoScene>(Demo); }

void TTrackpadViewWindow::paintGL() {
  const QSize Pixels = size() * devicePixelRatio();
  if (Pixels.isEmpty()) return;
  const QMatrix4x4 Matrix = SceneMatrix();
  const GLuint Framebuffer = defaultFramebufferObject();
  const bool Demo = FDemoScene && FDemoScene->BeginRender();
  // Every tile and text is placed again when the buffers or the camera are new; the whole viewer
  // is drawn also when the framebuffer is new, and for the demo and the overlay on the bars.
  const bool Rebuild = !FPartial || !FDrawn || Pixels != FDrawnSize || Matrix != FDrawnMatrix;
  const bool All = Rebuild || Demo || Framebuffer != FDrawnFramebuffer || OverlayOnTiles(FOptions);
  TDirtyRects& Dirty = FDirty;
  Dirty.Clear();
  UpdateTiles(Matrix, Rebuild, Dirty);
  UpdateTexts(Matrix, Rebuild, Dirty);
  UpdateOverlayLayer(Dirty);
  const QRect Indicators = BuildIndicators();
  Dirty.Add(FIndicatorBox);  // where they were
  Dirty.Add(Indicators);
  FIndicatorBox = Indicators;
  const QRect Whole(QPoint(0, 0), Pixels);
  if (All) {
    Dirty.Clear();
    Dirty.Add(Whole);
  }
  Dirty.ClipTo(Whole);
  JoinCrowdedParts(Dirty);
  FDrawn = true;
  FDrawnFramebuffer = Framebuffer;
  FDrawnSize = Pixels;
  FDrawnMatrix = Matrix;
  if (Dirty.Empty()) return;

  FFlat = FlatSeenFromAbove();
  glViewport(0, 0, Pixels.width(), Pixels.height());
  if (Dirty.Count() == 1 && *Dirty.begin() == Whole) {
    DrawScene(Matrix);  // without the scissor the clear is a plain fill
    if (Demo) FDemoScene->Paint(Matrix, Pixels, static_cast<float>(devicePixelRatio()));
    return;
  }
  // Each changed part drawn as a whole render would draw it, clipped to the part.
  glEnable(GL_SCISSOR_TEST);
  for (const QRect& Part : Dirty) {
    glScissor(Part.x(), Part.y(), Part.width(), Part.height());
    DrawScene(Matrix, &Part);
  }
  glDisable(GL_SCISSOR_TEST);
}

// Each part costs a pass over the scene: parts that fill most of the rectangle around them (as
// when every tile changed) are drawn as that one rectangle.
void TTrackpadViewWindow::JoinCrowdedParts(TDirtyRects& Dirty) {
  if (Dirty.Count() < 2) return;
  const auto Area = [](const QRect& R) { return static_cast<long long>(R.width()) * R.height(); };
  long long Parts = 0;
  for (const QRect& Part : Dirty) Parts += Area(Part);
  const QRect Bounds = Dirty.Bounds();
  if (2 * Parts < Area(Bounds)) return;
  Dirty.Clear();
  Dirty.Add(Bounds);
}

void TTrackpadViewWindow::DrawMeeting(const std::array<QRect, kLiveChannels>& Boxes,
                                      const std::array<GLint, kLiveChannels>& First,
                                      const std::array<GLsizei, kLiveChannels>& Count, const QRect& Part) {
  // Neighbours in the batch join into one range.
  int Ranges = 0;
  for (int I = 0; I < kLiveChannels; ++I) {
    if (Count[I] <= 0 || !Boxes[I].intersects(Part)) continue;
    if (Ranges > 0 && FDrawFirst[Ranges - 1] + FDrawCount[Ranges - 1] == First[I]) {
      FDrawCount[Ranges - 1] += Count[I];
    } else {
      FDrawFirst[Ranges] = First[I];
      FDrawCount[Ranges++] = Count[I];
    }
  }
  for (int R = 0; R < Ranges; ++R) glDrawArrays(GL_TRIANGLES, FDrawFirst[R], FDrawCount[R]);
}

void TTrackpadViewWindow::DrawScene(const QMatrix4x4& Matrix, const QRect* Part) {
  glClearColor(kViewBackground[0], kViewBackground[1], kViewBackground[2], 1);
  glClear(FFlat ? GL_COLOR_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied colours throughout

  // Tiles, opaque.
  if (!FFlat) glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  FColourProgram.bind();
  FColourProgram.setUniformValue("Matrix", Matrix);
  if (Part) {
    FTiles.Vao.bind();
    DrawMeeting(FTileBoxes, FTileFirst, FTileCount, *Part);
    FTiles.Vao.release();
  } else {
    FTiles.Draw(*this, kColourVertex);
  }
  glDisable(GL_CULL_FACE);

  // Texts, from the glyph atlas in one draw.
  glEnable(GL_BLEND);
  glDepthMask(GL_FALSE);
  FTextureProgram.bind();
  FTextureProgram.setUniformValue("Matrix", Matrix);
  FTextureProgram.setUniformValue("Picture", 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, FAtlasTexture);
  if (Part && !FTexts.Vertices.empty()) {
    FTexts.Vao.bind();
    DrawMeeting(FTextBoxes, FTextFirst, FTextCount, *Part);
    FTexts.Vao.release();
  } else {
    FTexts.Draw(*this, kTextureVertex);
  }
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);

  // The overlay picture over the whole viewer, or on the tiles, where it has anything; its quads
  // are in viewer units.
  QMatrix4x4 LayerMatrix;
  if (OverlayOnTiles(FOptions)) {
    const TOverlay Overlay(FLive, FOptions, FView.FFlip);
    QMatrix4x4 ViewerToCanvas;
    ViewerToCanvas.translate(Overlay.XRes / 2, Overlay.YRes / 2);
    ViewerToCanvas.scale(Overlay.XRes / 2, -Overlay.YRes / 2);
    LayerMatrix = Matrix * CanvasToScene(Overlay, FView) * ViewerToCanvas;
  }
  FTextureProgram.setUniformValue("Matrix", LayerMatrix);
  glBindTexture(GL_TEXTURE_2D, FLayerTexture);
  FLayerQuad.Draw(*this, kTextureVertex);

  // The indicators over it.
  FColourProgram.bind();
  FColourProgram.setUniformValue("Matrix", FCanvasMatrix);
  FIndicators.Draw(*this, kColourVertex);
}

bool TTrackpadViewWindow::FlatSeenFromAbove() const {
  float Top = -INFINITY;
  for (const TChannelCube& Cube : FView.GridCubes) {
    if (!Cube.Visible) continue;
    if (Cube.Height != 0) return false;
    Top = std::max(Top, Cube.Y);
  }
  for (const TChannelText& Text : FView.GridText)
    if (Text.Visible) Top = std::max(Top, Text.Y);
  return FView.Camera.Position().Y > Top;
}

QRect TTrackpadViewWindow::ScreenBox(const QMatrix4x4& Matrix, const QVector3D* Corners, int Count) const {
  const float Width = static_cast<float>(width() * devicePixelRatio());
  const float Height = static_cast<float>(height() * devicePixelRatio());
  const QRect Whole(0, 0, static_cast<int>(Width), static_cast<int>(Height));
  float Left = Width, Right = 0, Bottom = Height, Top = 0;
  for (int I = 0; I < Count; ++I) {
    const QVector4D Clip = Matrix * QVector4D(Corners[I], 1);
    if (Clip.w() <= 1e-6f) return Whole;  // behind the eye: no simple outline on the screen
    const float X = (Clip.x() / Clip.w() + 1) / 2 * Width, Y = (Clip.y() / Clip.w() + 1) / 2 * Height;
    Left = std::min(Left, X);
    Right = std::max(Right, X);
    Bottom = std::min(Bottom, Y);
    Top = std::max(Top, Y);
  }
  if (Left > Right || Bottom > Top) return {};
  const QRect Box(QPoint(static_cast<int>(std::floor(Left)) - kBoxMargin, static_cast<int>(std::floor(Bottom)) - kBoxMargin),
                  QPoint(static_cast<int>(std::ceil(Right)) + kBoxMargin, static_cast<int>(std::ceil(Top)) + kBoxMargin));
  return Box & Whole;
}

QRect TTrackpadViewWindow::TileBox(const QMatrix4x4& Matrix, int I) const {
  const TChannelCube& Cube = FView.GridCubes[I];
  if (!Cube.Visible) return {};
  QVector3D Corners[8];
  BoxCorners(Cube, Corners);
  return ScreenBox(Matrix, Corners, 8);
}

QRect TTrackpadViewWindow::TextBox(const QMatrix4x4& Matrix, int I) const {
  const TChannelText& Text = FView.GridText[I];
  if (!Text.Visible || Text.View().empty()) return {};
  QVector3D Right, Up;
  TextAxes(Text, Right, Up);
  float Widest = 0;
  int Lines = 0;
  for (const char* Line = Text.Text.data(); *Line; ++Lines) {
    const char* End = Line;
    while (*End && *End != '\n') ++End;
    Widest = std::max(Widest, FAtlas->Width(Line, End) * kTextScale);
    Line = *End ? End + 1 : End;
  }
  const QVector3D Anchor(Text.X, Text.Y, Text.Z), Half = Right * (Widest / 2);
  const QVector3D Down = Up * (Lines * FAtlas->LineHeight() * kTextScale);
  const QVector3D Corners[4] = {Anchor - Half, Anchor + Half, Anchor + Half - Down, Anchor - Half - Down};
  return ScreenBox(Matrix, Corners, 4);
}

void TTrackpadViewWindow::UpdateTiles(const QMatrix4x4& Matrix, bool All, TDirtyRects& Dirty) {
  int First = kLiveChannels, Last = -1;
  for (int I = 0; I < kLiveChannels; ++I) {
    const TChannelCube& Cube = FView.GridCubes[I];
    if (!All && Cube == FDrawnCubes[I]) continue;
    Dirty.Add(FTileBoxes[I]);  // where it was
    FDrawnCubes[I] = Cube;
    PutBox(FTiles.Vertices.data() + static_cast<size_t>(I) * kBoxFloats, Cube);
    FTileBoxes[I] = TileBox(Matrix, I);
    Dirty.Add(FTileBoxes[I]);  // where it is
    First = std::min(First, I);
    Last = I;
  }
  if (Last < First) return;
  // Only the places of the changed tiles go to the buffer.
  FTiles.Buffer.bind();
  const int Offset = First * kBoxFloats * static_cast<int>(sizeof(float));
  FTiles.Buffer.write(Offset, FTiles.Vertices.data() + static_cast<size_t>(First) * kBoxFloats,
                      (Last - First + 1) * kBoxFloats * static_cast<int>(sizeof(float)));
}

void TTrackpadViewWindow::UpdateTexts(const QMatrix4x4& Matrix, bool All, TDirtyRects& Dirty) {
  bool Changed = All;
  for (int I = 0; I < kLiveChannels; ++I) {
    const TChannelText& Text = FView.GridText[I];
    if (!All && Text == FDrawnTexts[I]) continue;
    Dirty.Add(FTextBoxes[I]);
    FDrawnTexts[I] = Text;
    FTextBoxes[I] = TextBox(Matrix, I);
    Dirty.Add(FTextBoxes[I]);
    Changed = true;
  }
  if (!Changed) return;
  BuildTextVertices();
  FTexts.Upload();
}

void TTrackpadViewWindow::BuildTextVertices() {
  std::vector<float>& V = FTexts.Vertices;
  V.clear();
  const float U = 1.0f / FAtlas->Image().width(), Vs = 1.0f / FAtlas->Image().height();
  const float LineHeight = FAtlas->LineHeight() * kTextScale;
  for (int Index = 0; Index < kLiveChannels; ++Index) {
    const TChannelText& Text = FView.GridText[Index];
    FTextFirst[Index] = static_cast<GLint>(V.size() / kTextureVertex);
    FTextCount[Index] = 0;
    if (!Text.Visible) continue;
    QVector3D Right, Up;
    TextAxes(Text, Right, Up);
    const QVector3D Anchor(Text.X, Text.Y, Text.Z);
    const char* Line = Text.Text.data();
    for (int LineIndex = 0; *Line; ++LineIndex) {
      const char* End = Line;
      while (*End && *End != '\n') ++End;
      QVector3D Pen = Anchor - Right * (FAtlas->Width(Line, End) * kTextScale / 2) - Up * (LineIndex * LineHeight);
      for (const char* C = Line; C != End; ++C) {
        const TGlyphAtlas::TGlyph* G = FAtlas->Find(*C);
        if (!G) continue;  // the carriage return of two-line texts
        const QVector3D W = Right * (G->Advance * kTextScale), H = Up * LineHeight;
        const QVector3D Corners[4] = {Pen, Pen + W, Pen + W - H, Pen - H};
        const float S0 = G->Source.left() * U, S1 = G->Source.right() * U;
        const float T0 = G->Source.top() * Vs, T1 = G->Source.bottom() * Vs;
        const float Tex[4][2] = {{S0, T0}, {S1, T0}, {S1, T1}, {S0, T1}};
        for (int I : {0, 1, 2, 0, 2, 3})
          V.insert(V.end(), {Corners[I].x(), Corners[I].y(), Corners[I].z(), Tex[I][0], Tex[I][1]});
        Pen += W;
      }
      Line = *End ? End + 1 : End;
    }
    FTextCount[Index] = static_cast<GLsizei>(V.size() / kTextureVertex) - FTextFirst[Index];
  }
}

void TTrackpadViewWindow::UploadLayer(const TDirtyRects& Changed) {
  const QImage& Image = FLayer.Image();
  glBindTexture(GL_TEXTURE_2D, FLayerTexture);
  if (FLayerTextureSize != Image.size()) {
    FLayerTextureSize = Image.size();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Image.width(), Image.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, Image.constBits());
    return;
  }
  if (Changed.Empty()) return;
  glPixelStorei(GL_UNPACK_ROW_LENGTH, Image.bytesPerLine() / 4);
  for (const QRect& Part : Changed)
    glTexSubImage2D(GL_TEXTURE_2D, 0, Part.x(), Part.y(), Part.width(), Part.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                    Image.constScanLine(Part.y()) + 4 * Part.x());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void TTrackpadViewWindow::UpdateOverlayLayer(TDirtyRects& Dirty) {
  const QSize Pixels = size() * devicePixelRatio();
  const TDirtyRects& Changed = FLayer.Update(FLive, FOptions, FView.FFlip, FView.DrawingGeneration(), Pixels);
  UploadLayer(Changed);
  if (FLayerBlocks.Update(FLayer.Image(), Changed)) BuildLayerQuads();
  // The picture's first row is the top of the viewer.
  for (const QRect& Part : Changed)
    Dirty.Add(QRect(Part.x(), Pixels.height() - Part.y() - Part.height(), Part.width(), Part.height()));
}

void TTrackpadViewWindow::BuildLayerQuads() {
  std::vector<float>& V = FLayerQuad.Vertices;
  V.clear();
  const QSize Size = FLayer.Image().size();
  if (Size.isEmpty()) return;
  const float W = static_cast<float>(Size.width()), H = static_cast<float>(Size.height());
  for (const QRect& Run : FLayerBlocks.Runs()) {
    // Picture pixels (first row at the top) to the viewer's -1 ... 1, y upwards.
    const float U0 = Run.left() / W, U1 = (Run.right() + 1) / W, V0 = Run.top() / H, V1 = (Run.bottom() + 1) / H;
    const float X0 = 2 * U0 - 1, X1 = 2 * U1 - 1, Y0 = 1 - 2 * V0, Y1 = 1 - 2 * V1;
    V.insert(V.end(), {X0, Y0, 0, U0, V0, X1, Y0, 0, U1, V0, X1, Y1, 0, U1, V1,
                       X0, Y0, 0, U0, V0, X1, Y1, 0, U1, V1, X0, Y1, 0, U0, V1});
  }
  if (!V.empty()) FLayerQuad.Upload();
}

QRect TTrackpadViewWindow::BuildIndicators() {
  FIndicators.Vertices.clear();
  const TOverlay Overlay(FLive, FOptions, FView.FFlip);
  const float Ratio = static_cast<float>(devicePixelRatio());
  const float ScaleX = Overlay.XRes > 0 ? width() * Ratio / Overlay.XRes : 0;
  const float ScaleY = Overlay.YRes > 0 ? height() * Ratio / Overlay.YRes : 0;
  TTriangleSink Sink(FIndicators.Vertices, ScaleX, ScaleY);
  Overlay.DrawIndicators(FLive, FOptions, Sink);
  FCanvasMatrix.setToIdentity();
  if (OverlayOnTiles(FOptions))
    FCanvasMatrix = SceneMatrix() * CanvasToScene(Overlay, FView);
  else
    FCanvasMatrix.ortho(0, Overlay.XRes, Overlay.YRes, 0, -1, 1);
  if (FIndicators.Vertices.empty()) return {};
  FIndicators.Upload();
  float Left = INFINITY, Right = -INFINITY, Top = INFINITY, Bottom = -INFINITY;
  for (size_t I = 0; I < FIndicators.Vertices.size(); I += kColourVertex) {
    Left = std::min(Left, FIndicators.Vertices[I]);
    Right = std::max(Right, FIndicators.Vertices[I]);
    Top = std::min(Top, FIndicators.Vertices[I + 1]);
    Bottom = std::max(Bottom, FIndicators.Vertices[I + 1]);
  }
  const int Height = static_cast<int>(height() * Ratio);
  return QRect(QPoint(static_cast<int>(std::floor(Left * ScaleX)) - kBoxMargin,
                      Height - static_cast<int>(std::ceil(Bottom * ScaleY)) - kBoxMargin),
               QPoint(static_cast<int>(std::ceil(Right * ScaleX)) + kBoxMargin,
                      Height - static_cast<int>(std::floor(Top * ScaleY)) + kBoxMargin));
}

void TTrackpadViewWindow::mousePressEvent(QMouseEvent* Event) {
  FPressedAt = Event->position().toPoint();
  FDragged = false;
  FView.MouseDown(FPressedAt.x(), FPressedAt.y());
}

void TTrackpadViewWindow::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  if ((At - FPressedAt).manhattanLength() > kClickSlack) FDragged = true;
  unsigned State = 0;
  if (Event->buttons() & Qt::LeftButton) State |= kMouseLeft;
  if (Event->buttons() & Qt::RightButton) State |= kMouseRight;
  if (Event->buttons() & Qt::MiddleButton) State |= kMouseMiddle;
  if (Event->modifiers() & Qt::ShiftModifier) State |= kShiftKey;
  if (Event->modifiers() & Qt::ControlModifier) State |= kCtrlKey;
  if (Event->modifiers() & Qt::AltModifier) State |= kAltKey;
  FView.MouseMove(State, At.x(), At.y(), isActive(), FOptions);
}

void TTrackpadViewWindow::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || FDragged) return;
  emit ViewerClicked();
  const int Channel = ChannelAt(Event->position().toPoint());
  if (Channel >= 0) emit ChannelClicked(Channel);
}

int TTrackpadViewWindow::ChannelAt(QPoint At) const { return FView.CubeAt(At.x(), At.y(), width(), height()); }

// Compiled here rather than with the other windows, which see the session's own view types.
#include "moc_TrackpadViewWindow.cpp"
