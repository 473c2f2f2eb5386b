#pragma once
// Draws the interface model (BuildUiDrawList) with OpenGL 3.3 core: sprite quads with
// nine-slice corners and fill fractions cut in the fragment shader, and text set with
// SDL2_ttf in DejaVu Sans.
//
// Context: create, draw and destroy with the same OpenGL context current. Draw paints
// into whatever framebuffer is bound, over what is there, with alpha blending and no
// depth, and leaves depth test, blending, face culling and scissor switched off.
// In the game it runs inside RenderFrame::after_3d, so it lands over the cameras and
// overlays and before the screenshot is read and the window presents.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/ui_sprites.h"
#include "engine/ui/ui.h"

namespace vantage::render {

// A rectangle of whole pixels, origin bottom-left.
struct PixelBox {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// A plain colour the interface lays over the whole screen (a popup's dimmer): the item's
// place in the draw list and its colour (straight alpha).
struct ScreenDimmer {
  std::size_t index = 0;
  Color color;
};

struct UiDrawStats {
  int images = 0;          // items drawn in the last Draw
  int texts = 0;
  int draw_calls = 0;
  int cached_texts = 0;    // text textures alive after the last Draw
};

class UiRenderer {
 public:
  // Null with `error` saying why when no OpenGL 3.3 context is current, a shader fails
  // or the DejaVu fonts are missing (the error names the package to install).
  // `sprites`: MakeUiSprites()'s result when it was made ahead; otherwise (empty) the
  // sprites are made here.
  static std::unique_ptr<UiRenderer> Create(std::string* error, std::vector<UiSprite> sprites = {});
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  // Draws `items` back to front on a drawable of `screen_px` pixels (origin bottom-left,
  // as the items are). An image with a sprite name that is not generated draws as a
  // plain rectangle and is logged once per name. A text texture not drawn for a few
  // seconds of frames is freed, so changing counters do not pile up.
  void Draw(const std::vector<UiDrawItem>& items, Vec2 screen_px);
  // The same, painting only inside `regions` (pixels, origin bottom-left): the parts of a
  // kept picture that changed. Pixels there come out exactly as a whole Draw makes them.
  // `items` may be the tail of a list whose head is already painted there.
  void Draw(std::span<const UiDrawItem> items, Vec2 screen_px, std::span<const PixelBox> regions);

  // The first item of `items` that draws as one plain colour over all of the screen, if
  // any. Whoever draws the view beneath the interface may blend that colour in as it
  // draws (one pass over the screen instead of two) and then call DrawOverDimmedView.
  std::optional<ScreenDimmer> FindScreenDimmer(std::span<const UiDrawItem> items, Vec2 screen_px);
  // Draw, for a view that `dimmer` has already been blended over: the dimmer is not drawn
  // again, and what lies beneath it in the list is darkened as the dimmer would have
  // darkened it. The picture matches a whole Draw to within rounding.
  void DrawOverDimmedView(const std::vector<UiDrawItem>& items, Vec2 screen_px, const ScreenDimmer& dimmer);

  // Per item, the screen box its drawing can touch (an empty box for one that draws
  // nothing), in the item's order. Text is measured as it will be set.
  void DrawnBounds(const std::vector<UiDrawItem>& items, std::vector<PixelBox>* out);

  const UiDrawStats& stats() const { return stats_; }
  bool HasSprite(const std::string& name) const;

  // Uploads the sprites no frame has drawn yet (each is otherwise uploaded when first
  // drawn): for the time after the first frame, so later screens do not pay for them.
  void WarmUp();

 private:
  struct Impl;
  explicit UiRenderer(std::unique_ptr<Impl> impl);
  void DrawItems(std::span<const UiDrawItem> items, Vec2 screen_px, std::span<const PixelBox> regions,
                 const ScreenDimmer* dimmed_view);
  std::unique_ptr<Impl> impl_;
  UiDrawStats stats_;
};

// Where the regular and bold interface fonts are on this machine; empty with `error`
// when one is missing.
bool FindUiFonts(std::string* regular, std::string* bold, std::string* error);

}  // namespace vantage::render
