#pragma once
// What the play screen shows beyond its rules: the rifle's state (magazine and reserve, a
// running reload, a flash and a kick of the view for every shot, a marker when a shot hits a
// person), the coin balance on the result pages, the stars of a win, and the placement of
// controls that move when the window stands upright.
//
// Contract: these components only read the rifle, the shot resolver, the level and the
// result payout; none of them changes a rule of play. Each writes its labels only when what
// they show has changed.
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace vantage::game {

// On the play screen: the rifle's magazine and reserve, a ring that fills while a reload
// runs, the hit marker, the flash over the scope and the kick of the view at each shot.
class RifleStatusDisplay : public Component {
 public:
  static void Bind(ClassBuilder<RifleStatusDisplay>& c);

  Ref<UIText> txt_Ammo;          // "magazine / reserve", or "Reloading"
  Ref<UIImage> img_ReloadRing;   // radial fill: the share of the reload done
  EntityRef obj_HitMarker;       // shown for a moment when a shot hits a person
  Ref<UIImage> img_MuzzleFlash;  // a warm flash over the scope
  float hitMarkerSeconds = 0.4f;
  float flashSeconds = 0.12f;
  float flashAlpha = 0.45f;
  float kickDegrees = 1.5f;      // the view jumps up by this much and settles back
  float kickSeconds = 0.35f;

  // The view's kick now, in degrees (0 at rest).
  float kick_degrees() const { return kick_now_; }

  void OnFirstActive() override;
  void OnFrame() override;
  void OnDisabled() override;

 private:
  void ShowAmmo(int magazine, int reserve, bool reloading);
  void ApplyKick(float degrees);

  int shown_magazine_ = -1, shown_reserve_ = -1;
  int shown_reloading_ = -1;
  int seen_shots_ = -1, seen_hits_ = -1;
  float hit_left_ = 0, flash_left_ = 0, kick_left_ = 0, kick_now_ = 0;
  float reload_elapsed_ = 0;
  EntityRef kicked_view_;
  Quat view_rest_{1, 0, 0, 0};
};

// On a result page: the coin balance before and after this result's payout.
class ResultCoinsLine : public Component {
 public:
  static void Bind(ClassBuilder<ResultCoinsLine>& c);
  Ref<UIText> txt_Coins;
  void OnFrame() override;

 private:
  int shown_before_ = -1, shown_after_ = -1;
};

// On the level-complete page: one star for the win, one for no missed shot, one for every
// kill a headshot, and a line that says which were earned. The payout does not depend on it.
class ResultStars : public Component {
 public:
  static void Bind(ClassBuilder<ResultStars>& c);
  std::vector<EntityRef> mg_Stars;  // three star images, in order
  Ref<UIText> txt_Summary;
  Color litColor{1.0f, 0.8f, 0.2f, 1};
  Color unlitColor{0.35f, 0.35f, 0.4f, 0.6f};

  // Stars earned by a win with these counts.
  static int StarsFor(int shots, int target_hits, int headshots, int targets);
  int stars() const { return shown_stars_; }

  void OnFrame() override;

 private:
  int shown_stars_ = -1, shown_shots_ = -1, shown_hits_ = -1, shown_headshots_ = -1;
};

// Moves its element to another anchored placement while the screen is taller than wide, and
// back to the placement of its rectangle in the scene otherwise.
class ScreenShapeLayout : public Component {
 public:
  static void Bind(ClassBuilder<ScreenShapeLayout>& c);
  Vec2 portrait_anchor_min{0.5f, 0.5f};
  Vec2 portrait_anchor_max{0.5f, 0.5f};
  Vec2 portrait_pivot{0.5f, 0.5f};
  Vec2 portrait_position{0, 0};
  Vec2 portrait_size{100, 100};

  void OnFirstActive() override;
  void OnFrame() override;

 private:
  struct Placement {
    Vec2 anchor_min, anchor_max, pivot, position, size;
  };
  void Apply(const Placement& p);
  Placement landscape_{};
  int portrait_ = -1;
};

}  // namespace vantage::game
