#include "engine/render/picture_doubling.h"

#include <algorithm>
#include <cstring>

namespace vantage::render {
namespace {

// Each output pixel sits a quarter of a source pixel from its nearest source pixel, so
// the weights are 3/4 and 1/4 along each axis. A row is first doubled across, kept in
// 16 bits as 3 near + 1 far (four times the value), and two such rows are blended down
// into bytes: (3 near + far) / 16, rounded, exactly what an 8-bit filter gives.
//
// The vector types are the compilers' own extension (GCC and Clang): eight lanes at a
// time whatever the optimisation level, where the plain loop is only vectorised at -O3.
using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));

U16x8 LoadTwoPixels(const std::uint8_t* p) {
  U8x8 v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_convertvector(v, U16x8);
}

// `across` gets 2 width pixels of four 16-bit channels.
void DoubleAcross(const std::uint8_t* row, int width, std::uint16_t* across) {
  const auto one = [&](int i) {
    const std::uint8_t* c = row + 4 * i;
    const std::uint8_t* left = row + 4 * std::max(i - 1, 0);
    const std::uint8_t* right = row + 4 * std::min(i + 1, width - 1);
    for (int k = 0; k < 4; ++k) {
      across[8 * i + k] = static_cast<std::uint16_t>(3 * c[k] + left[k]);
      across[8 * i + 4 + k] = static_cast<std::uint16_t>(3 * c[k] + right[k]);
    }
  };
  one(0);
  int i = 1;
  for (; i + 2 < width; i += 2) {  // pixels i and i + 1, reading i - 1 to i + 2
    const U16x8 c = LoadTwoPixels(row + 4 * i);
    const U16x8 near_left = c * 3 + LoadTwoPixels(row + 4 * (i - 1));
    const U16x8 near_right = c * 3 + LoadTwoPixels(row + 4 * (i + 1));
    std::uint16_t* out = across + 8 * i;
    const auto* l = reinterpret_cast<const std::uint8_t*>(&near_left);
    const auto* r = reinterpret_cast<const std::uint8_t*>(&near_right);
    std::memcpy(out, l, 8);
    std::memcpy(out + 4, r, 8);
    std::memcpy(out + 8, l + 8, 8);
    std::memcpy(out + 12, r + 8, 8);
  }
  for (; i < width; ++i) one(i);
}

void BlendDown(const std::uint16_t* near, const std::uint16_t* far, int count, std::uint8_t* out) {
  int j = 0;
  for (; j + 8 <= count; j += 8) {
    U16x8 a, b;
    std::memcpy(&a, near + j, sizeof a);
    std::memcpy(&b, far + j, sizeof b);
    const U8x8 v = __builtin_convertvector((a * 3 + b + 8) >> 4, U8x8);
    std::memcpy(out + j, &v, sizeof v);
  }
  for (; j < count; ++j) out[j] = static_cast<std::uint8_t>((3 * near[j] + far[j] + 8) >> 4);
}

}  // namespace

void DoubleRows(const std::uint8_t* source, int width, int height, int first_row, int row_count, std::uint8_t* out,
                std::vector<std::uint16_t>* scratch) {
  if (width <= 0 || height <= 0 || row_count <= 0) return;
  const int values = width * 8;  // 16-bit values in a row doubled across
  // Source rows first_row - 1 to first_row + row_count, clamped to the picture.
  scratch->resize(static_cast<std::size_t>(row_count + 2) * static_cast<std::size_t>(values));
  const auto across = [&](int n) { return scratch->data() + static_cast<std::size_t>(n) * values; };
  for (int n = 0; n < row_count + 2; ++n) {
    const int y = std::clamp(first_row - 1 + n, 0, height - 1);
    DoubleAcross(source + static_cast<std::size_t>(y) * width * 4, width, across(n));
  }
  for (int r = 0; r < row_count; ++r) {
    std::uint8_t* upper = out + static_cast<std::size_t>(2 * r) * values;
    BlendDown(across(r + 1), across(r), values, upper);
    BlendDown(across(r + 1), across(r + 2), values, upper + values);
  }
}

}  // namespace vantage::render
