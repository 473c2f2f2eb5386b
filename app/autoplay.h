#pragma once
// The bot: from the menu (Play, then on through the rifle and level pages) or from a level
// started on the command line, it plays through the input path only — the pages' and
// popups' buttons, drags on the view, the zoom slider and the fire button — like a
// careful player. It
// reads what a player sees (where people stand, where the rifle points, whether the scope
// is in) to decide, and never touches game state itself.
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/scripted_input.h"

namespace vantage {

class Autoplayer final : public InputSource {
 public:
  using Report = std::function<void(const std::string& line)>;
  Autoplayer(Engine& engine, std::uint64_t seed, Report report);

  void Poll(InputFrame& out, std::int64_t frame, double time, Vec2 screen_size) override;

  bool finished() const { return phase_ == Phase::Done; }
  int shots() const { return shots_; }

 private:
  enum class Phase { Popups, Hunt, Done };
  struct Gains {
    float yaw_deg_per_px = 0.42f;
    float pitch_deg_per_px = 0.42f;
  };

  void Decide(std::int64_t frame);
  bool HandlePopups(std::int64_t frame);
  void MenuStep(std::int64_t frame);
  void Hunt(std::int64_t frame);
  Entity* PickTarget();
  bool AimError(Entity& target, Vec2& error_deg, float& head_radius_deg, bool& clear);
  void Drag(std::int64_t frame, Vec2 from, Vec2 delta_px, int frames);
  void Click(std::int64_t frame, const std::string& element);
  void WatchOutcomes();
  Entity* Element(const char* name) const;

  Engine& engine_;
  std::mt19937_64 random_;
  Report report_;
  ScriptedInput gestures_;
  Phase phase_ = Phase::Popups;
  std::int64_t next_decision_ = 0;
  EntityHandle target_;
  Vec2 aim_offset_{0, 0};  // where on the head this shot aims, as a share of its radius
  Gains open_, zoomed_;
  // The last aiming drag, to learn how far the view turns per pixel.
  bool measuring_ = false;
  bool measuring_zoomed_ = false;
  Vec2 commanded_px_{0, 0};
  Vec2 view_before_{0, 0};
  int shots_ = 0;
  int last_target_health_ = -1;
  std::string last_state_;
};

}  // namespace vantage
