/*
 * Draws the gesture demo over the viewer with OpenGL: a soft shadow and a lit, textured ball or
 * box at the demo's position, its walls as translucent kerbs, and a text band at the top. Geometry
 * goes into CPU-side vertex vectors of four batches, which are uploaded and drawn. The sphere and
 * the box are built once; the other batches are refilled every frame, and FFlat is shared by the
 * shadow, the walls and the band in turn. Paint creates the GL objects lazily on its first call
 * while the demo runs, and the destructor frees them only if that has happened. Each paint step
 * sets its own depth and blend state, so the order shadow, object, walls, text matters.
 */
#include "liveview/ui/GestureDemoScene.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "liveview/ui/ColourShader.h"
#include "liveview/ui/GlyphAtlas.h"

namespace {

// The sum of the {3, 3, 2} attribute sizes the lit batches are created with in Initialize.
constexpr int kLitVertex = 8;     // x, y, z, nx, ny, nz, u, v
// Matches FText's {2, 2} layout; x and y are canvas pixels under PaintText's orthographic matrix.
constexpr int kTextVertex = 4;    // x, y (pixels from the top left), u, v
// 24 rings by 48 segments, two triangles a quad: 24 * 48 * 6 = 6912 vertices.
constexpr int kSphereRings = 24;
constexpr int kSphereSegments = 48;
// The shadow is a fan of 40 triangles round its centre.
constexpr int kShadowSegments = 40;
// 2:1, like the sphere's 360 degrees around against 180 from pole to pole, so square checks stay
// roughly square on the ball.
constexpr int kMaterialWidth = 512, kMaterialHeight = 256;

// The light of the scene (GLLightSource1), relative to the view's target.
constexpr float kLightOffset[3] = {0, 20, 60};
// Shade is 0.35 + 0.75 * cos of the light angle, up to 1.1 face-on, which the fragment shader
// clamps to 1.
constexpr float kAmbient = 0.35f;
constexpr float kDiffuse = 0.75f;

constexpr float kFloorY = -1.0f;          // the top of the flat channel tiles
constexpr float kShadowLift = 0.02f;      // above the tiles
constexpr float kShadowOpacity = 0.45f;
// The walls stand as low kerbs of faint glass: at their full height the near one would hide the
// pad from the demo camera.
constexpr float kWallHeight = 2.5f;
// Sides and bottom use this; the top uses kWallEdgeOpacity, so the kerb shows a brighter rim.
constexpr float kWallOpacity = 0.3f;
constexpr float kWallColour[3] = {0.62f, 0.74f, 1.0f};
constexpr float kWallEdgeOpacity = 0.6f;

// The gesture band: white bold letters of 27 pixels on the viewer's background colour.
constexpr int kTextPixels = 27;
// Multiplied by the device pixel ratio in PaintText, like the font size.
constexpr float kBandPadding = 6;  // pixels above and below the lines

// Model places the unit mesh in the world; normals go through mat3(Model) and are renormalised per
// fragment.
const char* const kLitVertexShader = R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 1) in vec3 Normal;
layout(location = 2) in vec2 TexturePosition;
uniform mat4 Scene;
uniform mat4 Model;
out vec3 WorldPosition;
out vec3 WorldNormal;
out vec2 VertexTexture;
void main() {
  vec4 World = Model * vec4(Position, 1.0);
  WorldPosition = World.xyz;
  WorldNormal = mat3(Model) * Normal;
  VertexTexture = TexturePosition;
  gl_Position = Scene * World;
}
)";
// Diffuse lighting from a point light, clamped to 1 per channel and always opaque, so the object
// needs no blending.
const char* const kLitFragmentShader = R"(#version 330 core
in vec3 WorldPosition;
in vec3 WorldNormal;
in vec2 VertexTexture;
uniform sampler2D Picture;
uniform vec3 Light;
uniform float Ambient;
uniform float Diffuse;
out vec4 FragmentColour;
void main() {
  vec3 N = normalize(WorldNormal);
  vec3 L = normalize(Light - WorldPosition);
  float Shade = Ambient + Diffuse * max(dot(N, L), 0.0);
  vec4 Texel = texture(Picture, VertexTexture);
  FragmentColour = vec4(min(Texel.rgb * Shade, vec3(1.0)), 1.0);
}
)";
// Positions are canvas pixels, mapped by the orthographic Matrix.
const char* const kTextVertexShader = R"(#version 330 core
layout(location = 0) in vec2 Position;
layout(location = 1) in vec2 TexturePosition;
uniform mat4 Matrix;
out vec2 VertexTexture;
void main() { gl_Position = Matrix * vec4(Position, 0.0, 1.0); VertexTexture = TexturePosition; }
)";
// Opacity scales colour and alpha alike, as the premultiplied blend set in Paint expects.
const char* const kTextFragmentShader = R"(#version 330 core
in vec2 VertexTexture;
uniform sampler2D Picture;
uniform float Opacity;
out vec4 FragmentColour;
void main() { FragmentColour = texture(Picture, VertexTexture) * Opacity; }
)";

