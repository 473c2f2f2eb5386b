#pragma once
// Keeps the finished picture of a screen that mostly stands still (the menu over its
// unmoving city) and repaints only what changed, so an idle screen costs a few small
// redraws a frame instead of the whole interface over the whole window.
//
// Two pictures are kept at the drawable's size: the backdrop (the 3D view with its
// overlays, drawn by the renderer into backdrop_framebuffer()) and the composed frame
// (backdrop plus interface). When only the interface moved, the boxes of the items that
// changed are copied back from the backdrop and the interface is redrawn inside them.
//
// An animation that runs on (a pulsing button) repaints the same place again and again,
// and most of what is drawn there lies beneath it and never changes. Around such a place
// a third picture keeps the backdrop with those items beneath already drawn, so each
// repaint starts from it and draws only the animated items and what lies over them.
//
// Context: create, use and destroy with the same OpenGL context current.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/ui_draw.h"
#include "engine/ui/ui.h"

namespace vantage::render {

// Whether two items draw the same pixels: every field that reaches the screen.
bool SameDrawing(const UiDrawItem& a, const UiDrawItem& b);

// Where `now` draws differently from `before`: the old and new boxes of every item that
// changed, appeared or went. `before_boxes`/`now_boxes` are UiRenderer::DrawnBounds of the
// lists. Overlapping or nearby boxes are merged; many small ones become their union.
std::vector<PixelBox> ChangedBoxes(const std::vector<UiDrawItem>& before, const std::vector<PixelBox>& before_boxes,
                                   const std::vector<UiDrawItem>& now, const std::vector<PixelBox>& now_boxes);

class UiCompositor {
 public:
  // Null when the framebuffers cannot be made (the caller then draws straight to the window).
  static std::unique_ptr<UiCompositor> Create(UiRenderer* ui);
  ~UiCompositor();
  UiCompositor(const UiCompositor&) = delete;
  UiCompositor& operator=(const UiCompositor&) = delete;

  // Makes the pictures `width` x `height`; a new size loses what they held. False when
  // OpenGL refuses them.
  bool Resize(int width, int height);
  // The framebuffer the renderer draws the 3D view into, with a depth buffer for it; 0
  // when OpenGL refuses one. The depth goes again once the view is composed (ComposeAll):
  // the interface needs none, and a still screen may be kept for minutes.
  std::uint32_t backdrop_framebuffer();

  // Whether a composed picture is held (and for which backdrop).
  bool valid() const { return valid_; }
  std::uint64_t backdrop_key() const { return backdrop_key_; }
  // Forgets the composed picture: the next frame composes in full.
  void Invalidate() { valid_ = false; }

  // The backdrop was just drawn anew for `backdrop_key`: composes `items` over all of it.
  void ComposeAll(const std::vector<UiDrawItem>& items, std::uint64_t backdrop_key);
  // The backdrop is as it was: repaints where `items` differ from the last composed list.
  // False when nothing changed (the picture held is this frame's).
  bool ComposeChanges(const std::vector<UiDrawItem>& items);
  // Whether the only items that differ from the held picture are ones the last repaint
  // also changed: an animation running on (a pulse), not a new change such as a press,
  // a hover or a page opening. A caller may repaint those at a lower rate.
  bool OnlyAnimationsContinue(const std::vector<UiDrawItem>& items) const;
  // How strongly the items that differ from the held picture reach the screen, 0..1: 1
  // for any in the open, less for ones seen only through plain dimmers laid over the
  // whole screen (a popup's backdrop), whose changes show at that fraction. A caller
  // may repaint faint animations at a lower rate still.
  float ChangeVisibility(const std::vector<UiDrawItem>& items) const;
  // The boxes the last ComposeChanges repainted.
  const std::vector<PixelBox>& last_changes() const { return changes_; }

  // Copies the composed picture into `framebuffer` (0, the window's) at the same size.
  void CopyTo(std::uint32_t framebuffer) const;
  // Only `boxes` of it, into a framebuffer that holds the picture as it was before them.
  void CopyTo(std::uint32_t framebuffer, std::span<const PixelBox> boxes) const;
  std::uint32_t composed_framebuffer() const { return composed_.framebuffer; }

 private:
  explicit UiCompositor(UiRenderer* ui) : ui_(ui) {}
  struct Target {
    std::uint32_t framebuffer = 0, color = 0, depth = 0;
  };
  // Colour only; the backdrop gets its depth from backdrop_framebuffer() when drawn into.
  static bool Make(Target* target, int width, int height);
  static bool AttachDepth(Target* target, int width, int height);
  static void DropDepth(Target* target);
  static void Free(Target* target);
  // A place in `under_` that holds the backdrop with items [0, first) drawn over it.
  struct Zone {
    PixelBox box;
    std::size_t first = 0;
  };
  // The items that differ from the held list (by index), with their old and new boxes.
  void FindDifferences(const std::vector<UiDrawItem>& items);
  // The first item that differs inside `box` (past the end when none does).
  std::size_t FirstDifferenceIn(const PixelBox& box) const;
  // The first item a repaint of `region` draws: 0 from the backdrop, else from a place in
  // `under_` that holds the items before it.
  std::size_t ZoneStart(const PixelBox& region) const;
  // Keeps a place around `region` for an animation that runs on there.
  void MakeZone(const std::vector<UiDrawItem>& items, const PixelBox& region);

  UiRenderer* ui_;
  Target backdrop_, composed_, under_;
  std::vector<Zone> zones_;
  struct Difference {
    std::size_t index;
    PixelBox before, now;
  };
  std::vector<Difference> differences_;
  std::vector<std::pair<std::size_t, PixelBox>> repaints_;  // first item to draw, where
  std::vector<PixelBox> group_;
  int width_ = 0, height_ = 0;
  bool valid_ = false;
  std::uint64_t backdrop_key_ = 0;
  std::vector<UiDrawItem> items_;  // what the composed picture shows
  std::vector<PixelBox> boxes_;
  std::vector<PixelBox> new_boxes_;
  std::vector<PixelBox> changes_;
  std::vector<std::size_t> changed_items_;  // indices the last repaint changed
};

}  // namespace vantage::render
