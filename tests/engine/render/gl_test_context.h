#pragma once
// One offscreen window and OpenGL renderer shared by the pixel tests: opening a context
// per test would cost more than the tests themselves.
#include <memory>
#include <string>

#include "engine/render/gl_renderer.h"
#include "engine/render/window.h"

namespace vantage::render::testing {

inline constexpr int kTestWidth = 160;
inline constexpr int kTestHeight = 120;

struct GlTestContext {
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  std::string error;  // why there is no renderer
};

// Forces SDL's offscreen (EGL) driver so the tests need no display. Never skips: a
// machine that cannot give us a context fails the tests with the reason.
GlTestContext& SharedGl();

}  // namespace vantage::render::testing
