/*
 * Paints small square pictures from arithmetic alone and shrinks pictures by half. A texel's
 * centre becomes a point u, v in the unit square; one painter per kind turns that point into a
 * colour, drawing its variation from a seeded hash directly or through wrapped noise, and the
 * colour is then rounded to bytes. The painters keep no state, so texels can be computed in any
 * order, and each pattern must meet itself at the tile's edges. A cached route wraps the same
 * generator and keys the stored copy by everything that affects its pixels.
 */
#include "engine/render/texture_gen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/render/generated_image_cache.h"

namespace vantage::render {
namespace {

// Part of every cached texture's inputs: raise it with any change to what the generators
// paint, so copies cached by an older build are rebuilt rather than shown.
constexpr std::uint64_t kTextureGeneratorVersion = 1;

// Channels are meant for 0..1, but neither helper below clamps; the only clamp is in to_byte
// inside GenerateTexture.
struct Rgb {
  float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb Scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }

// Integer hash to 0..1: cheap, stateless and the same on every machine, so the city
// looks the same in every run and screenshot.
float Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  // Unsigned arithmetic wraps by definition, which is what keeps the result equal across machines;
  // signed overflow here would be undefined.
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits fit a float exactly, and dividing by the largest of them makes both 0 and 1
  // reachable.
  return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffffu);
}

// Value noise that wraps every `period` cells, so the texture tiles.
float TiledNoise(float x, float y, int period, std::uint32_t seed) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
  auto at = [&](int cx, int cy) {
    // The remainder of a negative number is negative in C++, so the period is added and the
    // remainder taken again: with period 16, cell -1 becomes 15 and cell 16 becomes 0.
    const auto wx = static_cast<std::uint32_t>(((cx % period) + period) % period);
    const auto wy = static_cast<std::uint32_t>(((cy % period) + period) % period);
    return Hash(wx, wy, seed);
  };
  // Smoothstep weights have zero slope at both ends, so no crease shows along cell borders; a
  // fraction of 0.25 becomes about 0.156.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Two octaves of tiled noise, 0..1, over the unit square u, v.
float Grain(float u, float v, int cells, std::uint32_t seed) {
  const float f = static_cast<float>(cells);
  // The finer octave doubles its period along with its frequency, so it also wraps at the tile's
  // edge. The weights sum to 1, which keeps the result in 0..1.
  return 0.65f * TiledNoise(u * f, v * f, cells, seed) +
         0.35f * TiledNoise(u * f * 2, v * f * 2, cells * 2, seed + 1);
}

// Windows on a wall: four by four panes per tile with frames, a few of them lit.
Rgb Windows(float u, float v, std::uint32_t seed) {
  constexpr int kPanes = 4;
  const float fu = u * kPanes, fv = v * kPanes;
  const int cu = static_cast<int>(fu), cv = static_cast<int>(fv);
  const float lu = fu - static_cast<float>(cu), lv = fv - static_cast<float>(cv);
  const Rgb wall = Scale(Rgb{0.82f, 0.80f, 0.76f}, 0.85f + 0.15f * Grain(u, v, 16, seed));
  const bool in_window = lu > 0.2f && lu < 0.8f && lv > 0.25f && lv < 0.85f;
  if (!in_window) {
    const bool sill = lu > 0.15f && lu < 0.85f && lv > 0.2f && lv < 0.25f;
    return sill ? Scale(wall, 0.6f) : wall;
  }
  const bool frame = std::abs(lu - 0.5f) < 0.025f || std::abs(lv - 0.6f) < 0.025f;
  if (frame) return Rgb{0.25f, 0.25f, 0.27f};
  // Hashed by pane, not by texel, so a whole pane is lit or dark; about one in five passes 0.8.
  const float pick = Hash(static_cast<std::uint32_t>(cu), static_cast<std::uint32_t>(cv), seed + 11);
  const Rgb glass = pick > 0.8f ? Rgb{0.95f, 0.85f, 0.55f} : Rgb{0.18f, 0.26f, 0.36f};
  // A soft reflection band across the glass keeps the panes from looking flat.
  return Mix(glass, Rgb{0.55f, 0.65f, 0.75f}, 0.25f * std::max(0.0f, 1 - std::abs(lu + lv - 1.1f) * 4));
}

