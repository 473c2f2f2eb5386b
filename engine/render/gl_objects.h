#pragma once
// The one place an image becomes an OpenGL texture and shader sources become a program;
// a current context is required.
#include "engine/render/gl_api.h"

#include <string>

#include "engine/render/texture_gen.h"

namespace vantage::render {

struct GlTextureOptions {
  // Our images run from the top row and OpenGL's first row is the bottom one: textures
  // sampled with "v up" (materials, screen quads) flip; the interface, which samples in
  // image rows, does not.
  bool flip_rows = false;
  bool repeat = false;   // wrap (tiled materials) rather than clamp at the edges
  bool mipmaps = false;  // for images drawn much smaller than they are
};

GLuint UploadGlTexture(const Image& image, GlTextureOptions options);

// A linked program of a vertex and a fragment shader, or 0 with `error` saying which of
// `what` ("interface shader") failed to compile or link and the driver's log.
GLuint BuildGlProgram(const char* vertex, const char* fragment, const char* what, std::string* error);

// Call once a frame. The driver's shader compiler holds several megabytes (Mesa's library
// of built-in functions) from the first program built on; once `idle_frames` frames have
// passed without another, this gives them back. The next build makes them again, which
// costs that build a few milliseconds, so programs built in a burst (a new scene's first
// frames) pay it once.
inline constexpr int kShaderCompilerIdleFrames = 10;
void ReleaseShaderCompilerWhenIdle(int idle_frames = kShaderCompilerIdleFrames);

// Call after deleting something big (a window-sized picture): a software driver keeps its
// buffers on the heap, and the allocator keeps the pages of freed blocks in the middle of
// the heap, so the process would stay as large as it ever was. This gives them back.
// It walks the whole heap: for the moments something big went, not for every frame.
void GiveBackFreedMemory();

}  // namespace vantage::render
