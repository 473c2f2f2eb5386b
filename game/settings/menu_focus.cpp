/*
 * Lets keys and a controller drive the on-screen buttons through a single focused button. PreFrame
 * turns the frame's presses into a back command, a focus move or a click, and AfterFrame draws the
 * ring around the result. The focus is held as a handle and resolved again at each use, since the
 * button may be gone by then. Focus and ring visibility are separate: the pointer hides the ring
 * but leaves the focus, so the next key press can bring it back in the same place.
 */
#include "game/settings/menu_focus.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/input/input_state.h"
#include "engine/ui/ui.h"
#include "game/settings/play_input.h"
#include "game/settings/settings_page.h"
#include "game/state/static_variables.h"

namespace vantage::game {
namespace {

constexpr int kRingSortOrder = 900;  // above every page, below the platform's cards
constexpr float kRingMargin = 6;     // canvas units around the button
const Color kRingColor{1.0f, 0.82f, 0.35f, 1.0f};

// The focus reads what the player really did: a card over the game blocks the game's
// input but is itself pressed through the focus.
bool AnyDown(const InputFrame& f, std::initializer_list<const char*> keys, std::initializer_list<const char*> pad) {
  for (const char* k : keys)
    if (std::find(f.keys_down.begin(), f.keys_down.end(), k) != f.keys_down.end()) return true;
  for (const char* b : pad)
    if (std::find(f.pad_buttons_down.begin(), f.pad_buttons_down.end(), b) != f.pad_buttons_down.end()) return true;
  return false;
}

// Tests the button's centre. The hit may land on a child such as a label, so the walk goes up
// through the parents; a hit on something outside the button means it is covered.
bool Reachable(Engine& engine, Entity& button) {
  auto* rect = button.Get<UIRect>();
  if (!rect) return false;
  for (Entity* e = UiHitTest(engine, rect->ScreenRect().center()); e; e = e->parent())
    if (e == &button) return true;
  return false;
}

}  // namespace

// Each entity returned has a UIRect, which Move and AfterFrame rely on when they read the
// rectangle unchecked.
std::vector<Entity*> MenuFocusSystem::Candidates(Engine& engine) const {
  std::vector<Entity*> out;
  for (UIButton* b : engine.FindComponents<UIButton>()) {
    Entity& e = b->entity();
    if (!b->active_and_enabled() || !b->Interactable()) continue;
    auto* rect = e.Get<UIRect>();
    if (!rect || !rect->canvas() || !rect->canvas()->active_and_enabled()) continue;
    if (e.name() == "FocusRing") continue;
    if (Reachable(engine, e)) out.push_back(&e);
  }
  return out;
}

// Chooses the new focus. A zero direction keeps a focus that is still a candidate, and otherwise
// picks a starting button.
void MenuFocusSystem::Move(Engine& engine, Vec2 direction) {
  const std::vector<Entity*> candidates = Candidates(engine);
  if (candidates.empty()) {
    focus_ = {};
    return;
  }
  Entity* current = engine.Resolve(focus_);
  // A button that still exists but is covered or disabled no longer counts, so the search starts
  // afresh.
  if (current && std::find(candidates.begin(), candidates.end(), current) == candidates.end()) current = nullptr;
  if (!current) {
    // Start from the button nearest the middle of the screen: the page's main command.
    const Vec2 middle = engine.screen_size() * 0.5f;
    Entity* best = nullptr;
    float best_d = std::numeric_limits<float>::max();
    for (Entity* e : candidates) {
      const float d = glm::length(e->Get<UIRect>()->ScreenRect().center() - middle);
      if (d < best_d) best_d = d, best = e;
    }
    focus_ = best->handle();
    return;
  }
  if (direction.x == 0 && direction.y == 0) return;
  const Vec2 from = current->Get<UIRect>()->ScreenRect().center();
  Entity* best = nullptr;
  float best_cost = std::numeric_limits<float>::max();
  for (Entity* e : candidates) {
    if (e == current) continue;
    const Vec2 d = e->Get<UIRect>()->ScreenRect().center() - from;
    // Splits the offset into distance along the direction and distance to the side of it.
    const float along = d.x * direction.x + d.y * direction.y;
    // Drops buttons that are behind or level with the current one. If none is left the focus stays
    // put; it does not wrap around.
    if (along <= 1) continue;
    const float across = std::abs(d.x * direction.y - d.y * direction.x);
    // Straight ahead wins over diagonal neighbours that are a little nearer.
    const float cost = along + 2.5f * across;
    // Moving right, a button 100 straight ahead costs 100, while one 60 ahead and 40 to the side
    // costs 60 + 2.5 * 40 = 160, so the first wins. On a tie the earlier candidate stays.
    if (cost < best_cost) best_cost = cost, best = e;
  }
  if (best) focus_ = best->handle();
}

void MenuFocusSystem::PreFrame(Engine& engine) {
  Instance = this;
  const InputFrame& f = engine.input().raw_frame();
  // A binding cell waiting for its control takes the next press for itself.
  if (SettingsPage::Instance && SettingsPage::Instance->capturing()) return;
  // Mouse travel of up to 2 units per frame is ignored, so slight jitter does not hide the ring.
  if (f.mouse_left_down || !f.touches.empty() || glm::length(f.mouse_position - last_mouse_) > 2) visible_ = false;
  last_mouse_ = f.mouse_position;

  Vec2 direction{0, 0};
  // One direction per frame, so a move is never diagonal; up is positive y.
  if (AnyDown(f, {"up"}, {"dpup"})) direction = Vec2(0, 1);
  else if (AnyDown(f, {"down"}, {"dpdown"})) direction = Vec2(0, -1);
  else if (AnyDown(f, {"left"}, {"dpleft"})) direction = Vec2(-1, 0);
  else if (AnyDown(f, {"right", "tab"}, {"dpright"})) direction = Vec2(1, 0);
  // The stick moves one step each time it is pushed past half way.
  const Vec2 stick = f.left_stick;
  // Going from 0.3 to 0.6 counts as a push, but 0.6 to 0.9 does not: the stick must come back to
  // half way or less before it moves the focus again.
  auto pushed = [&](float now, float before) { return std::abs(now) > kStickPush && std::abs(before) <= kStickPush; };
  if (direction.x == 0 && direction.y == 0) {
    if (pushed(stick.y, last_stick_.y)) direction = Vec2(0, stick.y > 0 ? 1.0f : -1.0f);
    else if (pushed(stick.x, last_stick_.x)) direction = Vec2(stick.x > 0 ? 1.0f : -1.0f, 0);
  }
  last_stick_ = stick;

  const bool navigating = direction.x != 0 || direction.y != 0;
  const bool confirm = AnyDown(f, {"return", "keypad enter"}, {"a"});
  const bool play = StaticVariables::mGameState == eGameState::GamePlay;
  // Escape is left out during play, while the controller's B counts in both cases.
  const bool back = AnyDown(f, {}, {"b"}) || (!play && AnyDown(f, {"escape"}, {}));

  if (back) {
    // Names are tried in this order and the first one pressed ends the frame's work. If none can
    // be pressed, a move or confirm from the same frame still goes ahead.
    for (const char* name : {"btn_Back", "Back", "BackButton"})
      if (PressOnScreenButton(engine, name)) return;
  }
  if (!navigating && !confirm) return;

  Entity* current = engine.Resolve(focus_);
  const bool was_shown = visible_ && current;
  // While the ring is hidden, an arrow press passes a zero direction, so it reveals the focus
  // instead of moving it.
  if (navigating || !current) Move(engine, was_shown ? direction : Vec2(0, 0));
  // Move may have changed or cleared the focus, so the earlier pointer can't be reused.
  current = engine.Resolve(focus_);
  visible_ = current != nullptr;
  // The first press shows where the focus is; Return then presses what the player sees.
  if (confirm && was_shown && current) {
    // Checked again because a popup may have covered the button since it was focused.
    if (auto* button = current->Get<UIButton>(); button && Reachable(engine, *current)) {
      const Vec2 at = current->Get<UIRect>()->ScreenRect().center();
      button->OnPointerClick(PointerEvent{at, Vec2(0), at, -1});
    }
  }
}

Entity* MenuFocusSystem::EnsureRing(Engine& engine) {
  if (Entity* ring = engine.Resolve(ring_)) return ring;
  Entity& holder = engine.CreateEntity("FocusOverlay");
  // The ring outlives scene loads, while the focus is cleared by them.
  holder.KeepAcrossLoads();
  if (auto* canvas = holder.Add<UICanvas>()) canvas->sort_order = kRingSortOrder;
  Entity& ring = engine.CreateEntity("FocusRing", &holder);
  if (auto* rect = ring.Add<UIRect>()) {
    // With anchors and pivot at the origin, the position set in AfterFrame is the ring's own
    // corner.
    rect->anchor_min = rect->anchor_max = Vec2(0, 0);
    rect->pivot = Vec2(0, 0);
  }
  if (auto* image = ring.Add<UIImage>()) {
    image->sprite = "panel_outline";
    image->color = kRingColor;
    // The ring lies over the focused button, so as a tap target it could be hit in its place and
    // make the button look covered.
    image->tap_target = false;
  }
  ring_ = ring.handle();
  return &ring;
}

void MenuFocusSystem::AfterFrame(Engine& engine) {
  Entity* current = engine.Resolve(focus_);
  const bool show = visible_ && current && current->active_in_hierarchy();
  Entity* ring = engine.Resolve(ring_);
  if (!show) {
    if (ring) ring->SetActive(false);
    return;
  }
  ring = EnsureRing(engine);
  ring->SetActive(true);
  auto* canvas = ring->parent() ? ring->parent()->Get<UICanvas>() : nullptr;
  auto* rect = ring->Get<UIRect>();
  if (!canvas || !rect) return;
  const float scale = canvas->ScaleFor(engine.screen_size());
  // Guards the divisions below against a zero scale.
  if (scale <= 0) return;
  const Rect r = current->Get<UIRect>()->ScreenRect();
  // Screen units are divided by the scale to get canvas units. At scale 2, a button at x 200 and
  // 100 wide gives a ring at 94 that is 62 wide.
  rect->anchored_position = Vec2(r.x / scale - kRingMargin, r.y / scale - kRingMargin);
  rect->size = Vec2(r.w / scale + 2 * kRingMargin, r.h / scale + 2 * kRingMargin);
}

}  // namespace vantage::game