// Asphalt with a dashed centre line along v and solid edge lines at the tile's sides.
Rgb Road(float u, float v, std::uint32_t seed) {
  // One grain value both shades the asphalt and wears the paint, letting up to 15% of the asphalt
  // show through.
  const float g = Grain(u, v, 32, seed);
  const Rgb asphalt = Scale(Rgb{0.28f, 0.28f, 0.30f}, 0.8f + 0.35f * g);
  const Rgb paint{0.92f, 0.92f, 0.88f};
  // Widths are fractions of the tile: 0.03 across is 8 texels at size 256. The dash fills half of
  // v, so repeated tiles give equal dashes and gaps.
  const bool centre_dash = std::abs(u - 0.5f) < 0.015f && v > 0.1f && v < 0.6f;
  const bool edge = std::abs(u - 0.06f) < 0.01f || std::abs(u - 0.94f) < 0.01f;
  return centre_dash || edge ? Mix(paint, asphalt, 0.15f * g) : asphalt;
}

// Square slabs with grout lines; each slab a slightly different shade.
Rgb Pavement(float u, float v, std::uint32_t seed) {
  constexpr int kSlabs = 4;
  const float fu = u * kSlabs, fv = v * kSlabs;
  const float lu = fu - std::floor(fu), lv = fv - std::floor(fv);
  // Grout lies only on each slab's low sides; the next slab, or the next tile, closes the other
  // two.
  if (lu < 0.04f || lv < 0.04f) return Rgb{0.45f, 0.44f, 0.42f};
  const float shade = Hash(static_cast<std::uint32_t>(fu), static_cast<std::uint32_t>(fv), seed + 3);
  return Scale(Rgb{0.74f, 0.72f, 0.68f}, 0.88f + 0.1f * shade + 0.06f * Grain(u, v, 32, seed));
}

// Running bond: rows of bricks, every other row shifted by half a brick.
Rgb Brick(float u, float v, std::uint32_t seed) {
  // The row count must stay even, or two rows with the same shift would meet where tiles repeat.
  constexpr int kRows = 8, kColumns = 4;
  const float fv = v * kRows;
  const int row = static_cast<int>(fv);
  const float fu = u * kColumns + (row % 2 == 0 ? 0.0f : 0.5f);
  const float lu = fu - std::floor(fu), lv = fv - std::floor(fv);
  // Bricks are twice as wide as they are tall, so 0.05 of the width and 0.1 of the height give
  // joints of equal thickness.
  if (lu < 0.05f || lv < 0.1f) return Rgb{0.72f, 0.70f, 0.66f};
  // A shifted row runs to 4.5, so the half brick at the right edge is column 4, which wraps to 0
  // and matches the shade of its other half at the left edge.
  const auto column = static_cast<std::uint32_t>(static_cast<int>(std::floor(fu)) % kColumns);
  const float shade = Hash(column, static_cast<std::uint32_t>(row), seed + 5);
  return Scale(Rgb{0.62f, 0.30f, 0.22f}, 0.8f + 0.25f * shade + 0.1f * Grain(u, v, 32, seed));
}

Rgb Grass(float u, float v, std::uint32_t seed) {
  const float g = Grain(u, v, 16, seed);
  const float blades = Hash(static_cast<std::uint32_t>(u * 128), static_cast<std::uint32_t>(v * 128), seed + 9);
  return Mix(Rgb{0.22f, 0.42f, 0.16f}, Rgb{0.40f, 0.58f, 0.24f}, 0.6f * g + 0.4f * blades);
}

// These texts also enter the cache name and digest in GeneratedTexture. A kind without a row here
// is reported as "?".
constexpr std::pair<TextureKind, const char*> kNames[] = {
    {TextureKind::None, "none"},   {TextureKind::BuildingWindows, "windows"},
    {TextureKind::RoadMarkings, "road"}, {TextureKind::PavementTiles, "pavement"},
    {TextureKind::Brick, "brick"}, {TextureKind::Grass, "grass"},
};

}  // namespace

// The match is exact, including case, and `out` is left alone when nothing matches.
bool ParseTextureKind(const std::string& name, TextureKind* out) {
  for (const auto& [kind, text] : kNames) {
    if (name == text) {
      *out = kind;
      return true;
    }
  }
  return false;
}

const char* TextureKindName(TextureKind kind) {
  for (const auto& [k, text] : kNames) {
    if (k == kind) return text;
  }
  return "?";
}

