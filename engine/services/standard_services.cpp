/*
 * Fills an engine with its standard systems in one call, replacing a missing renderer or clock
 * with a working default. The bundle is taken by value because the renderer, audio engine and
 * clock are moved out of it.
 */
#include "engine/services/standard_services.h"

#include "engine/anim/anim_library.h"
#include "engine/anim/anim_system.h"
#include "engine/audio/audio_components.h"
#include "engine/nav/nav_components.h"
#include "engine/physics/physics_components.h"
#include "engine/render/render_components.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace vantage {

void InstallStandardServices(Engine& engine, StandardServices services) {
  engine.Install(std::make_unique<UiSystem>());
  engine.Install(std::make_unique<TweenSystem>());
  engine.Install(std::make_unique<PhysicsSystem>(engine));
  engine.Install(std::make_unique<NavigationSystem>());
  engine.Install(std::make_unique<AnimationSystem>());
  engine.Install(std::make_unique<AnimationLibrary>(engine.config().asset_dir));
  // A null audio engine is handed on as it is; no fallback is chosen here.
  engine.Install(std::make_unique<AudioSystem>(std::move(services.audio)));
  std::unique_ptr<render::Renderer> renderer =
      services.renderer ? std::move(services.renderer) : render::CreateHeadlessRenderer();
  engine.Install(std::make_unique<RenderSystem>(std::move(renderer), services.particle_seed));
  engine.Install<Clock>(services.clock ? std::move(services.clock) : std::make_unique<SystemClock>());
}

}  // namespace vantage
