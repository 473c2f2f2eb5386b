#pragma once
// The bot at the rifle: it watches the street as a player does (where the targets are,
// where the rifle points, how the view is moving), turns the view with drags on the play
// screen, zooms with the zoom bar and fires with the fire button. It never touches the
// game's state.
//
// How it aims: the view trails the finger (it eases toward where the drags left it), so
// from the way the view is moving the bot knows where it is heading, and it drags that
// heading onto the target, leading a moving one by the time the view takes to catch up.
// It fires only when every ray the rifle's spread can send meets the target's head (or a
// car's target part) first: never a body shot, never a shot past a civilian or officer.
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/scripted_input.h"

namespace vantage::bot {

class Hunter {
 public:
  using Report = std::function<void(const std::string& line)>;
  Hunter(Engine& engine, std::mt19937_64& random, Report report);

  // A new play of a level: what the last one learnt about the view is kept.
  void Begin();
  // Each frame of play; queues drags and presses on `gestures` when it acts.
  void Frame(std::int64_t frame, ScriptedInput& gestures);

  int shots() const { return shots_; }

 private:
  struct Angles {
    Vec2 now{0, 0};
    Vec2 rate{0, 0};  // degrees per second
  };
  struct Sample {
    double time;
    Vec2 angles;
  };

  bool ObserveView();
  Entity* PickMark();
  // Where a mark's aim point is, in view angles; false when it has none.
  bool AimPoint(Entity& mark, Vec3& point, float* radius = nullptr) const;
  bool ClearLine(Entity& mark, const Vec3& point) const;
  bool SpreadMeetsAimPart(Entity& mark, float share) const;
  bool IsAimPart(Entity& mark, Entity& hit) const;
  bool StrictLevel(Entity& mark) const;
  Vec2 ViewAngles(const Vec3& world_direction) const;
  static Vec2 RateOf(const std::deque<Sample>& history);
  static void Remember(std::deque<Sample>& history, double time, Vec2 angles);

  void Drag(std::int64_t frame, ScriptedInput& gestures, Vec2 from, Vec2 delta_px, int frames);

  Engine& engine_;
  std::mt19937_64& random_;
  Report report_;

  std::int64_t next_decision_ = 0;
  EntityHandle mark_;
  double mark_seen_at_ = 0;
  std::deque<Sample> mark_history_, ray_history_;

  // The view's heading (where the drags left it), read from its motion.
  bool have_view_ = false;
  Vec2 last_view_{0, 0};
  Vec2 heading_{0, 0};
  bool heading_known_ = false;
  // Degrees of heading per pixel of drag with the scope out, per axis, and how much finer
  // the scope makes both: learnt from each drag.
  Vec2 gain_open_{0.4f, -0.4f};
  float zoomed_share_ = 0.1f;
  bool measuring_ = false;
  bool measuring_zoomed_ = false;
  std::int64_t measure_at_ = 0;
  Vec2 heading_before_{0, 0};
  Vec2 commanded_px_{0, 0};

  int shots_ = 0;
  int last_mark_health_ = -1;
};

}  // namespace vantage::bot
