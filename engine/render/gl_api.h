#pragma once
// The OpenGL the renderer draws with: OpenGL 3.3 core through libepoxy on the desktop,
// OpenGL ES 3.0 (WebGL 2) in the browser. The renderer keeps to calls both have, so this
// header and the shader preamble are the only places the two differ.
#if defined(__EMSCRIPTEN__)
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <string>

namespace vantage::render {

#if defined(__EMSCRIPTEN__)
// Precision is part of a uniform's type in GLSL ES, so both stages ask for the same.
inline constexpr const char* kGlslPreamble =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n";
inline constexpr int kRequiredGlVersion = 30;
inline constexpr const char* kRequiredGlName = "WebGL 2 (OpenGL ES 3.0)";
#else
inline constexpr const char* kGlslPreamble = "#version 330 core\n";
inline constexpr int kRequiredGlVersion = 33;
inline constexpr const char* kRequiredGlName = "OpenGL 3.3";
#endif

// The current context's version as major * 10 + minor (33 for 3.3), or 0 when no
// context is current.
int CurrentGlVersion();

// A shader's whole source: the preamble, then `defines` ("#define X\n" lines), then `body`.
std::string GlslSource(const char* body, const char* defines = "");

}  // namespace vantage::render
