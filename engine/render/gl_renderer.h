#pragma once
// The OpenGL 3.3 core backend. It draws into whatever context is current when it is
// created (the Window's, normally) and must be used and destroyed with that context
// current.
#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace vantage::render {

// Null with `error` set when no OpenGL 3.3 context is current or the shaders fail.
std::unique_ptr<Renderer> CreateGlRenderer(std::string* error);

}  // namespace vantage::render