// Appends one vertex in kLitVertex order.
void PushLit(std::vector<float>& V, const QVector3D& P, const QVector3D& N, float U, float Tv) {
  V.insert(V.end(), {P.x(), P.y(), P.z(), N.x(), N.y(), N.z(), U, Tv});
}

void PushColour(std::vector<float>& V, float X, float Y, float Z, const float (&C)[3], float Shade, float Alpha) {
  V.insert(V.end(), {X, Y, Z, C[0] * Shade * Alpha, C[1] * Shade * Alpha, C[2] * Shade * Alpha, Alpha});
}

// The unit sphere of radius 0.5, pictures wrapped once around it.
void BuildSphere(std::vector<float>& V) {
  // Theta runs from 0 at the top pole (y = 1) to pi at the bottom; Phi goes once around.
  constexpr float Pi = std::numbers::pi_v<float>;
  const auto At = [](int Ring, int Segment) {
    const float Theta = Pi * Ring / kSphereRings, Phi = 2 * Pi * Segment / kSphereSegments;
    return QVector3D(std::sin(Theta) * std::cos(Phi), std::cos(Theta), std::sin(Theta) * std::sin(Phi));
  };
  for (int R = 0; R < kSphereRings; ++R)
    for (int S = 0; S < kSphereSegments; ++S) {
      // S + 1 reaches kSphereSegments on the last column; its point equals segment 0 but its u is
      // 1, so the picture closes round the ball without running backwards.
      const int Corners[6][2] = {{R, S}, {R + 1, S}, {R + 1, S + 1}, {R, S}, {R + 1, S + 1}, {R, S + 1}};
      for (const auto& [Ring, Segment] : Corners) {
        const QVector3D N = At(Ring, Segment);
        // The unit normal halved is the point on the radius-0.5 sphere; u follows the segment, v
        // the ring.
        PushLit(V, N * 0.5f, N, static_cast<float>(Segment) / kSphereSegments, static_cast<float>(Ring) / kSphereRings);
      }
    }
}

// The 2 x 2 x 2 box, each face showing the whole picture.
void BuildBox(std::vector<float>& V) {
  const QVector3D Normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const QVector3D& N : Normals) {
    // Two directions across the face.
    const QVector3D A = std::abs(N.y()) > 0.5f ? QVector3D(1, 0, 0) : QVector3D(0, 1, 0);
    // B = N x A completes the face frame; the corners N plus or minus A plus or minus B put every
    // face at distance 1, so the box spans -1 to 1 on each axis.
    const QVector3D B = QVector3D::crossProduct(N, A);
    const QVector3D P[4] = {N - A - B, N + A - B, N + A + B, N - A + B};
    const float Uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Two triangles a face, corners 0,1,2 and 0,2,3, with uv from (0,0) to (1,1).
    for (int I : {0, 1, 2, 0, 2, 3}) PushLit(V, P[I], N, Uv[I][0], Uv[I][1]);
  }
}

}  // namespace

// ---- Materials ----

