// The doubled picture must be what a GPU's bilinear filter makes of the same texture
// stretched to twice its size, whatever the picture's size and however it is banded.
#include "engine/render/picture_doubling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vantage::render {
namespace {

std::vector<std::uint8_t> Noise(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (std::uint8_t& v : pixels) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(seed >> 24);
  }
  return pixels;
}

// The filter as OpenGL defines it: sampled at the output pixel's centre,
// mapped into the source, edges clamped.
float Bilinear(const std::vector<std::uint8_t>& source, int width, int height, int x, int y, int channel) {
  const float fx = (static_cast<float>(x) + 0.5f) / 2 - 0.5f, fy = (static_cast<float>(y) + 0.5f) / 2 - 0.5f;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
  const auto at = [&](int px, int py) {
    px = std::clamp(px, 0, width - 1);
    py = std::clamp(py, 0, height - 1);
    return static_cast<float>(source[(static_cast<std::size_t>(py) * width + px) * 4 + channel]);
  };
  return (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
         ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
}

TEST(PictureDoubling, MatchesTheBilinearFilterAtAnySizeAndBanding) {
  struct Case {
    int width, height, band_rows;
  };
  // Odd widths end outside the eight-lane loop; one-pixel pictures are all edge.
  for (const Case& c : {Case{640, 36, 16}, Case{7, 5, 2}, Case{1, 1, 1}, Case{2, 3, 3}, Case{3, 1, 1},
                        Case{9, 10, 4}}) {
    const auto source = Noise(c.width, c.height, static_cast<std::uint32_t>(c.width * 31 + c.height));
    const int out_w = 2 * c.width;
    std::vector<std::uint8_t> doubled(static_cast<std::size_t>(out_w) * 2 * c.height * 4, 0);
    std::vector<std::uint16_t> scratch;
    for (int row = 0; row < c.height; row += c.band_rows) {
      const int rows = std::min(c.band_rows, c.height - row);
      DoubleRows(source.data(), c.width, c.height, row, rows,
                 doubled.data() + static_cast<std::size_t>(2 * row) * out_w * 4, &scratch);
    }
    float worst = 0;
    for (int y = 0; y < 2 * c.height; ++y) {
      for (int x = 0; x < out_w; ++x) {
        for (int k = 0; k < 4; ++k) {
          const float got = doubled[(static_cast<std::size_t>(y) * out_w + x) * 4 + k];
          worst = std::max(worst, std::abs(got - Bilinear(source, c.width, c.height, x, y, k)));
        }
      }
    }
    EXPECT_LE(worst, 0.5f) << c.width << "x" << c.height << " in bands of " << c.band_rows;
  }
}

}  // namespace
}  // namespace vantage::render
