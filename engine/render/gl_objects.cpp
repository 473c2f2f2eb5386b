#include "engine/render/gl_objects.h"

#include <array>
#include <cstring>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vantage::render {

namespace {

// Frames since the last program was built, while the compiler holds its memory; -1 once
// it has been given back (or before the first build).
int g_frames_since_build = -1;

GLuint Compile(GLenum type, const char* source, const char* what, std::string* error) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    std::array<char, 2048> log{};
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    *error = std::string(what) + " does not compile: " + log.data();
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLuint BuildGlProgram(const char* vertex, const char* fragment, const char* what, std::string* error) {
  g_frames_since_build = 0;
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, what, error);
  if (!vs) return 0;
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, what, error);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    std::array<char, 2048> log{};
    glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
    *error = std::string(what) + " does not link: " + log.data();
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void ReleaseShaderCompilerWhenIdle(int idle_frames) {
  if (g_frames_since_build < 0 || ++g_frames_since_build < idle_frames) return;
  glReleaseShaderCompiler();
  g_frames_since_build = -1;
  // The compiler's memory is thousands of small blocks spread over the heap.
  GiveBackFreedMemory();
}

void GiveBackFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

GLuint UploadGlTexture(const Image& image, GlTextureOptions options) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  Image flipped;
  const Image* level = &image;
  if (options.flip_rows) {
    flipped.width = image.width;
    flipped.height = image.height;
    flipped.rgba.resize(image.rgba.size());
    const auto row = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
      std::memcpy(&flipped.rgba[static_cast<std::size_t>(image.height - 1 - y) * row],
                  &image.rgba[static_cast<std::size_t>(y) * row], row);
    level = &flipped;
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Before the first level: a driver sizes the texture's storage when that level arrives,
  // and under the default filter it reserves room for a chain of smaller levels as well.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, options.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, level->width, level->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               level->rgba.data());
  const GLint wrap = options.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  if (options.mipmaps) {
    // The levels are made here rather than by glGenerateMipmap: a software driver draws
    // each level with a shader it first has to build (about 100 ms at start-up) and then
    // a pass over all its threads per level, where halving a small image costs microseconds.
    Image smaller;
    for (GLint n = 1; level->width > 1 || level->height > 1; ++n) {
      smaller = HalvedImage(*level);
      glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, smaller.width, smaller.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   smaller.rgba.data());
      flipped = std::move(smaller);
      level = &flipped;
    }
  }
  return texture;
}

}  // namespace vantage::render