QImage DemoMaterialPicture(int Material) {
  // RGBA8888 bytes match the GL_RGBA, GL_UNSIGNED_BYTE upload in Initialize.
  QImage Picture(kMaterialWidth, kMaterialHeight, QImage::Format_RGBA8888);
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  switch (Material) {
    // Any material number other than 1 or 2 gets the beach ball.
    default:
    case 0: {  // a beach ball: six coloured segments between white caps
      const QColor Segments[] = {QColor(230, 40, 40), QColor(250, 210, 30), QColor(30, 110, 230),
                                 QColor(245, 245, 245), QColor(40, 180, 70), QColor(250, 130, 20)};
      // 512 / 6 = 85 pixels a stripe, a sixth of the way round the sphere.
      const int Width = kMaterialWidth / 6;
      for (int I = 0; I < 6; ++I) Painter.fillRect(I * Width, 0, Width + 1, kMaterialHeight, Segments[I]);
      // 256 / 9 = 28 rows at the top and the bottom cover the poles, where v is 0 and 1.
      Painter.fillRect(0, 0, kMaterialWidth, kMaterialHeight / 9, Qt::white);
      Painter.fillRect(0, kMaterialHeight - kMaterialHeight / 9, kMaterialWidth, kMaterialHeight / 9, Qt::white);
      break;
    }
    case 1: {  // a chequered ball
      // About 43 x 43 pixels a square, so 12 checks around and 6 from pole to pole; the +1 below
      // covers the rounding of the integer division.
      const int Across = 12, Down = 6;
      for (int X = 0; X < Across; ++X)
        for (int Y = 0; Y < Down; ++Y)
          Painter.fillRect(X * kMaterialWidth / Across, Y * kMaterialHeight / Down, kMaterialWidth / Across + 1,
                           kMaterialHeight / Down + 1, (X + Y) % 2 ? QColor(20, 60, 170) : QColor(235, 240, 250));
      break;
    }
    case 2: {  // a banded planet with spots
      for (int Y = 0; Y < kMaterialHeight; ++Y) {
        // Both factors lie in -1 to 1, so Band stays in 0 to 1 and picks each row's shade between
        // dark and light brown.
        const double Band = 0.5 + 0.5 * std::sin(Y * 0.11) * std::cos(Y * 0.037);
        Painter.setPen(QColor(static_cast<int>(150 + 90 * Band), static_cast<int>(80 + 70 * Band), static_cast<int>(30 + 40 * Band)));
        Painter.drawLine(0, Y, kMaterialWidth, Y);
      }
      Painter.setPen(Qt::NoPen);
      Painter.setBrush(QColor(120, 30, 20));
      Painter.drawEllipse(QPointF(kMaterialWidth * 0.3, kMaterialHeight * 0.62), 38, 22);
      Painter.setBrush(QColor(250, 235, 200));
      Painter.drawEllipse(QPointF(kMaterialWidth * 0.72, kMaterialHeight * 0.35), 26, 14);
      break;
    }
  }
  return Picture;
}

// ---- The scene ----

TGestureDemoScene::TGestureDemoScene(const TGestureDemo& Demo) : FDemo(Demo) {}

TGestureDemoScene::~TGestureDemoScene() {
  // Nothing was created before Initialize, so there is nothing to free.
  if (!FInitialized) return;
  glDeleteTextures(static_cast<GLsizei>(FMaterials.size()), FMaterials.data());
  glDeleteTextures(1, &FAtlasTexture);
  for (TGlBatch* B : {&FSphere, &FBox, &FFlat, &FText}) {
    B->Vao.destroy();
    B->Buffer.destroy();
  }
}

// True while the demo runs and for one more call after it stops: running gives true, the first
// stopped call gives false || true, the next false.
bool TGestureDemoScene::BeginRender() {
  const bool Whole = FDemo.Running() || FShown;
  FShown = FDemo.Running();
  return Whole;
}

// Translate, turn about y, pitch about x, then scale, so the scale applies along the object's own
// axes; the sphere gets an extra half turn before its scale.
QMatrix4x4 TGestureDemoScene::ObjectMatrix(const TGestureDemo& Demo) {
  QMatrix4x4 M;
  const TVec3& P = Demo.Turner.Position;
  M.translate(static_cast<float>(P.X), static_cast<float>(P.Y), static_cast<float>(P.Z));
  M.rotate(static_cast<float>(Demo.Turner.TurnAngle), 0, 1, 0);
  M.rotate(static_cast<float>(Demo.Pitcher.PitchAngle), 1, 0, 0);
  if (Demo.SphereShown()) {
    M.rotate(180, 0, 1, 0);
    M.scale(static_cast<float>(Demo.SphereScale.X), static_cast<float>(Demo.SphereScale.Y),
            static_cast<float>(Demo.SphereScale.Z));
  } else {
    M.scale(static_cast<float>(Demo.BoxScale.X), static_cast<float>(Demo.BoxScale.Y), static_cast<float>(Demo.BoxScale.Z));
  }
  return M;
}

