/*
 * Flips listed interface elements left to right, picks an icon to match a difficulty word, and
 * shows timed captions at the bottom of the screen. The two components compare what they find with
 * what they last handled, so repeated frames give a stable result. A caption enters through a call
 * or a change of the death reason, expires in AfterFrame, and is then copied into a fixed set of
 * rows built on first use and kept across scene loads.
 */
#include "game/settings/handed_layout.h"

#include <algorithm>

#include "game/settings/game_settings.h"
#include "game/state/static_variables.h"

namespace vantage::game {

// ------------------------------------------------------------------ HandedLayout

void HandedLayout::Bind(ClassBuilder<HandedLayout>& c) { c.Field("mirrored", &HandedLayout::mirrored); }

// The flip starts from the stored right-handed placement, not from what the rectangle holds now,
// so running it every frame does not flip the element back. Turning the option off writes the base
// again.
void HandedLayout::OnFrame() {
  const bool left = Settings().On(SettingId::LeftHanded);
  tracked_.resize(mirrored.size());
  for (std::size_t i = 0; i < mirrored.size(); ++i) {
    UIRect* rect = mirrored[i] ? mirrored[i]->Get<UIRect>() : nullptr;
    if (!rect) continue;
    Tracked& t = tracked_[i];
    const Placement now{rect->anchor_min, rect->anchor_max, rect->pivot, rect->anchored_position};
    // A placement that differs from the last one written here came from elsewhere, so it becomes
    // the new base.
    if (!t.known || !(now == t.written)) {
      t.base = now;
      t.known = true;
    }
    Placement want = t.base;
    if (left) {
      // Min and max trade places so min stays the smaller: anchors 0.1 to 0.3 become 0.7 to 0.9,
      // pivot 0 becomes 1, and an offset of 20 becomes -20.
      want.anchor_min.x = 1 - t.base.anchor_max.x;
      want.anchor_max.x = 1 - t.base.anchor_min.x;
      want.pivot.x = 1 - t.base.pivot.x;
      want.position.x = -t.base.position.x;
    }
    rect->anchor_min = want.anchor_min;
    rect->anchor_max = want.anchor_max;
    rect->pivot = want.pivot;
    rect->anchored_position = want.position;
    t.written = want;
  }
}

// ------------------------------------------------------------------ DifficultyIcon

void DifficultyIcon::Bind(ClassBuilder<DifficultyIcon>& c) { c.Field("label", &DifficultyIcon::label); }

void DifficultyIcon::OnFrame() {
  const UIText* text = label.get();
  if (!text || text->text == shown_) return;
  shown_ = text->text;
  if (auto* image = Get<UIImage>()) {
    auto says = [&](const char* word) { return shown_.find(word) != std::string::npos; };
    // Text with neither word gets the skull, not just "Hard".
    image->sprite = says("Easy") ? "icon_star" : says("Medium") ? "icon_bullet" : "icon_skull";
    image->color = text->color;
  }
}

// ------------------------------------------------------------------ captions

namespace {
constexpr int kCaptionSortOrder = 950;
constexpr float kCaptionFont = 26;
constexpr float kCaptionLineHeight = 40;
constexpr float kCaptionBottom = 150;
}  // namespace

// Does nothing when no caption system exists, so callers need no check.
void ShowCaption(Engine& engine, const std::string& text) {
  if (CaptionSystem::Instance) CaptionSystem::Instance->Show(engine, text);
}

void CaptionSystem::Show(Engine& engine, const std::string& text) {
  if (!Settings().On(SettingId::Captions) || text.empty()) return;
  // Unscaled time lets a caption run out even while game time is slowed or stopped.
  const double until = engine.time().unscaled_time + kSeconds;
  // The same sound again renews its line rather than stacking copies.
  for (Line& l : lines_)
    if (l.text == text) {
      // The renewed line keeps its row, so the list is in order of arrival, not of expiry.
      l.until = until;
      return;
    }
  lines_.push_back({text, until});
  // A fourth text drops the oldest: A, B, C and then D leaves B, C, D. AfterFrame relies on this
  // limit.
  if (lines_.size() > kMaxLines) lines_.erase(lines_.begin());
  log::Info("caption: ", text);
}

std::vector<std::string> CaptionSystem::lines() const {
  std::vector<std::string> out;
  for (const Line& l : lines_) out.push_back(l.text);
  return out;
}

void CaptionSystem::SceneLoaded(Engine&, const std::string&) {
  lines_.clear();
  // Taking the current reason as already seen keeps the new scene from captioning an old failure.
  last_reason_ = StaticVariables::str_DeathReason;
}

Entity* CaptionSystem::EnsureOverlay(Engine& engine) {
  if (Entity* e = engine.Resolve(overlay_)) return e;
  Entity& holder = engine.CreateEntity("CaptionOverlay");
  holder.KeepAcrossLoads();
  if (auto* canvas = holder.Add<UICanvas>()) canvas->sort_order = kCaptionSortOrder;
  for (std::size_t i = 0; i < kMaxLines; ++i) {
    Entity& back = engine.CreateEntity("CaptionBack" + std::to_string(i), &holder);
    if (auto* rect = back.Add<UIRect>()) {
      rect->anchor_min = rect->anchor_max = Vec2(0.5f, 0);
      // Row 0 is the highest: the three rows sit at 230, 190 and 150.
      rect->anchored_position = Vec2(0, kCaptionBottom + kCaptionLineHeight * static_cast<float>(kMaxLines - 1 - i));
      rect->size = Vec2(640, kCaptionLineHeight - 4);
    }
    if (auto* image = back.Add<UIImage>()) {
      image->sprite = "panel";
      image->color = Color{0, 0, 0, 0.7f};
      image->tap_target = false;
    }
    Entity& line = engine.CreateEntity("Caption", &back);
    if (auto* rect = line.Add<UIRect>()) {
      rect->anchor_min = Vec2(0, 0);
      rect->anchor_max = Vec2(1, 1);
      rect->size = Vec2(0, 0);
    }
    if (auto* label = line.Add<UIText>()) {
      label->font_size = kCaptionFont;
      label->color = Color{1, 1, 1, 1};
      label->bold = true;
    }
  }
  overlay_ = holder.handle();
  return &holder;
}

void CaptionSystem::AfterFrame(Engine& engine) {
  if (StaticVariables::str_DeathReason != last_reason_) {
    // Remembered even when captions are off, so turning them on later does not show a stale
    // reason.
    last_reason_ = StaticVariables::str_DeathReason;
    Show(engine, last_reason_);
  }
  const double now = engine.time().unscaled_time;
  std::erase_if(lines_, [&](const Line& l) { return l.until <= now; });
  Entity* overlay = engine.Resolve(overlay_);
  // Without a line to show, the overlay is not built; once built, it is still updated so that its
  // rows get hidden.
  if (lines_.empty() && !overlay) return;
  overlay = EnsureOverlay(engine);
  // Newest at the bottom, nearest the action.
  const std::size_t first_row = kMaxLines - lines_.size();
  // Lines fill the rows from the bottom. With one line first_row is 2 and rows 0 and 1 are hidden;
  // with three it is 0.
  for (std::size_t i = 0; i < kMaxLines; ++i) {
    Entity* back = overlay->FindChild("CaptionBack" + std::to_string(i));
    if (!back) continue;
    const bool used = i >= first_row;
    back->SetActive(used);
    if (used)
      if (Entity* line = back->FindChild("Caption"))
        if (auto* label = line->Get<UIText>()) label->text = lines_[i - first_row].text;
  }
}

}  // namespace vantage::game
