/*
 * Turns an RGBA byte image into a 2D OpenGL texture, with optional row flip and mipmaps, and
 * returns its name for the caller to delete. The new texture stays bound to GL_TEXTURE_2D.
 */
#include "engine/render/gl_texture.h"

#include <cstring>
#include <vector>

namespace vantage::render {

GLuint UploadGlTexture(const Image& image, GlTextureOptions options) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const std::uint8_t* pixels = image.rgba.data();
  // Declared outside the branch because `pixels` may point into it until glTexImage2D has copied
  // the data.
  std::vector<std::uint8_t> flipped;
  if (options.flip_rows) {
    flipped.resize(image.rgba.size());
    const auto row = static_cast<std::size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
      std::memcpy(&flipped[static_cast<std::size_t>(image.height - 1 - y) * row],
                  &image.rgba[static_cast<std::size_t>(y) * row], row);
    pixels = flipped.data();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  const GLint wrap = options.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (options.mipmaps) {
    // Must follow the upload, since the smaller levels are computed from level 0.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  } else {
    // OpenGL's default minifying filter expects mipmaps, so a single-level texture would be
    // incomplete without this.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  return texture;
}

}  // namespace vantage::render