Image GenerateTexture(TextureKind kind, int size, std::uint32_t seed) {
  Image image;
  // The range test comes first, as zero would pass the bit test. 256 & 255 is 0 and passes; 96 &
  // 95 is 64 and is refused.
  const bool power_of_two = size >= 16 && size <= 2048 && (size & (size - 1)) == 0;
  if (!power_of_two) return image;
  image.width = image.height = size;
  image.rgba.resize(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Sampling at texel centres keeps u and v strictly between 0 and 1, so the painters' cell
      // indices never run one past the end.
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
      Rgb c{1, 1, 1};
      switch (kind) {
        case TextureKind::None: break;
        case TextureKind::BuildingWindows: c = Windows(u, v, seed); break;
        case TextureKind::RoadMarkings: c = Road(u, v, seed); break;
        case TextureKind::PavementTiles: c = Pavement(u, v, seed); break;
        case TextureKind::Brick: c = Brick(u, v, seed); break;
        case TextureKind::Grass: c = Grass(u, v, seed); break;
      }
      // Clamping must precede the cast, since converting an out-of-range float to a byte is
      // undefined. Adding 0.5 rounds to nearest: 1.0 gives 255.5, stored as 255.
      auto to_byte = [](float f) { return static_cast<std::uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255 + 0.5f); };
      std::uint8_t* px = &image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                      static_cast<std::size_t>(x)) * 4];
      px[0] = to_byte(c.r);
      px[1] = to_byte(c.g);
      px[2] = to_byte(c.b);
      px[3] = 255;
    }
  }
  return image;
}

Image HalvedImage(const Image& image) {
  Image out;
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
    return out;
  }
  out.width = std::max(1, image.width / 2);
  out.height = std::max(1, image.height / 2);
  out.rgba.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  // Where a texel's centre falls in the source, as the two neighbours and the weight of
  // the second; clamped at the edges.
  struct Tap {
    int first, second;
    float weight;
  };
  // Halving 256 puts texel 0 at 0.5, an even mix of texels 0 and 1. Going from 5 to 2 puts texel 1
  // at 3.25: texel 3 with a quarter of texel 4. A side of 1 maps to itself, and the clamp keeps
  // its second neighbour inside.
  auto taps = [](int from, int to) {
    std::vector<Tap> result(static_cast<std::size_t>(to));
    const float scale = static_cast<float>(from) / static_cast<float>(to);
    for (int i = 0; i < to; ++i) {
      const float at = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
      const int low = static_cast<int>(std::floor(at));
      result[static_cast<std::size_t>(i)] = {std::clamp(low, 0, from - 1), std::clamp(low + 1, 0, from - 1),
                                             at - static_cast<float>(low)};
    }
    return result;
  };
  const std::vector<Tap> xs = taps(image.width, out.width), ys = taps(image.height, out.height);
  const auto row_bytes = static_cast<std::size_t>(image.width) * 4;
  // Written strictly in sequence, so the loops must stay row, texel, channel.
  std::uint8_t* dst = out.rgba.data();
  for (const Tap& y : ys) {
    const std::uint8_t* top = image.rgba.data() + static_cast<std::size_t>(y.first) * row_bytes;
    const std::uint8_t* bottom = image.rgba.data() + static_cast<std::size_t>(y.second) * row_bytes;
    for (const Tap& x : xs) {
      const std::size_t a = static_cast<std::size_t>(x.first) * 4, b = static_cast<std::size_t>(x.second) * 4;
      for (std::size_t c = 0; c < 4; ++c) {
        const float upper = static_cast<float>(top[a + c]) + (static_cast<float>(top[b + c]) - top[a + c]) * x.weight;
        const float lower =
            static_cast<float>(bottom[a + c]) + (static_cast<float>(bottom[b + c]) - bottom[a + c]) * x.weight;
        *dst++ = static_cast<std::uint8_t>(std::lround(upper + (lower - upper) * y.weight));
      }
    }
  }
  return out;
}

Image GeneratedTexture(TextureKind kind, int size, std::uint32_t seed) {
  const GeneratedImageCache* cache = GeneratedImages();
  if (!cache) return GenerateTexture(kind, size, seed);
  // The generator version is in the digest but not in the name, so raising it changes the digest
  // while the name stays the same.
  const std::uint64_t inputs = ImageInputs()
                                   .Add("texture")
                                   .Add(kTextureGeneratorVersion)
                                   .Add(TextureKindName(kind))
                                   .Add(static_cast<std::uint64_t>(size))
                                   .Add(static_cast<std::uint64_t>(seed))
                                   .digest();
  const std::string name =
      std::string("texture_") + TextureKindName(kind) + "_" + std::to_string(size) + "_" + std::to_string(seed);
  // The lambda holds references to this call's parameters, so it must not outlive the call.
  return cache->Get(name, inputs, [&] { return GeneratedImage{GenerateTexture(kind, size, seed), {}}; }).image;
}

}  // namespace vantage::render
