// Renders a sample play screen (heads-up display, a continue popup with its countdown,
// buttons, every icon) through the real model and renderers into a PNG, so the look can
// be judged by eye: engine_ui_draw_demo /tmp/ui_demo.png [width height]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/render/gl_renderer.h"
#include "engine/render/ui_draw.h"
#include "engine/render/ui_sprites.h"
#include "engine/render/window.h"

using namespace vantage;
using namespace vantage::render;

namespace {

// Builds a sample interface as an entity tree, draws it over a sky and saves the picture as a PNG.
// Builder turns positions and colours into entities with interface components, and BuildDemo uses
// it to lay out the scene. main opens the window and renderers, steps the engine once, turns the
// tree into a draw list and draws that list from the frame's after_3d hook. The window comes
// first, since the renderers need its OpenGL context.
struct Builder {
  Engine& engine;

  // One anchor serves as both anchor points and as the pivot, so the size is absolute and pos is
  // measured from the parent's matching point with y up. Anchor {0, 1} with pos {24, -24} puts the
  // top left corner 24 in and 24 down from the parent's.
  Entity& Node(Entity& parent, const char* name, Vec2 anchor, Vec2 pos, Vec2 size) {
    Entity& e = engine.CreateEntity(name, &parent);
    auto* r = e.Add<UIRect>();
    r->anchor_min = r->anchor_max = anchor;
    r->pivot = anchor;
    r->anchored_position = pos;
    r->size = size;
    return e;
  }
  // The sprite name doubles as the entity's name. An empty one gives a plain coloured rectangle,
  // as the popup's dimmer uses.
  Entity& Picture(Entity& parent, const char* sprite, Vec2 anchor, Vec2 pos, Vec2 size, Color color) {
    Entity& e = Node(parent, sprite, anchor, pos, size);
    auto* img = e.Add<UIImage>();
    img->sprite = sprite;
    img->color = color;
    return e;
  }
  Entity& Label(Entity& parent, const char* text, Vec2 anchor, Vec2 pos, Vec2 size, float font, Color color,
                bool bold = false, TextAlign align = TextAlign::Center) {
    Entity& e = Node(parent, "label", anchor, pos, size);
    auto* t = e.Add<UIText>();
    t->text = text;
    t->font_size = font;
    t->color = color;
    t->bold = bold;
    t->align = align;
    return e;
  }
  Entity& Button(Entity& parent, Vec2 pos, Vec2 size, Color color, const char* icon, const char* text) {
    Entity& b = Picture(parent, "button", {0.5f, 0.5f}, pos, size, color);
    b.Add<UIButton>();
    // Empty text asks for an icon alone, which is then centred; text must not be null, as its
    // first character is read here.
    const bool icon_only = text[0] == 0;
    const float icon_size = size.y * 0.5f;
    // For a 230 by 76 button with text, the icon is 38 units square and starts 26.6 from the left
    // edge.
    Picture(b, icon, {icon_only ? 0.5f : 0.0f, 0.5f}, {icon_only ? 0 : size.y * 0.35f, 4}, {icon_size, icon_size},
            {1, 1, 1, 1});
    // The same button gets a text box 154 wide, moved 22.8 right of centre to make room for the
    // icon, and a font of 27.36.
    if (!icon_only) Label(b, text, {0.5f, 0.5f}, {size.y * 0.3f, 4}, {size.x - size.y, size.y}, size.y * 0.36f, {1, 1, 1, 1}, true);
    return b;
  }
};

void BuildDemo(Engine& engine) {
  Builder b{engine};
  Entity& canvas = engine.CreateEntity("canvas");
  canvas.Add<UICanvas>();
  const Color dark{0.06f, 0.08f, 0.12f, 0.72f};
  const Color white{1, 1, 1, 1};

  // The layout is written for a 1280 by 720 canvas, so these sizes cover the whole of it.
  // Backgrounds are created first because the scene counts on later entities lying over earlier
  // ones.
  b.Picture(canvas, "vignette", {0.5f, 0.5f}, {0, 0}, {1280, 720}, {0, 0, 0, 0.9f});
  b.Picture(canvas, "gradient_vertical", {0.5f, 0}, {0, 0}, {1280, 140}, {0, 0, 0, 0.6f});
  b.Picture(canvas, "crosshair", {0.5f, 0.5f}, {-330, 0}, {64, 64}, white);

  // Top bar: coins, mission, health, pause.
  Entity& coins = b.Picture(canvas, "panel", {0, 1}, {24, -24}, {230, 64}, dark);
  b.Picture(coins, "icon_coin", {0, 0.5f}, {10, 0}, {48, 48}, white);
  b.Label(coins, "1,250", {0, 0.5f}, {70, 0}, {150, 64}, 34, white, true, TextAlign::Left);
  Entity& mission = b.Picture(canvas, "panel", {0.5f, 1}, {0, -24}, {420, 64}, dark);
  b.Label(mission, "Mission: 3", {0.5f, 0.5f}, {0, 0}, {400, 64}, 30, {1, 0.85f, 0.3f, 1}, true);
  Entity& health = b.Picture(canvas, "bar", {0, 1}, {24, -104}, {300, 26}, {0, 0, 0, 0.55f});
  // The fill is 8 units smaller than its track both ways, which leaves a border of 4. At 0.65 it
  // shows 189.8 of its 292 units, from the left.
  auto* fill = b.Picture(health, "bar", {0.5f, 0.5f}, {0, 0}, {292, 18}, {0.35f, 0.85f, 0.3f, 1}).Get<UIImage>();
  fill->fill_method = FillMethod::Horizontal;
  fill->fill_amount = 0.65f;
  Entity& pause = b.Picture(canvas, "circle", {1, 1}, {-24, -24}, {72, 72}, dark);
  b.Picture(pause, "icon_pause", {0.5f, 0.5f}, {0, 0}, {36, 36}, white);

  // Continue popup with its countdown.
  b.Picture(canvas, "", {0.5f, 0.5f}, {0, 0}, {1280, 720}, {0, 0, 0, 0.35f});
  Entity& popup = b.Picture(canvas, "panel", {0.5f, 0.5f}, {60, 10}, {560, 470}, {0.13f, 0.16f, 0.24f, 0.97f});
  b.Picture(popup, "panel_outline", {0.5f, 0.5f}, {0, 0}, {560, 470}, {1, 1, 1, 0.12f});
  // Anchored to the popup's top edge and raised by 26, so the heading sticks out above the panel.
  Entity& head = b.Picture(popup, "panel", {0.5f, 1}, {0, 26}, {360, 72}, {0.93f, 0.33f, 0.22f, 1});
  b.Label(head, "CONTINUE?", {0.5f, 0.5f}, {0, 0}, {340, 72}, 36, white, true);
  b.Picture(popup, "ring", {0.5f, 0.5f}, {0, 60}, {190, 190}, {1, 1, 1, 0.12f});
  // Lies exactly over the faint ring before it, which serves as the track. A radial fill runs
  // clockwise from the top, so 0.62 covers about 223 degrees.
  auto* count = b.Picture(popup, "ring", {0.5f, 0.5f}, {0, 60}, {190, 190}, {1, 0.74f, 0.2f, 1}).Get<UIImage>();
  count->fill_method = FillMethod::Radial;
  count->fill_amount = 0.62f;
  b.Label(popup, "3", {0.5f, 0.5f}, {0, 60}, {150, 150}, 88, white, true);
  b.Label(popup, "Watch a video to try this level again", {0.5f, 0.5f}, {0, -76}, {480, 40}, 24,
          {0.8f, 0.84f, 0.92f, 1});
  b.Button(popup, {-120, -160}, {230, 76}, {0.28f, 0.72f, 0.32f, 1}, "icon_play", "WATCH");
  Entity& retry = b.Button(popup, {120, -160}, {230, 76}, {0.2f, 0.52f, 0.9f, 1}, "icon_retry", "RETRY");
  // Showing a held button: the pointer went down on it.
  PointerEvent down;
  // No release follows, so the button is still held when the picture is drawn.
  retry.Get<UIButton>()->OnPointerDown(down);
  b.Button(canvas, {-520, -290}, {90, 90}, {0.93f, 0.33f, 0.22f, 1}, "icon_home", "");

  // Headshot banner.
  Entity& banner = b.Node(canvas, "banner", {0.5f, 0.5f}, {-440, 170}, {400, 70});
  b.Picture(banner, "icon_headshot", {0, 0.5f}, {0, 0}, {64, 64}, {1, 0.3f, 0.25f, 1});
  b.Label(banner, "HEADSHOT!", {0, 0.5f}, {76, 0}, {340, 70}, 46, {1, 0.3f, 0.25f, 1}, true, TextAlign::Left);

  // Every icon on a strip along the bottom.
  Entity& strip = b.Picture(canvas, "panel", {0.5f, 0}, {70, 14}, {1080, 74}, dark);
  // Counts the pictures placed, not the names visited, so skipped sprites leave no gaps in the
  // strip.
  int i = 0;
  for (const std::string& name : UiSpriteNames()) {
    if (name.rfind("icon_", 0) != 0 && name != "crosshair" && name != "scope_reticle") continue;
    // Pictures 50 wide at steps of 60 leave gaps of 10. The seventeenth ends at 1026 of the
    // strip's 1080 units; an eighteenth would end at 1086.
    b.Picture(strip, name.c_str(), {0, 0.5f}, {16.0f + 60.0f * static_cast<float>(i++), 0}, {50, 50}, white);
  }
  // A vertical gauge and its track.
  Entity& zoom = b.Picture(canvas, "bar", {1, 0.5f}, {-40, 0}, {34, 320}, {0, 0, 0, 0.5f});
  auto* zf = b.Picture(zoom, "bar", {0.5f, 0.5f}, {0, 0}, {24, 310}, {1, 0.74f, 0.2f, 1}).Get<UIImage>();
  zf->fill_method = FillMethod::Vertical;
  // 0.4 of the 310 units fills 124, from the bottom up.
  zf->fill_amount = 0.4f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png [width height]\n", argv[0]);
    return 2;
  }
  // The size counts only when both numbers are given; a width alone leaves 1280 by 720.
  const int width = argc >= 4 ? std::atoi(argv[2]) : 1280;
  const int height = argc >= 4 ? std::atoi(argv[3]) : 720;
  // atoi yields 0 for text that is not a number, so such input is turned away here too.
  if (width < 16 || height < 16 || width > 8192 || height > 8192) {
    std::fprintf(stderr, "width and height must be between 16 and 8192\n");
    return 2;
  }
  // Without a display server SDL needs its offscreen driver. This must be set before Window::Open,
  // and the last argument replaces a value already set.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  std::string error;
  WindowOptions options;
  options.width = width;
  options.height = height;
  options.vsync = false;
  options.frame_cap = 0;
  auto window = Window::Open(options, &error);
  auto renderer = window ? CreateGlRenderer(&error) : nullptr;
  // A step runs only if the one before it worked, so a null ui stands for a failure of any of the
  // three and error keeps its message. Destruction runs in reverse, so the window outlives both
  // renderers.
  auto ui = renderer ? UiRenderer::Create(&error) : nullptr;
  if (!ui) {
    std::fprintf(stderr, "cannot draw the demo: %s\n", error.c_str());
    return 1;
  }
  Registry registry;
  RegisterUiComponents(registry);
  Engine engine(EngineConfig{}, registry);
  int w = 0, h = 0;
  // The drawable can differ from the requested size, for instance on a high-density screen, so
  // layout and frame use the measured one.
  window->DrawableSize(&w, &h);
  engine.set_screen_size({static_cast<float>(w), static_cast<float>(h)});
  BuildDemo(engine);
  engine.Step(1.0f / 60);

  RenderFrame frame;
  frame.pixel_width = w;
  frame.pixel_height = h;
  frame.cameras.emplace_back();  // the sky behind the interface
  const std::vector<UiDrawItem> items = BuildUiDrawList(engine);
  // The lambda holds references to items and ui, so both must live until Render returns.
  frame.after_3d = [&](int pw, int ph, bool) { ui->Draw(items, {static_cast<float>(pw), static_cast<float>(ph)}); };
  // Render runs the hook, so the interface is in the picture before the screenshot is taken. If
  // Render fails, no file is attempted.
  if (!renderer->Render(frame, nullptr, &error) || !renderer->SaveScreenshot(argv[1], &error)) {
    std::fprintf(stderr, "cannot save the demo: %s\n", error.c_str());
    return 1;
  }
  // The draw call count is read only now, because the drawing took place inside Render.
  std::printf("%s: %d items, %d draw calls\n", argv[1], static_cast<int>(items.size()), ui->stats().draw_calls);
  return 0;
}
