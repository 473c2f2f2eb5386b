/*
 * Keeps the list of enabled animated components and advances each once per frame. A component's
 * step_slot_ is its index in members_, or -1 while it is out of the list, so leaving needs no
 * search. During the step, leaving only nulls an entry; the list is closed up and renumbered
 * afterwards.
 */
#include "engine/anim/anim_system.h"

#include <algorithm>

#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
#include "engine/core/engine.h"
#include "engine/core/registry.h"

namespace vantage {

void AnimatedComponent::OnEnabled() {
  engine().Service<AnimationSystem>().Join(*this);
}

void AnimatedComponent::OnDisabled() {
  if (step_slot_ < 0) return;
  engine().Service<AnimationSystem>().Leave(*this);
}

void AnimationSystem::Join(AnimatedComponent& c) {
  if (c.step_slot_ >= 0) return;
  c.step_slot_ = static_cast<int>(members_.size());
  members_.push_back(&c);
}

void AnimationSystem::Leave(AnimatedComponent& c) {
  const auto slot = static_cast<std::size_t>(c.step_slot_);
  c.step_slot_ = -1;
  // A slot of -1 casts to a huge value and stops here too.
  if (slot >= members_.size() || members_[slot] != &c) return;
  // Event receivers may switch animators off while the step walks the list: leave a gap
  // and close it when the walk is over.
  members_[slot] = nullptr;
  has_gaps_ = true;
  if (!stepping_) {
    members_.erase(std::remove(members_.begin(), members_.end(), nullptr), members_.end());
    // Erasing shifts the later members: when slot 1 of three leaves, slot 2 becomes 1.
    for (std::size_t i = 0; i < members_.size(); ++i) members_[i]->step_slot_ = static_cast<int>(i);
    has_gaps_ = false;
  }
}

void AnimationSystem::AfterFrame(Engine& engine) {
  const float delta = engine.time().delta;
  stepping_ = true;
  // Members that join during the step start with the next one.
  const std::size_t count = members_.size();
  // Walks by index because a Join during the step may reallocate members_.
  for (std::size_t i = 0; i < count; ++i)
    if (AnimatedComponent* c = members_[i]) c->Advance(delta);
  stepping_ = false;
  if (has_gaps_) {
    members_.erase(std::remove(members_.begin(), members_.end(), nullptr), members_.end());
    for (std::size_t i = 0; i < members_.size(); ++i) members_[i]->step_slot_ = static_cast<int>(i);
    has_gaps_ = false;
  }
}

std::size_t AnimationSystem::active_count() const {
  return static_cast<std::size_t>(std::count_if(members_.begin(), members_.end(), [](auto* c) { return c != nullptr; }));
}

void RegisterAnimComponents(Registry& registry) {
  registry.Add<Animator>("Animator");
  registry.Add<ClipPlayer>("ClipPlayer");
}

}  // namespace vantage
