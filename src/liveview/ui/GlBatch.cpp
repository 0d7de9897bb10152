/*
 * Sets up and feeds TGlBatch and two small GL helpers. Create makes the vertex array and buffer
 * and describes the interleaved float layout once. Upload replaces the buffer's whole contents
 * with Vertices. Draw binds the vertex array and draws the vertices. Create must come before
 * Upload and Draw, all with the same context current.
 */
#include "liveview/ui/GlBatch.h"

void TGlBatch::Create(QOpenGLExtraFunctions& Gl, std::initializer_list<int> Layout, QOpenGLBuffer::UsagePattern Usage) {
  Vao.create();
  Vao.bind();
  Buffer.create();
  Buffer.setUsagePattern(Usage);
  Buffer.bind();
  int Stride = 0;
  // The stride is the sum of the sizes. With Layout {3, 4}, a vertex is 7 floats (28 bytes), and
  // the second attribute starts at float 3 (byte 12).
  for (int Size : Layout) Stride += Size;
  GLuint Location = 0;
  int Offset = 0;
  for (int Size : Layout) {
    Gl.glEnableVertexAttribArray(Location);
    Gl.glVertexAttribPointer(Location++, Size, GL_FLOAT, GL_FALSE, Stride * static_cast<int>(sizeof(float)),
                             reinterpret_cast<const void*>(Offset * sizeof(float)));
    Offset += Size;
  }
  Vao.release();
}

void TGlBatch::Upload() {
  Buffer.bind();
  Buffer.allocate(Vertices.data(), static_cast<int>(Vertices.size() * sizeof(float)));
}

void TGlBatch::Draw(QOpenGLExtraFunctions& Gl, int FloatsPerVertex, GLenum Mode) {
  if (Vertices.empty()) return;
  Vao.bind();
  Gl.glDrawArrays(Mode, 0, static_cast<GLsizei>(Vertices.size() / FloatsPerVertex));
  Vao.release();
}

void BuildProgram(QOpenGLShaderProgram& Program, const char* VertexSource, const char* FragmentSource) {
  Program.addShaderFromSourceCode(QOpenGLShader::Vertex, VertexSource);
  Program.addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentSource);
  Program.link();
}

GLuint NewTexture(QOpenGLExtraFunctions& Gl, GLint MinFilter, GLint MagFilter, GLint WrapS) {
  GLuint Texture = 0;
  Gl.glGenTextures(1, &Texture);
  Gl.glBindTexture(GL_TEXTURE_2D, Texture);
  Gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, MinFilter);
  Gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, MagFilter);
  Gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, WrapS);
  Gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return Texture;
}
