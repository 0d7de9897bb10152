#pragma once
// The shader pair of flat, per-vertex coloured geometry, shared by the view and the gesture
// demo's scene: position (location 0, xyz) and premultiplied colour (location 1, rgba), one
// "Matrix" uniform.

inline constexpr int kColourVertex = 7;  // floats a vertex: x, y, z, r, g, b, a (premultiplied)
// The viewer's background, behind the channels and the demo's gesture text.
inline constexpr float kViewBackground[3] = {3 / 255.0f, 0, 55 / 255.0f};

inline constexpr const char* kColourVertexShader = R"(#version 330 core
layout(location = 0) in vec3 Position;
layout(location = 1) in vec4 Colour;
uniform mat4 Matrix;
out vec4 VertexColour;
void main() { gl_Position = Matrix * vec4(Position, 1.0); VertexColour = Colour; }
)";
inline constexpr const char* kColourFragmentShader = R"(#version 330 core
in vec4 VertexColour;
out vec4 FragmentColour;
void main() { FragmentColour = VertexColour; }
)";