void TGestureDemoScene::Initialize() {
  initializeOpenGLFunctions();
  BuildProgram(FLitProgram, kLitVertexShader, kLitFragmentShader);
  BuildProgram(FColourProgram, kColourVertexShader, kColourFragmentShader);
  BuildProgram(FTextProgram, kTextVertexShader, kTextFragmentShader);
  // Lit batches carry position, normal and uv; FFlat carries position and premultiplied rgba for
  // the colour shader; FText carries pixel position and uv.
  FSphere.Create(*this, {3, 3, 2}, QOpenGLBuffer::DynamicDraw);
  FBox.Create(*this, {3, 3, 2}, QOpenGLBuffer::DynamicDraw);
  FFlat.Create(*this, {3, 4}, QOpenGLBuffer::DynamicDraw);
  FText.Create(*this, {2, 2}, QOpenGLBuffer::DynamicDraw);
  // The sphere and the box are uploaded here once; PaintObject only draws them.
  BuildSphere(FSphere.Vertices);
  FSphere.Upload();
  BuildBox(FBox.Vertices);
  FBox.Upload();

  for (int M = 0; M < kDemoMaterials; ++M) {
    const QImage Picture = DemoMaterialPicture(M);
    // Mipmapped, repeating textures, so u wraps round the sphere and the ball stays smooth when
    // small.
    FMaterials[M] = NewTexture(*this, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Picture.width(), Picture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 Picture.constBits());
    glGenerateMipmap(GL_TEXTURE_2D);
  }
  // Its image arrives in PaintText, when the atlas is first built.
  FAtlasTexture = NewTexture(*this, GL_LINEAR, GL_LINEAR);
  FInitialized = true;
}

void TGestureDemoScene::Paint(const QMatrix4x4& Scene, QSize Pixels, float Ratio) {
  // While the demo is stopped nothing is drawn and no GL object is created.
  if (!FDemo.Running()) return;
  if (!FInitialized) Initialize();
  glViewport(0, 0, Pixels.width(), Pixels.height());
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);  // premultiplied colours, as the viewer draws
  // Only depth is cleared: the viewer's picture under the demo stays.
  glClear(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_TRUE);
  PaintObject(Scene);
  PaintFlat(Scene);
  PaintText(Pixels, Ratio);
  // Leaves the depth test off and depth writes on for whatever draws next.
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

// The shadow on the pad first, then the ball (or the box) over it.
void TGestureDemoScene::PaintObject(const QMatrix4x4& Scene) {
  std::vector<float>& V = FFlat.Vertices;
  V.clear();
  // The shadow is drawn a tenth smaller than the object.
  const float Radius = static_cast<float>(FDemo.ObjectRadius()) * 0.9f;
  const TVec3& P = FDemo.Turner.Position;
  const float Cx = static_cast<float>(P.X), Cz = static_cast<float>(P.Z), Y = kFloorY + kShadowLift;
  constexpr float Black[3] = {0, 0, 0};
  constexpr float Step = 2 * std::numbers::pi_v<float> / kShadowSegments;
  // Centre at kShadowOpacity, rim at alpha 0: interpolation across each triangle gives the soft
  // edge.
  for (int S = 0; S < kShadowSegments; ++S) {
    PushColour(V, Cx, Y, Cz, Black, 1, kShadowOpacity);
    PushColour(V, Cx + Radius * std::cos(S * Step), Y, Cz + Radius * std::sin(S * Step), Black, 1, 0);
    PushColour(V, Cx + Radius * std::cos((S + 1) * Step), Y, Cz + Radius * std::sin((S + 1) * Step), Black, 1, 0);
  }
  FFlat.Upload();
  // With the depth test off the disc neither tests nor writes depth, so the tiles never cut it and
  // it never hides the object.
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  FColourProgram.bind();
  FColourProgram.setUniformValue("Matrix", Scene);
  FFlat.Draw(*this, kColourVertex);

  // The object is opaque: depth on so the closed solid hides its back, blending off.
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  FLitProgram.bind();
  FLitProgram.setUniformValue("Scene", Scene);
  FLitProgram.setUniformValue("Model", ObjectMatrix(FDemo));
  // The light sits at a fixed offset from the camera's default target, not from the object, so the
  // shading changes as the object moves.
  const TVec3& Target = TViewCamera::kDefaultTarget;
  FLitProgram.setUniformValue("Light", QVector3D(static_cast<float>(Target.X) + kLightOffset[0],
                                                 static_cast<float>(Target.Y) + kLightOffset[1],
                                                 static_cast<float>(Target.Z) + kLightOffset[2]));
  FLitProgram.setUniformValue("Ambient", kAmbient);
  FLitProgram.setUniformValue("Diffuse", kDiffuse);
  FLitProgram.setUniformValue("Picture", 0);
  glActiveTexture(GL_TEXTURE0);
  const bool Sphere = FDemo.SphereShown();
  // The box always uses material 0; the sphere's Material is clamped to 0 to kDemoMaterials - 1.
  glBindTexture(GL_TEXTURE_2D, FMaterials[Sphere ? std::clamp(FDemo.Material, 0, kDemoMaterials - 1) : 0]);
  (Sphere ? FSphere : FBox).Draw(*this, kLitVertex);  // closed solids: the depth test hides their back
}

