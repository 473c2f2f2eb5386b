#pragma once
// Textures the city is painted with, made at start from a seed instead of shipped as
// files. Each is a tileable RGBA8 image, so world-mapped surfaces repeat it seamlessly.
#include <cstdint>
#include <string>
#include <vector>

namespace vantage::render {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top, 4 bytes a pixel
};

enum class TextureKind { None, BuildingWindows, RoadMarkings, PavementTiles, Brick, Grass };
inline constexpr int kTextureKindCount = 6;

// Name as content writes it: "none", "windows", "road", "pavement", "brick", "grass".
bool ParseTextureKind(const std::string& name, TextureKind* out);
const char* TextureKindName(TextureKind kind);

// Same kind, size and seed give the same pixels. `size` is a power of two from 16 to
// 2048; anything else is a programmer error and gives an empty image.
Image GenerateTexture(TextureKind kind, int size = 256, std::uint32_t seed = 7);

// GenerateTexture through the generated-art cache (GeneratedImages()): the same pixels,
// read from disk when a sound copy for the same generator, kind, size and seed is there.
Image GeneratedTexture(TextureKind kind, int size = 256, std::uint32_t seed = 7);

// The next smaller mipmap level of `image`: max(1, width / 2) by max(1, height / 2), each
// texel sampled bilinearly at its centre, as a driver's own mipmap drawing does (for even
// sizes the plain average of four). Graphics drivers that rasterise in software draw
// every level as a pass over all their threads; this is a fraction of that.
Image HalvedImage(const Image& image);

}  // namespace vantage::render
