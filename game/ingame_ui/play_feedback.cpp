/*
 * Polls the rifle, its shot resolver and the result counts once a frame and turns changes into
 * what the player sees. RifleStatusDisplay keeps the last shot and hit counts, starts a short
 * countdown when one differs, and draws the flash, kick and marker from the time left.
 * ResultCoinsLine and ResultStars rewrite their labels only when a number has moved, and
 * ScreenShapeLayout watches the window's shape instead. Remembered values start at -1, so the
 * first frame finds them out of date.
 */
#include "game/ingame_ui/play_feedback.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_state.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/state/game_manager.h"
#include "game/state/static_variables.h"
#include "game/weapon/generic_shooter.h"
#include "engine/render/render_components.h"
#include "game/weapon/raycastfire.h"

namespace vantage::game {

namespace {
raycastfire* ResolverOf(const genericShooter& rifle) {
  return rifle.rayfirer ? rifle.rayfirer->Get<raycastfire>() : nullptr;
}

// Eases out: fast at first, settling at the end.
float EaseOut(float t) { return 1 - (1 - t) * (1 - t); }
}  // namespace

// ------------------------------------------------------------------ RifleStatusDisplay

void RifleStatusDisplay::Bind(ClassBuilder<RifleStatusDisplay>& c) {
  c.Field("txt_Ammo", &RifleStatusDisplay::txt_Ammo)
      .Field("img_ReloadRing", &RifleStatusDisplay::img_ReloadRing)
      .Field("obj_HitMarker", &RifleStatusDisplay::obj_HitMarker)
      .Field("img_MuzzleFlash", &RifleStatusDisplay::img_MuzzleFlash)
      .Field("hitMarkerSeconds", &RifleStatusDisplay::hitMarkerSeconds)
      .Field("flashSeconds", &RifleStatusDisplay::flashSeconds)
      .Field("flashAlpha", &RifleStatusDisplay::flashAlpha)
      .Field("kickDegrees", &RifleStatusDisplay::kickDegrees)
      .Field("kickSeconds", &RifleStatusDisplay::kickSeconds);
}

void RifleStatusDisplay::OnFirstActive() {
  if (obj_HitMarker) obj_HitMarker->SetActive(false);
  if (img_MuzzleFlash) img_MuzzleFlash->set_enabled(false);
  if (img_ReloadRing) img_ReloadRing->set_enabled(false);
}

// A kick cut off halfway would leave the camera tilted, since OnFrame no longer runs to bring it
// back.
void RifleStatusDisplay::OnDisabled() { ApplyKick(0); }

void RifleStatusDisplay::ShowAmmo(int magazine, int reserve, bool reloading) {
  if (magazine == shown_magazine_ && reserve == shown_reserve_ && static_cast<int>(reloading) == shown_reloading_)
    return;
  shown_magazine_ = magazine;
  shown_reserve_ = reserve;
  shown_reloading_ = reloading ? 1 : 0;
  if (txt_Ammo) txt_Ammo->text = reloading ? "Reloading" : std::to_string(magazine) + " / " + std::to_string(reserve);
  if (img_ReloadRing) img_ReloadRing->set_enabled(reloading);
}

// Turns from view_rest_ each time rather than from the last frame's rotation, so kicks do not add
// up and 0 gives the rest pose back. At 0 the camera is also let go, and the next shot takes its
// rest rotation afresh.
void RifleStatusDisplay::ApplyKick(float degrees) {
  kick_now_ = degrees;
  Entity* view = kicked_view_.get();
  if (!view) return;
  // Positive pitch looks down: the kick lifts the view. Only the camera turns; the rifle and
  // its ray keep their aim.
  view->set_local_rotation(view_rest_ * glm::angleAxis(-degrees * kDegToRad, Vec3(1, 0, 0)));
  if (degrees == 0) kicked_view_ = EntityRef();
}

void RifleStatusDisplay::OnFrame() {
  const float t = time().delta;
  genericShooter* rifle = genericShooter::myScript;
  if (!rifle || !engine().Alive(rifle->entity().handle())) return;

  if (rifle->isreloading) reload_elapsed_ += t;
  else reload_elapsed_ = 0;
  ShowAmmo(rifle->currentammo, rifle->ammo, rifle->isreloading);
  if (img_ReloadRing && rifle->isreloading) {
    const float length = rifle->reloadAnim.length();
    // A clip of no length shows a full ring instead of dividing by zero. With a 2 s clip, 0.5 s
    // into the reload gives 0.25.
    img_ReloadRing->fill_amount = length > 0 ? std::clamp(reload_elapsed_ / length, 0.0f, 1.0f) : 1.0f;
  }

  const int shots = rifle->shots_fired();
  const raycastfire* resolver = ResolverOf(*rifle);
  const int hits = resolver ? resolver->people_hits() : 0;
  // On the first frame the counts so far are taken over silently, so no flash, kick or marker
  // plays for them.
  if (seen_shots_ < 0) {
    seen_shots_ = shots;
    seen_hits_ = hits;
  }
  if (shots != seen_shots_) {
    seen_shots_ = shots;
    const bool scoped = rifle->Scope && rifle->Scope->active_self();
    if (scoped) flash_left_ = flashSeconds;
    kick_left_ = kickSeconds;
    // A shot during a running kick only restarts its time. Taking the rest rotation again here
    // would read the tilted camera and leave the view raised.
    if (!kicked_view_)
      if (Camera* main = Camera::Main()) {
        kicked_view_ = EntityRef(&main->entity());
        view_rest_ = main->entity().local_rotation();
      }
  }
  if (hits != seen_hits_) {
    seen_hits_ = hits;
    hit_left_ = hitMarkerSeconds;
  }

  if (obj_HitMarker) {
    // Tested before the time is taken off, so even a frame longer than hitMarkerSeconds shows the
    // marker once. Flash and kick keep the same order.
    const bool show = hit_left_ > 0;
    if (obj_HitMarker->active_self() != show) obj_HitMarker->SetActive(show);
  }
  hit_left_ = std::max(0.0f, hit_left_ - t);

  if (img_MuzzleFlash) {
    const bool show = flash_left_ > 0 && flashSeconds > 0;
    if (img_MuzzleFlash->enabled() != show) img_MuzzleFlash->set_enabled(show);
    // Fades linearly: with half of the default time left, alpha is 0.45 * 0.06 / 0.12 = 0.225.
    // `show` has already ruled out a zero divisor.
    if (show) img_MuzzleFlash->color.a = flashAlpha * flash_left_ / flashSeconds;
  }
  flash_left_ = std::max(0.0f, flash_left_ - t);

  if (kicked_view_) {
    // The share falls from 1 to 0, so the view jumps at once by the full 1.5 degrees, then drops
    // back slowly at first: with half the time left it is still 1.5 * 0.75 = 1.125 degrees up.
    const float share = kickSeconds > 0 ? kick_left_ / kickSeconds : 0;
    ApplyKick(share > 0 ? kickDegrees * EaseOut(share) : 0);
  }
  kick_left_ = std::max(0.0f, kick_left_ - t);
}

// ------------------------------------------------------------------ ResultCoinsLine

void ResultCoinsLine::Bind(ClassBuilder<ResultCoinsLine>& c) { c.Field("txt_Coins", &ResultCoinsLine::txt_Coins); }

void ResultCoinsLine::OnFrame() {
  if (!txt_Coins || !UIHandler::Instance) return;
  const int after = StaticVariables::iTotalCoins();
  // The payout is already in the balance when the page shows, so the earlier balance is found by
  // subtraction: 13500 coins after a payout of 4500 were 9000 before.
  const int before = after - UIHandler::Instance->total_score();
  if (before == shown_before_ && after == shown_after_) return;
  shown_before_ = before;
  shown_after_ = after;
  txt_Coins->text = "Coins " + std::to_string(before) + "  \u2192  " + std::to_string(after);
}

// ------------------------------------------------------------------ ResultStars

void ResultStars::Bind(ClassBuilder<ResultStars>& c) {
  c.Field("mg_Stars", &ResultStars::mg_Stars)
      .Field("txt_Summary", &ResultStars::txt_Summary)
      .Field("litColor", &ResultStars::litColor)
      .Field("unlitColor", &ResultStars::unlitColor);
}

int ResultStars::StarsFor(int shots, int target_hits, int headshots, int targets) {
  int stars = 1;  // the win itself
  // The zero tests keep a win without a shot, or a level without targets, from earning a star by 0
  // >= 0. With 3 shots, 3 target hits and 1 headshot on 2 targets the result is 2 stars.
  if (shots > 0 && target_hits >= shots) ++stars;
  if (targets > 0 && headshots >= targets) ++stars;
  return stars;
}

void ResultStars::OnFrame() {
  const genericShooter* rifle = genericShooter::myScript;
  const raycastfire* resolver = rifle ? ResolverOf(*rifle) : nullptr;
  const int shots = rifle ? rifle->shots_fired() : 0;
  const int hits = resolver ? resolver->target_hits() : 0;
  const int headshots = UIHandler::Instance ? UIHandler::Instance->headshot_count() : 0;
  if (shots == shown_shots_ && hits == shown_hits_ && headshots == shown_headshots_) return;
  shown_shots_ = shots;
  shown_hits_ = hits;
  shown_headshots_ = headshots;
  const int targets = LevelData::Instance ? LevelData::Instance->iTotalTarget : 0;
  shown_stars_ = StarsFor(shots, hits, headshots, targets);
  for (std::size_t i = 0; i < mg_Stars.size(); ++i)
    if (Entity* star = mg_Stars[i].get())
      if (auto* image = star->Get<UIImage>())
        image->color = static_cast<int>(i) < shown_stars_ ? litColor : unlitColor;
  if (!txt_Summary) return;
  // Hits are target hits here, so a shot that struck someone else counts as missed; more hits than
  // shots count as none missed.
  const int missed = std::max(0, shots - hits);
  std::string line = missed == 0 ? "No shot missed" : std::to_string(missed) + (missed == 1 ? " shot" : " shots") + " missed";
  line += "   ";
  line += targets > 0 && headshots >= targets ? "Every kill a headshot"
                                              : std::to_string(headshots) + " of " + std::to_string(targets) + " by headshot";
  txt_Summary->text = line;
}

// ------------------------------------------------------------------ ScreenShapeLayout

void ScreenShapeLayout::Bind(ClassBuilder<ScreenShapeLayout>& c) {
  c.Field("portrait_anchor_min", &ScreenShapeLayout::portrait_anchor_min)
      .Field("portrait_anchor_max", &ScreenShapeLayout::portrait_anchor_max)
      .Field("portrait_pivot", &ScreenShapeLayout::portrait_pivot)
      .Field("portrait_position", &ScreenShapeLayout::portrait_position)
      .Field("portrait_size", &ScreenShapeLayout::portrait_size);
}

void ScreenShapeLayout::OnFirstActive() {
  // Saved before OnFrame can overwrite the rectangle; the way back to landscape depends on this
  // copy.
  if (const UIRect* r = Get<UIRect>())
    landscape_ = Placement{r->anchor_min, r->anchor_max, r->pivot, r->anchored_position, r->size};
}

void ScreenShapeLayout::Apply(const Placement& p) {
  UIRect* r = Get<UIRect>();
  if (!r) return;
  r->anchor_min = p.anchor_min;
  r->anchor_max = p.anchor_max;
  r->pivot = p.pivot;
  r->anchored_position = p.position;
  r->size = p.size;
}

void ScreenShapeLayout::OnFrame() {
  const Vec2 screen = engine().input().screen_size();
  // A square window counts as landscape.
  const int portrait = screen.y > screen.x ? 1 : 0;
  if (portrait == portrait_) return;
  portrait_ = portrait;
  Apply(portrait ? Placement{portrait_anchor_min, portrait_anchor_max, portrait_pivot, portrait_position, portrait_size}
                 : landscape_);
}

}  // namespace vantage::game
