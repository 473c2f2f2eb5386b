// Mipmap levels made on our side must be what the driver would have made: the same
// sizes, the same orientation and the same texels within rounding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render/gl_objects.h"
#include "tests/engine/render/gl_test_context.h"

namespace vantage::render {
namespace {

Image Noise(int width, int height, std::uint32_t seed) {
  Image image{width, height, {}};
  image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::uint8_t& v : image.rgba) {
    // Unsigned arithmetic wraps by definition, so a seed gives the same image on every platform.
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  return image;
}

// Returns the texels of one level and its size through the pointers. A level that does not exist
// reports a size of 0, which the comparison loop below uses as an end mark. The texture stays
// bound afterwards.
std::vector<std::uint8_t> Level(GLuint texture, int level, int* width, int* height) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, height);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4);
  // The context is shared, so the alignment may have been changed elsewhere. At 8, a row of 3
  // texels would be padded from 12 to 16 bytes and overrun the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

TEST(Mipmaps, HalvingKeepsSizesAveragesAndRefusesBrokenImages) {
  struct Case {
    int width, height, want_width, want_height;
  };
  // Each side is halved rounding down but never below 1: 5x3 becomes 2x1, and 1x8 becomes 1x4.
  for (const Case& c : {Case{256, 256, 128, 128}, Case{4, 128, 2, 64}, Case{1, 1, 1, 1}, Case{1, 8, 1, 4},
                        Case{5, 3, 2, 1}, Case{7, 2, 3, 1}}) {
    const Image half = HalvedImage(Noise(c.width, c.height, 3));
    EXPECT_EQ(half.width, c.want_width) << c.width << "x" << c.height;
    EXPECT_EQ(half.height, c.want_height) << c.width << "x" << c.height;
    EXPECT_EQ(half.rgba.size(), static_cast<std::size_t>(c.want_width * c.want_height * 4));
  }
  // An even size is the plain average of each 2x2 block, rounded to nearest.
  const Image block{2, 2, {0, 10, 255, 1, 1, 10, 255, 2, 0, 11, 0, 2, 0, 10, 0, 2}};
  // Red sums to 1 and gives 0.25, so 0; green 41 gives 10.25, so 10; blue 510 gives 127.5, which
  // rounds up to 128; alpha 7 gives 1.75, so 2.
  EXPECT_EQ(HalvedImage(block).rgba, (std::vector<std::uint8_t>{0, 10, 128, 2}));
  // A 4x4 image needs 64 bytes. With only 12 the result is empty.
  EXPECT_TRUE(HalvedImage(Image{4, 4, std::vector<std::uint8_t>(12)}).rgba.empty());
  EXPECT_TRUE(HalvedImage(Image{}).rgba.empty());
}

TEST(Mipmaps, UploadedLevelsMatchTheDriversOwn) {
  testing::GlTestContext& gl = testing::SharedGl();
  ASSERT_TRUE(gl.renderer) << gl.error;
  // 4x32 reaches a width of 1 while its height still has 8 to go, and 12x5 passes through an odd
  // height.
  for (const auto& [width, height] : {std::pair{64, 64}, std::pair{4, 32}, std::pair{12, 5}}) {
    const Image image = Noise(width, height, 11);
    for (const bool flip : {false, true}) {
      const GLuint ours = UploadGlTexture(image, {.flip_rows = flip, .mipmaps = true});
      const GLuint theirs = UploadGlTexture(image, {.flip_rows = flip, .mipmaps = false});
      glBindTexture(GL_TEXTURE_2D, theirs);
      glGenerateMipmap(GL_TEXTURE_2D);
      int levels = 0;
      // The loop has no fixed bound: it ends at 1x1 or at the first level missing from both
      // textures. A level missing from only one fails the size checks first.
      for (int level = 0;; ++level) {
        int w = 0, h = 0, tw = 0, th = 0;
        const std::vector<std::uint8_t> mine = Level(ours, level, &w, &h);
        const std::vector<std::uint8_t> driver = Level(theirs, level, &tw, &th);
        ASSERT_EQ(w, tw) << width << "x" << height << " level " << level;
        ASSERT_EQ(h, th) << width << "x" << height << " level " << level;
        if (w == 0) break;
        ++levels;
        // Bytes are promoted to int before subtracting, so differences can be negative. Level 0
        // must match exactly, and level 3 may be off by 3.
        int worst = 0;
        for (std::size_t i = 0; i < mine.size(); ++i) worst = std::max(worst, std::abs(mine[i] - driver[i]));
        // Each level is made from the one above, so rounding may drift a step per level.
        EXPECT_LE(worst, level) << width << "x" << height << " level " << level;
        if (w == 1 && h == 1) break;
      }
      // Had neither texture any mipmaps, the loop would stop after one matching level and prove
      // nothing.
      EXPECT_GT(levels, 1);
      const GLuint both[] = {ours, theirs};
      glDeleteTextures(2, both);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

}  // namespace
}  // namespace vantage::render
