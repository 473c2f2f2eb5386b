#pragma once
// The services every scene may use, installed together so that what is present never
// depends on which program or test runs the content: the interface, tweens, physics,
// navigation, animation (the step and the file library), audio, rendering and the local
// clock.
//
// Headless runs get the headless renderer and the silent sound engine, which keep the
// same books as the real ones, so game code cannot tell them apart. A window passes its
// OpenGL renderer and its sound device here instead, before the first scene is loaded
// (render components join the renderer they find when they are enabled).
#include <cstdint>
#include <memory>

#include "engine/audio/audio_engine.h"
#include "engine/core/engine.h"
#include "engine/platform/clock.h"
#include "engine/render/renderer.h"

namespace vantage {

struct StandardServices {
  std::unique_ptr<render::Renderer> renderer;   // null: the headless renderer
  std::shared_ptr<audio::AudioEngine> audio;    // null: the silent engine
  std::uint64_t particle_seed = 1;
  std::unique_ptr<Clock> clock;                 // null: the system clock
};

void InstallStandardServices(Engine& engine, StandardServices services = {});

}  // namespace vantage
