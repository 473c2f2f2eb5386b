#pragma once
// Interface art made at start from signed-distance shapes instead of shipped as files,
// so it stays crisp at any screen size and costs no asset pipeline.
//
// Every sprite is white (or white with grey shading) so a UIImage's colour tints it;
// only "icon_coin" carries its own gold, to be drawn with a white colour. Pixels are
// premultiplied RGBA, rows from the top, anti-aliased over about one texel.
#include <string>
#include <vector>

#include "engine/render/texture_gen.h"

namespace vantage::render {

struct UiSprite {
  Image image;
  // Nine-slice: this fraction of the image's side at each edge keeps its shape while the
  // middle stretches, so rounded corners keep their radius at any size. 0 stretches the
  // whole image.
  float slice = 0;
  // How wide one sliced edge draws, in canvas units (scaled with the canvas); 0 with a
  // slice means half the rectangle's shorter side, which turns a disc into a capsule.
  float slice_units = 0;
};

// Every name GenerateUiSprite knows, "" (plain white) first.
const std::vector<std::string>& UiSpriteNames();

// False for an unknown name, leaving `out` untouched.
bool GenerateUiSprite(const std::string& name, UiSprite* out);

// GenerateUiSprite through the generated-art cache (GeneratedImages()): the same sprite,
// read from disk when a sound copy from the same generator is there.
bool GeneratedUiSprite(const std::string& name, UiSprite* out);

// GeneratedUiSprite for every name of UiSpriteNames(), in that order, spread over the
// cores. Pure arithmetic and file reads: any thread may call it, so a program can have it
// done while its window opens.
std::vector<UiSprite> MakeUiSprites();

}  // namespace vantage::render
