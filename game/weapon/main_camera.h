#pragma once
// The scene's main camera, also in runs without a renderer: headless play has no render
// system to list cameras, yet the rifle's zoom and the scope's sensitivity depend on the
// main camera's field of view.
#include "engine/render/render_components.h"

namespace vantage::game {

// The renderer's main camera when one runs; otherwise the first active, enabled camera
// marked main (remembered until it stops being one).
Camera* MainCamera(Engine& engine);

}  // namespace vantage::game
