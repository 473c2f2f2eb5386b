#include "game/weapon/main_camera.h"

#include <memory>

namespace vantage::game {

namespace {
// Kept per engine, so a camera of an engine that is gone is never looked at.
struct MainCameraCache {
  Ref<Camera> camera;
};
}  // namespace

Camera* MainCamera(Engine& engine) {
  if (RenderSystem::Of(engine)) return Camera::Main();
  MainCameraCache* cache = engine.GetService<MainCameraCache>();
  if (!cache) {
    engine.SetService(std::make_shared<MainCameraCache>());
    cache = engine.GetService<MainCameraCache>();
  }
  if (Camera* c = cache->camera.get(); c && c->main && c->active_and_enabled()) return c;
  Camera* found = nullptr;
  engine.ForEachEntity(
      [&](Entity& e) {
        if (found) return;
        if (auto* c = e.Get<Camera>(); c && c->main && c->active_and_enabled()) found = c;
      },
      false);
  cache->camera = Ref<Camera>(found);
  return found;
}

}  // namespace vantage::game