// The walls as kerbs of faint glass with a brighter top, over the ball where they stand before it.
void TGestureDemoScene::PaintFlat(const QMatrix4x4& Scene) {
  std::vector<float>& V = FFlat.Vertices;
  V.clear();
  for (const TDemoWall& Wall : FDemo.Walls()) {
    // The wall's footprint comes from its centre and size in x and z; the height is fixed, from
    // the tile tops.
    const float X0 = static_cast<float>(Wall.Centre.X - Wall.Size.X / 2), X1 = static_cast<float>(Wall.Centre.X + Wall.Size.X / 2);
    const float Y0 = kFloorY, Y1 = kFloorY + kWallHeight;
    const float Z0 = static_cast<float>(Wall.Centre.Z - Wall.Size.Z / 2), Z1 = static_cast<float>(Wall.Centre.Z + Wall.Size.Z / 2);
    const auto Quad = [&](const float (&P)[4][3], float Shade, float Alpha) {
      for (int I : {0, 1, 2, 0, 2, 3}) PushColour(V, P[I][0], P[I][1], P[I][2], kWallColour, Shade, Alpha);
    };
    const float Faces[6][4][3] = {
        {{X0, Y1, Z0}, {X1, Y1, Z0}, {X1, Y1, Z1}, {X0, Y1, Z1}},  // top
        {{X0, Y0, Z0}, {X0, Y1, Z0}, {X0, Y1, Z1}, {X0, Y0, Z1}},  // the two long sides
        {{X1, Y0, Z0}, {X1, Y1, Z0}, {X1, Y1, Z1}, {X1, Y0, Z1}},
        {{X0, Y0, Z0}, {X1, Y0, Z0}, {X1, Y1, Z0}, {X0, Y1, Z0}},  // the two ends
        {{X0, Y0, Z1}, {X1, Y0, Z1}, {X1, Y1, Z1}, {X0, Y1, Z1}},
        {{X0, Y0, Z0}, {X1, Y0, Z0}, {X1, Y0, Z1}, {X0, Y0, Z1}},  // bottom
    };
    // Fixed shades stand in for lighting: top brightest, ends darker than sides, bottom darkest.
    const float Shades[6] = {1.0f, 0.8f, 0.8f, 0.65f, 0.65f, 0.5f};
    for (int F = 0; F < 6; ++F) Quad(Faces[F], Shades[F], F == 0 ? kWallEdgeOpacity : kWallOpacity);
  }
  FFlat.Upload();
  // Depth test on but writes off: walls behind the object are hidden, those in front blend over
  // it, and walls never hide one another.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  FColourProgram.bind();
  FColourProgram.setUniformValue("Matrix", Scene);
  FFlat.Draw(*this, kColourVertex);
  // Writes back on, test off, as Paint leaves it.
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
}

