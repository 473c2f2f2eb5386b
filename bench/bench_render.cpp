// Frame rate of a street's worth of lit boxes at 1280x720, and the cost of the headless
// renderer's bookkeeping (what every headless frame pays).
//
// The budget is 60 frames per second on Mesa's llvmpipe with two cores, so llvmpipe is
// held to two threads unless LP_NUM_THREADS says otherwise (LP_NUM_THREADS=$(nproc) for
// its default of one thread per core). With no display the window is SDL's offscreen (EGL)
// one. Every frame is waited for before the next starts (the window's present does that
// when nothing else paces it), so the figure is drawing, not queueing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/render/gl_renderer.h"
#include "engine/render/window.h"

namespace {

using namespace vantage;
using namespace vantage::render;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// About 2000 boxes: a grid of buildings of varied height around the camera, some windows
// textured, as a city block seen from a rooftop.
RenderFrame CityFrame(Renderer& renderer, int box_count) {
  const MeshId box = renderer.CreateMesh(MakeBox());
  RenderFrame frame;
  frame.pixel_width = kWidth;
  frame.pixel_height = kHeight;
  CameraView camera;
  camera.position = Vec3(0, 30, -20);
  camera.rotation = EulerToQuat(Vec3(20, 0, 0));
  camera.fov_y_degrees = 60;
  camera.far_plane = 600;
  frame.cameras.push_back(camera);
  const int side = static_cast<int>(std::sqrt(static_cast<float>(box_count))) + 1;
  for (int i = 0; i < box_count; ++i) {
    const int gx = i % side - side / 2, gz = i / side;
    const float height = 2.0f + static_cast<float>((gx * 7 + gz * 13) % 11);
    MeshInstance m;
    m.mesh = box;
    m.world = glm::scale(glm::translate(Mat4(1.0f), Vec3(gx * 6.0f, height * 0.5f, gz * 6.0f)), Vec3(4, height, 4));
    m.material.color = Color{0.6f + 0.04f * static_cast<float>(i % 9), 0.6f, 0.58f, 1};
    if (i % 3 == 0) {
      m.material.texture = TextureKind::BuildingWindows;
      m.material.mapping = TextureMapping::World;
      m.material.texture_scale = 4;
    }
    frame.instances.push_back(m);
  }
  return frame;
}

void BM_RenderLitBoxes1280x720(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "2", 0);
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WindowOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.vsync = false;
  options.frame_cap = 0;
  std::string error;
  auto window = Window::Open(options, &error);
  std::unique_ptr<Renderer> renderer = window ? CreateGlRenderer(&error) : nullptr;
  if (!renderer) {
    state.SkipWithError(("no OpenGL window: " + error).c_str());
    return;
  }
  RenderFrame frame = CityFrame(*renderer, static_cast<int>(state.range(0)));
  RenderStats stats;
  for (auto _ : state) {
    if (!renderer->Render(frame, &stats, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    window->Present();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["lp_threads"] = std::atoi(std::getenv("LP_NUM_THREADS"));
  state.counters["drawn"] = stats.instances_drawn;
  renderer.reset();  // its GL objects go while the context still exists
}
BENCHMARK(BM_RenderLitBoxes1280x720)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_HeadlessFrame(benchmark::State& state) {
  auto renderer = CreateHeadlessRenderer();
  RenderFrame frame = CityFrame(*renderer, static_cast<int>(state.range(0)));
  RenderStats stats;
  for (auto _ : state) {
    renderer->Render(frame, &stats);
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_HeadlessFrame)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
