#include "engine/render/ui_compositor.h"

#include "engine/render/gl_api.h"

#include <algorithm>
#include <limits>

namespace vantage::render {
namespace {

bool SameRect(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

PixelBox Union(const PixelBox& a, const PixelBox& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

long long Area(const PixelBox& b) { return b.empty() ? 0 : static_cast<long long>(b.width) * b.height; }

// Each box repainted costs a pass over the interface's batches; past this many, one
// covering box is cheaper than the bookkeeping.
constexpr std::size_t kMaxBoxes = 8;
// A kept place beneath an animation reaches this far past the box it was made for, so the
// animation's next sizes (a pulse swelling) still fall inside it.
constexpr int kZoneMargin = 16;

bool Overlaps(const PixelBox& a, const PixelBox& b) {
  return !a.empty() && !b.empty() && a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
         b.y < a.y + a.height;
}

bool Contains(const PixelBox& outer, const PixelBox& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

PixelBox Clip(const PixelBox& b, int width, int height) {
  const int x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
  const int x1 = std::min(b.x + b.width, width), y1 = std::min(b.y + b.height, height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The interface renderer folds a plain rectangle stacked exactly on the one before into a
// single blend; a picture split between the two would round differently, so no split
// falls there.
std::size_t SplitPoint(const std::vector<UiDrawItem>& items, std::size_t first) {
  while (first > 0 && first < items.size() && items[first].kind == UiDrawItem::Kind::Image &&
         items[first - 1].kind == UiDrawItem::Kind::Image && SameRect(items[first].rect, items[first - 1].rect))
    --first;
  return first;
}

}  // namespace

bool SameDrawing(const UiDrawItem& a, const UiDrawItem& b) {
  if (a.kind != b.kind || !SameRect(a.rect, b.rect) || a.scale != b.scale ||
      a.rotation_degrees != b.rotation_degrees || !(a.color == b.color) || a.clipped != b.clipped ||
      (a.clipped && !SameRect(a.clip, b.clip))) {
    return false;
  }
  if (a.kind == UiDrawItem::Kind::Text) {
    return a.text == b.text && a.font_px == b.font_px && a.align == b.align && a.bold == b.bold;
  }
  return a.sprite == b.sprite && a.fill_method == b.fill_method && a.fill_amount == b.fill_amount &&
         a.fill_reverse == b.fill_reverse && a.preserve_aspect == b.preserve_aspect && a.pressed == b.pressed &&
         (!a.pressed || a.pressed_tint == b.pressed_tint);
}

std::vector<PixelBox> ChangedBoxes(const std::vector<UiDrawItem>& before, const std::vector<PixelBox>& before_boxes,
                                   const std::vector<UiDrawItem>& now, const std::vector<PixelBox>& now_boxes) {
  std::vector<PixelBox> boxes;
  auto add = [&](const PixelBox& box) {
    if (!box.empty()) boxes.push_back(box);
  };
  const std::size_t common = std::min(before.size(), now.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (SameDrawing(before[i], now[i])) continue;
    add(before_boxes[i]);
    add(now_boxes[i]);
  }
  for (std::size_t i = common; i < before.size(); ++i) add(before_boxes[i]);
  for (std::size_t i = common; i < now.size(); ++i) add(now_boxes[i]);

  // Merge boxes that overlap, or whose union costs little more than the two apart (a
  // pulsing button's old and new sizes), until no pair merges.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const PixelBox u = Union(boxes[i], boxes[j]);
        if (Area(u) <= Area(boxes[i]) + Area(boxes[j]) + Area(u) / 4) {
          boxes[i] = u;
          boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
  }
  if (boxes.size() > kMaxBoxes) {
    PixelBox all;
    for (const PixelBox& b : boxes) all = Union(all, b);
    boxes.assign(1, all);
  }
  return boxes;
}

std::unique_ptr<UiCompositor> UiCompositor::Create(UiRenderer* ui) {
  if (!ui || CurrentGlVersion() < kRequiredGlVersion) return nullptr;
  return std::unique_ptr<UiCompositor>(new UiCompositor(ui));
}

UiCompositor::~UiCompositor() {
  Free(&backdrop_);
  Free(&composed_);
  Free(&under_);
}

namespace {

// A new renderbuffer of `format` attached to `framebuffer` at `attachment`, in *renderbuffer;
// whether the framebuffer is then complete.
bool AttachNew(GLuint framebuffer, GLenum attachment, GLenum format, int width, int height, GLuint* renderbuffer) {
  glGenRenderbuffers(1, renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, *renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, *renderbuffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

}  // namespace

bool UiCompositor::Make(Target* target, int width, int height) {
  glGenFramebuffers(1, &target->framebuffer);
  return AttachNew(target->framebuffer, GL_COLOR_ATTACHMENT0, GL_RGBA8, width, height, &target->color);
}

bool UiCompositor::AttachDepth(Target* target, int width, int height) {
  if (target->depth) return true;
  const bool complete = AttachNew(target->framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_DEPTH24_STENCIL8, width,
                                  height, &target->depth);
  if (!complete) DropDepth(target);
  return complete;
}

void UiCompositor::DropDepth(Target* target) {
  if (!target->depth) return;
  glBindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &target->depth);
  target->depth = 0;
}

void UiCompositor::Free(Target* target) {
  if (target->framebuffer) glDeleteFramebuffers(1, &target->framebuffer);
  if (target->color) glDeleteRenderbuffers(1, &target->color);
  if (target->depth) glDeleteRenderbuffers(1, &target->depth);
  *target = {};
}

bool UiCompositor::Resize(int width, int height) {
  if (width == width_ && height == height_ && backdrop_.framebuffer) return true;
  valid_ = false;
  Free(&backdrop_);
  Free(&composed_);
  Free(&under_);
  zones_.clear();
  width_ = height_ = 0;
  if (width <= 0 || height <= 0) return false;
  // No depth yet: the backdrop takes one only while the city is drawn into it.
  if (!Make(&backdrop_, width, height) || !Make(&composed_, width, height)) {
    Free(&backdrop_);
    Free(&composed_);
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

namespace {
void Copy(GLuint from, GLuint to, const PixelBox& box) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
  glDisable(GL_SCISSOR_TEST);
  const int x1 = box.x + box.width, y1 = box.y + box.height;
  glBlitFramebuffer(box.x, box.y, x1, y1, box.x, box.y, x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}
}  // namespace

std::uint32_t UiCompositor::backdrop_framebuffer() {
  if (!backdrop_.framebuffer || !AttachDepth(&backdrop_, width_, height_)) return 0;
  return backdrop_.framebuffer;
}

void UiCompositor::ComposeAll(const std::vector<UiDrawItem>& items, std::uint64_t backdrop_key) {
  if (!backdrop_.framebuffer) return;
  DropDepth(&backdrop_);
  const PixelBox all{0, 0, width_, height_};
  Copy(backdrop_.framebuffer, composed_.framebuffer, all);
  glBindFramebuffer(GL_FRAMEBUFFER, composed_.framebuffer);
  ui_->Draw(items, Vec2(static_cast<float>(width_), static_cast<float>(height_)));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  ui_->DrawnBounds(items, &boxes_);
  items_ = items;
  backdrop_key_ = backdrop_key;
  valid_ = true;
  changes_.assign(1, all);
  changed_items_.clear();
  zones_.clear();
}

void UiCompositor::FindDifferences(const std::vector<UiDrawItem>& items) {
  differences_.clear();
  const std::size_t count = std::max(items.size(), items_.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i < items.size() && i < items_.size() && SameDrawing(items_[i], items[i])) continue;
    differences_.push_back({i, i < boxes_.size() ? boxes_[i] : PixelBox{}, i < new_boxes_.size() ? new_boxes_[i] : PixelBox{}});
  }
}

std::size_t UiCompositor::FirstDifferenceIn(const PixelBox& box) const {
  for (const Difference& d : differences_)  // in order of index
    if (Overlaps(d.before, box) || Overlaps(d.now, box)) return d.index;
  return std::numeric_limits<std::size_t>::max();
}

std::size_t UiCompositor::ZoneStart(const PixelBox& region) const {
  // Everything beneath the first item that changed here is as the held picture has it.
  const std::size_t beneath = FirstDifferenceIn(region);
  std::size_t best = 0;
  for (const Zone& z : zones_)
    if (z.first <= beneath && z.first > best && Contains(z.box, region)) best = z.first;
  return best;
}

void UiCompositor::MakeZone(const std::vector<UiDrawItem>& items, const PixelBox& region) {
  // Grown where that keeps it clear of other places; holding only items that stay still
  // anywhere inside it; and made only where it saves more than the place there now.
  PixelBox box = Clip({region.x - kZoneMargin, region.y - kZoneMargin, region.width + 2 * kZoneMargin,
                       region.height + 2 * kZoneMargin},
                      width_, height_);
  if (std::any_of(zones_.begin(), zones_.end(), [&](const Zone& z) { return Overlaps(z.box, box); })) box = region;
  const std::size_t first = SplitPoint(items, std::min(FirstDifferenceIn(box), items.size()));
  if (first <= ZoneStart(region)) return;
  // The places it overlaps are painted over.
  std::erase_if(zones_, [&](const Zone& z) { return Overlaps(z.box, box); });
  if (!under_.framebuffer && !Make(&under_, width_, height_)) {
    Free(&under_);
    return;
  }
  Copy(backdrop_.framebuffer, under_.framebuffer, box);
  glBindFramebuffer(GL_FRAMEBUFFER, under_.framebuffer);
  ui_->Draw(std::span<const UiDrawItem>(items).first(first),
            Vec2(static_cast<float>(width_), static_cast<float>(height_)), std::span<const PixelBox>(&box, 1));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  zones_.push_back({box, first});
}

bool UiCompositor::ComposeChanges(const std::vector<UiDrawItem>& items) {
  changes_.clear();
  if (!valid_) return false;
  const bool animating = OnlyAnimationsContinue(items);
  ui_->DrawnBounds(items, &new_boxes_);
  const PixelBox screen{0, 0, width_, height_};
  for (const PixelBox& box : ChangedBoxes(items_, boxes_, items, new_boxes_)) {
    const PixelBox clipped = Clip(box, screen.width, screen.height);
    if (!clipped.empty()) changes_.push_back(clipped);
  }
  changed_items_.clear();
  for (std::size_t i = 0; i < items.size(); ++i)
    if (i >= items_.size() || !SameDrawing(items_[i], items[i])) changed_items_.push_back(i);
  FindDifferences(items);
  // A kept place is stale once an item beneath the animation it serves changed inside it.
  std::erase_if(zones_, [&](const Zone& z) { return z.first > items.size() || FirstDifferenceIn(z.box) < z.first; });
  if (changes_.empty()) {
    // Items that changed where nothing shows (off screen) still become the list held.
    items_ = items;
    std::swap(boxes_, new_boxes_);
    return false;
  }
  // Places are made first, as making one may join and repaint others.
  if (animating) {
    for (const PixelBox& box : changes_)
      if (ZoneStart(box) < SplitPoint(items, std::min(FirstDifferenceIn(box), items.size()))) MakeZone(items, box);
  }
  repaints_.clear();
  for (const PixelBox& box : changes_) repaints_.push_back({ZoneStart(box), box});
  // Places that start from the same item are drawn together.
  std::sort(repaints_.begin(), repaints_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [first, box] : repaints_)
    Copy(first > 0 ? under_.framebuffer : backdrop_.framebuffer, composed_.framebuffer, box);
  glBindFramebuffer(GL_FRAMEBUFFER, composed_.framebuffer);
  const Vec2 size(static_cast<float>(width_), static_cast<float>(height_));
  for (std::size_t i = 0; i < repaints_.size();) {
    const std::size_t first = repaints_[i].first;
    group_.clear();
    for (; i < repaints_.size() && repaints_[i].first == first; ++i) group_.push_back(repaints_[i].second);
    ui_->Draw(std::span<const UiDrawItem>(items).subspan(first), size, group_);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  items_ = items;
  std::swap(boxes_, new_boxes_);
  return true;
}

bool UiCompositor::OnlyAnimationsContinue(const std::vector<UiDrawItem>& items) const {
  if (!valid_ || items.size() != items_.size()) return false;
  std::size_t next = 0;  // walks changed_items_, which is in order
  bool any = false;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (SameDrawing(items_[i], items[i])) continue;
    while (next < changed_items_.size() && changed_items_[next] < i) ++next;
    if (next == changed_items_.size() || changed_items_[next] != i) return false;
    any = true;
  }
  return any;
}

float UiCompositor::ChangeVisibility(const std::vector<UiDrawItem>& items) const {
  const Rect screen{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  auto dims_all = [&](const UiDrawItem& it) {
    if (it.kind != UiDrawItem::Kind::Image || !it.sprite.empty() || it.rotation_degrees != 0 ||
        (it.fill_method != FillMethod::None && it.fill_amount < 1) || it.color.a <= 0)
      return false;
    auto covers = [&](const Rect& r) {
      return std::min(r.x, r.x + r.w) <= screen.x && std::min(r.y, r.y + r.h) <= screen.y &&
             std::max(r.x, r.x + r.w) >= screen.w && std::max(r.y, r.y + r.h) >= screen.h;
    };
    return covers(it.rect) && (!it.clipped || covers(it.clip));
  };
  // Walking down from the top, `through` is what the dimmers above let through.
  float through = 1, strongest = 0;
  for (std::size_t i = items.size(); i-- > 0;) {
    const bool differs = i >= items_.size() || !SameDrawing(items_[i], items[i]);
    if (differs) strongest = std::max(strongest, through);
    if (dims_all(items[i])) through *= 1 - std::min(items[i].color.a, 1.0f);
  }
  // Items that went were beneath everything still listed.
  if (items_.size() > items.size()) strongest = std::max(strongest, through);
  return strongest;
}

void UiCompositor::CopyTo(std::uint32_t framebuffer) const {
  if (!composed_.framebuffer) return;
  Copy(composed_.framebuffer, framebuffer, {0, 0, width_, height_});
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void UiCompositor::CopyTo(std::uint32_t framebuffer, std::span<const PixelBox> boxes) const {
  if (!composed_.framebuffer) return;
  for (const PixelBox& box : boxes) Copy(composed_.framebuffer, framebuffer, box);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace vantage::render
