#pragma once
// Accessibility helpers on the screen: the left-handed play layout, an icon beside the
// difficulty word, and captions for the sounds that matter.
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace vantage::game {

// Mirrors its listed elements left to right while the left-handed layout is on (the zoom
// slider goes right, the fire button left). Placements written by other components (a
// portrait layout) are taken as the new right-handed placement and mirrored in turn.
class HandedLayout : public Component {
 public:
  static void Bind(ClassBuilder<HandedLayout>& c);
  std::vector<EntityRef> mirrored;
  void OnFrame() override;

 private:
  struct Placement {
    Vec2 anchor_min, anchor_max, pivot, position;
    friend bool operator==(const Placement&, const Placement&) = default;
  };
  struct Tracked {
    Placement base;     // right-handed
    Placement written;  // what this component last wrote
    bool known = false;
  };
  std::vector<Tracked> tracked_;
};

// Shows a shape for the difficulty word of `label` (not its colour alone): a star for
// "Easy", a bullet for "Medium", a skull for "Hard".
class DifficultyIcon : public Component {
 public:
  static void Bind(ClassBuilder<DifficultyIcon>& c);
  Ref<UIText> label;
  void OnFrame() override;

 private:
  std::string shown_;
};

// Captions: short lines at the bottom of the screen for sounds that carry meaning, shown
// only while the captions option is on. Every failure reason is captioned as it is set.
void ShowCaption(Engine& engine, const std::string& text);

class CaptionSystem final : public System {
 public:
  static inline CaptionSystem* Instance = nullptr;
  CaptionSystem() { Instance = this; }
  ~CaptionSystem() override {
    if (Instance == this) Instance = nullptr;
  }
  const char* name() const override { return "captions"; }
  void AfterFrame(Engine& engine) override;
  void SceneLoaded(Engine&, const std::string&) override;

  void Show(Engine& engine, const std::string& text);
  // The lines on screen now, oldest first.
  std::vector<std::string> lines() const;

  static constexpr double kSeconds = 3.0;
  static constexpr std::size_t kMaxLines = 3;

 private:
  struct Line {
    std::string text;
    double until = 0;
  };
  Entity* EnsureOverlay(Engine& engine);
  std::vector<Line> lines_;
  EntityHandle overlay_;
  std::string last_reason_;
};

}  // namespace vantage::game
