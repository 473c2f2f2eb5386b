// Frame rate of a street's worth of lit boxes at 1280x720, and the cost of the headless
// renderer's bookkeeping (what every headless frame pays).
//
// The budget is 60 frames per second on Mesa's llvmpipe with two cores: each case runs with
// llvmpipe held to two threads and with its default (a thread per core), at the default
// and the low quality. With no display the window is SDL's offscreen (EGL) one. Every frame
// is waited for before the next starts (the window's present does that when nothing else
// paces it), so the figure is drawing, not queueing. The camera sways a little each frame:
// an unchanged view would be shown again rather than drawn. `vs_before` is the frame time
// against the 27 ms this scene took on two threads before the renderer's rework.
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

constexpr double kBeforeMsOnTwoThreads = 27.0;

// Args: boxes, llvmpipe threads (0: its default), quality (0 default, 1 low).
void BM_RenderLitBoxes1280x720(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(1));
  if (threads > 0) setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
  else unsetenv("LP_NUM_THREADS");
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
  renderer->SetQuality(state.range(2) == 1 ? RenderQuality::Low : RenderQuality::Default);
  RenderFrame frame = CityFrame(*renderer, static_cast<int>(state.range(0)));
  const Vec3 start = frame.cameras[0].position;
  RenderStats stats;
  std::int64_t n = 0;
  for (auto _ : state) {
    frame.cameras[0].position = start + Vec3(0.01f * static_cast<float>(n++ % 50), 0, 0);
    if (!renderer->Render(frame, &stats, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    window->Present();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Frame time per frame: the inverse of a rate is what the budget is written in.
  state.counters["ms_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (threads == 2 && state.range(2) == 0) {
    state.counters["vs_before"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3 * kBeforeMsOnTwoThreads,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  }
  state.counters["drawn"] = stats.instances_drawn;
  renderer.reset();  // its GL objects go while the context still exists
}
BENCHMARK(BM_RenderLitBoxes1280x720)
    ->ArgNames({"boxes", "lp_threads", "low"})
    ->Args({2000, 2, 0})
    ->Args({2000, 2, 1})
    ->Args({2000, 0, 0})
    ->Args({2000, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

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
