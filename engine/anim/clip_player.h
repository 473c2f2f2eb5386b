#pragma once
// A clip player for simple props (a rifle's fire, reload and ready clips): plays one
// named clip at a time on its entity's parts, without a state machine.
//
// Contract:
// - Clips come from the clip files in `clips` (or AddClips); a name found in none is
//   logged once and the call does nothing.
// - Play(name) stops every other clip and plays `name` from its current time (0 unless
//   SetTime moved it); a clip already playing goes on. Stop rewinds to 0 and leaves the
//   pose as it is.
// - A clip that does not loop ends at its last frame: its end pose is written, its
//   events at the end fire, it stops and rewinds to 0, and IsPlaying() turns false in
//   the same animation step.
// - Only channels the playing clip has keys for are written. Like the animator, a
//   disabled player stands still and fires no events; time moves with game time.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_library.h"
#include "engine/anim/anim_system.h"

namespace vantage {

class ClipPlayer : public AnimatedComponent {
 public:
  static void Bind(ClassBuilder<ClipPlayer>& c);

  // Content fields.
  std::vector<ClipSetRef> clips;
  std::string autoplay;  // clip played when first enabled; "" none

  // Makes every clip of `set` playable; a set already known is not added twice, so a
  // component can pass the set of its own ClipRef field (AddClips(fire.set)).
  void AddClips(std::shared_ptr<const ClipSet> set);
  bool HasClip(std::string_view name);

  bool Play(const std::string& name);
  void PlayClip(const std::string& name) { Play(name); }  // by-name form
  void Stop();
  void Stop(const std::string& name);
  bool IsPlaying() const;
  bool IsPlaying(std::string_view name);
  std::string playing_clip() const;  // "" when none plays

  float Length(const std::string& name);  // seconds; 0 for an unknown clip
  float GetTime(const std::string& name);
  void SetTime(const std::string& name, float seconds);
  float GetSpeed(const std::string& name);
  void SetSpeed(const std::string& name, float speed);  // 0 or more

  void OnFirstActive() override;
  void Advance(float delta) override;

 private:
  struct ClipState {
    std::shared_ptr<const AnimClip> clip;
    std::vector<int> slots;
    float time = 0;
    int loops = 0;
    float speed = 1;
    bool playing = false;
  };

  void Gather();  // brings `states_` in line with `clips`
  ClipState* Find(std::string_view name, const char* call);
  void ReportOnce(const std::string& key, const std::string& message);

  std::size_t gathered_sets_ = 0;
  std::vector<std::shared_ptr<const ClipSet>> extra_sets_;
  std::vector<ClipState> states_;
  RigLayout rig_;
  RigBinding binding_;
  Pose pose_;
  std::vector<const AnimEvent*> events_;
  std::set<std::string> reported_;
};

}  // namespace vantage
