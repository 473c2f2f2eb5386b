#pragma once
// The game's sounds, each a recipe that renders one mono clip at kRate.
#include <string>
#include <vector>

#include "tools/gen_sounds/dsp.h"

namespace vantage::gen {

struct SoundRecipe {
  std::string file;  // name under assets/sounds
  Signal (*render)();
  bool loops;        // music beds: the last sample runs straight into the first
};

// In the order they are written.
const std::vector<SoundRecipe>& AllSounds();

}  // namespace vantage::gen