// The band over the top of the viewer with the gesture and, under it, its value.
void TGestureDemoScene::PaintText(QSize Pixels, float Ratio) {
  // Rebuilt on the first call and whenever the device pixel ratio changes: 27 pixels at ratio 2
  // give a 54-pixel font.
  if (!FAtlas || FAtlasRatio != Ratio) {
    QFont Font(QStringLiteral("Arial"));
    Font.setBold(true);
    Font.setPixelSize(static_cast<int>(std::lround(kTextPixels * Ratio)));
    FAtlas = std::make_unique<TGlyphAtlas>(Font);
    FAtlasRatio = Ratio;
    const QImage& Atlas = FAtlas->Image();
    glBindTexture(GL_TEXTURE_2D, FAtlasTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Atlas.width(), Atlas.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, Atlas.constBits());
  }
  // The second line shows only when the first is not empty and BottomText is not empty; with both
  // empty the band is still one line high.
  const std::string_view Lines[2] = {FDemo.Text(), FDemo.Text().empty() ? std::string_view() : std::string_view(FDemo.BottomText)};
  const int LineCount = Lines[1].empty() ? 1 : 2;
  const float LineHeight = FAtlas->LineHeight();
  // Two lines of 32 pixels at ratio 1 give 2 * 32 + 2 * 6 = 76 pixels.
  const float BandHeight = LineCount * LineHeight + 2 * kBandPadding * Ratio;
  const float Width = static_cast<float>(Pixels.width());

  QMatrix4x4 Canvas;
  // Canvas pixels with y down: top at 0, bottom at the viewer's height.
  Canvas.ortho(0, Width, static_cast<float>(Pixels.height()), 0, -1, 1);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);

  // The band, in the viewer's background colour.
  std::vector<float>& B = FFlat.Vertices;
  B.clear();
  const float Band[4][3] = {{0, 0, 0}, {Width, 0, 0}, {Width, BandHeight, 0}, {0, BandHeight, 0}};
  // An opaque band, so the scene does not show through the text.
  for (int I : {0, 1, 2, 0, 2, 3}) PushColour(B, Band[I][0], Band[I][1], Band[I][2], kViewBackground, 1, 1);
  FFlat.Upload();
  FColourProgram.bind();
  FColourProgram.setUniformValue("Matrix", Canvas);
  FFlat.Draw(*this, kColourVertex);

  const float Opacity = static_cast<float>(FDemo.TextOpacity());
  // At zero opacity the band stays, without text.
  if (Opacity <= 0) return;
  std::vector<float>& V = FText.Vertices;
  V.clear();
  // The size of one atlas texel in texture coordinates, turning Source pixels into 0 to 1.
  const float U = 1.0f / FAtlas->Image().width(), Vs = 1.0f / FAtlas->Image().height();
  for (int L = 0; L < LineCount; ++L) {
    const std::string_view Line = Lines[L];
    // Centred: the line starts at half the width it leaves free.
    float X = (Width - FAtlas->Width(Line.data(), Line.data() + Line.size())) / 2;
    const float Top = kBandPadding * Ratio + L * LineHeight;
    for (char C : Line) {
      const TGlyphAtlas::TGlyph* G = FAtlas->Find(C);
      // Characters without a glyph are skipped and take no room.
      if (!G) continue;
      // Each glyph quad spans its advance and the full line height.
      const float X1 = X + G->Advance, Y1 = Top + LineHeight;
      const float S0 = static_cast<float>(G->Source.left()) * U, S1 = static_cast<float>(G->Source.right()) * U;
      const float T0 = static_cast<float>(G->Source.top()) * Vs, T1 = static_cast<float>(G->Source.bottom()) * Vs;
      const float Q[4][4] = {{X, Top, S0, T0}, {X1, Top, S1, T0}, {X1, Y1, S1, T1}, {X, Y1, S0, T1}};
      for (int I : {0, 1, 2, 0, 2, 3}) V.insert(V.end(), std::begin(Q[I]), std::end(Q[I]));
      X = X1;
    }
  }
  FText.Upload();
  FTextProgram.bind();
  FTextProgram.setUniformValue("Matrix", Canvas);
  FTextProgram.setUniformValue("Picture", 0);
  FTextProgram.setUniformValue("Opacity", Opacity);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, FAtlasTexture);
  FText.Draw(*this, kTextVertex);
}
