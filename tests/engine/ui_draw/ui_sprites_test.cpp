// The generated interface art, checked on the CPU without OpenGL.
#include <gtest/gtest.h>

#include "engine/render/ui_sprites.h"

namespace vantage::render {
namespace {

std::uint8_t AlphaAt(const Image& image, int x, int y) {
  return image.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4 + 3];
}

TEST(UiSprites, EveryNameMakesPremultipliedArtWithSomethingOnIt) {
  ASSERT_FALSE(UiSpriteNames().empty());
  EXPECT_EQ(UiSpriteNames().front(), "");
  for (const std::string& name : UiSpriteNames()) {
    SCOPED_TRACE(name);
    UiSprite sprite;
    ASSERT_TRUE(GenerateUiSprite(name, &sprite));
    const Image& im = sprite.image;
    ASSERT_GT(im.width, 0);
    ASSERT_EQ(im.rgba.size(), static_cast<std::size_t>(im.width) * static_cast<std::size_t>(im.height) * 4);
    int solid = 0;
    bool premultiplied = true;
    for (std::size_t i = 0; i < im.rgba.size(); i += 4) {
      if (im.rgba[i + 3] > 200) ++solid;
      for (int c = 0; c < 3; ++c) premultiplied = premultiplied && im.rgba[i + static_cast<std::size_t>(c)] <= im.rgba[i + 3];
    }
    EXPECT_TRUE(premultiplied) << "a colour channel above its alpha blends as a bright fringe";
    EXPECT_GT(solid, 0);
    EXPECT_GE(sprite.slice, 0.0f);
    EXPECT_LE(sprite.slice, 0.5f);
  }
}

// Shapes drawn inside their square leave the corners clear, or rounded sprites would show
// square corners and icons would touch each other.
TEST(UiSprites, ShapesLeaveTheirCornersClear) {
  for (const std::string& name : UiSpriteNames()) {
    if (name.empty() || name == "gradient_vertical" || name == "vignette") continue;
    SCOPED_TRACE(name);
    UiSprite sprite;
    ASSERT_TRUE(GenerateUiSprite(name, &sprite));
    const Image& im = sprite.image;
    const int last = im.width - 1;
    EXPECT_EQ(AlphaAt(im, 0, 0), 0);
    EXPECT_EQ(AlphaAt(im, last, 0), 0);
    EXPECT_EQ(AlphaAt(im, 0, last), 0);
    EXPECT_EQ(AlphaAt(im, last, last), 0);
  }
}

TEST(UiSprites, SlicedPanelsKeepTheirCornerInsideTheSlice) {
  for (const char* name : {"panel", "panel_outline", "button"}) {
    SCOPED_TRACE(name);
    UiSprite sprite;
    ASSERT_TRUE(GenerateUiSprite(name, &sprite));
    ASSERT_GT(sprite.slice, 0.0f);
    // The row just past the slice must be the stretchable middle: solid at the edge
    // column for a filled panel, the same as every other middle row.
    const Image& im = sprite.image;
    const int inner = static_cast<int>(sprite.slice * static_cast<float>(im.height)) + 1;
    const int mid = im.height / 2;
    for (int x = 0; x < im.width; ++x) EXPECT_EQ(AlphaAt(im, x, inner), AlphaAt(im, x, mid)) << "column " << x;
  }
}

TEST(UiSprites, UnknownNameIsRefusedAndLeavesTheOutputAlone) {
  UiSprite sprite;
  sprite.slice = 0.25f;
  EXPECT_FALSE(GenerateUiSprite("icon_does_not_exist", &sprite));
  EXPECT_EQ(sprite.slice, 0.25f);
  EXPECT_TRUE(sprite.image.rgba.empty());
}

}  // namespace
}  // namespace vantage::render
