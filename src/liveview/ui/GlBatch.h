#pragma once
// A batch of triangles (or lines) in one vertex buffer: interleaved float attributes, one vertex
// array object, rebuilt on the CPU and uploaded whole. Needs a current OpenGL context.

#include <QOpenGLBuffer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>

#include <initializer_list>
#include <vector>

struct TGlBatch {
  QOpenGLVertexArrayObject Vao;
  QOpenGLBuffer Buffer{QOpenGLBuffer::VertexBuffer};
  std::vector<float> Vertices;

  // Attribute I has Layout[I] floats, in order, at location I.
  void Create(QOpenGLExtraFunctions& Gl, std::initializer_list<int> Layout, QOpenGLBuffer::UsagePattern Usage);
  void Upload();
  // Draws the uploaded vertices; nothing when there are none.
  void Draw(QOpenGLExtraFunctions& Gl, int FloatsPerVertex, GLenum Mode = GL_TRIANGLES);
};

// Compiles and links a program of a vertex and a fragment shader.
void BuildProgram(QOpenGLShaderProgram& Program, const char* VertexSource, const char* FragmentSource);

// A new 2D texture, left bound, with the given filters; clamped at its edges but for S when
// WrapS says otherwise.
GLuint NewTexture(QOpenGLExtraFunctions& Gl, GLint MinFilter, GLint MagFilter, GLint WrapS = GL_CLAMP_TO_EDGE);
