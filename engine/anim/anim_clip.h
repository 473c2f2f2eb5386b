#pragma once
// Clips: keyframe tracks over the parts of a rig, sampled into poses, with events at
// given times. The file format is described in engine/anim/anim.h.
//
// Contract:
// - Keys of a channel are sorted by strictly rising time within [0, length]. Before the
//   first key a channel holds the first value, after the last key the last value.
//   Positions and scales interpolate linearly, rotations along the shortest arc.
// - A pose has one entry per rig slot; each channel carries a coverage 0..1 that says
//   how much of it the pose defines (0: leave whatever is underneath).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "engine/core/value.h"

namespace vantage {

class Engine;
class Entity;

struct Vec3Key {
  float time = 0;
  Vec3 value{0};
};
struct QuatKey {
  float time = 0;
  Quat value{1, 0, 0, 0};
};

// The local transform channels of one part ("Hips/Spine/Head" below the animated
// entity, "" for the entity itself). Empty channels are not animated.
struct AnimTrack {
  std::string path;
  std::vector<Vec3Key> position;
  std::vector<QuatKey> rotation;
  std::vector<Vec3Key> scale;
};

// A method called by name on the animated entity when playback passes `time`.
struct AnimEvent {
  float time = 0;
  std::string method;
  Value arg;
};

struct AnimClip {
  std::string name;
  float length = 0;  // seconds, above 0
  bool loop = false;
  std::vector<AnimTrack> tracks;
  std::vector<AnimEvent> events;  // sorted by time
};

// A file of named clips.
struct ClipSet {
  std::string file;  // relative to the asset folder, for messages
  std::map<std::string, std::shared_ptr<const AnimClip>, std::less<>> clips;
  const AnimClip* Find(std::string_view name) const;
  std::shared_ptr<const AnimClip> FindShared(std::string_view name) const;
};

// Reads the "clips" object of a file into `out`. Every problem found is appended to
// `errors`, each naming the file, the clip and the track.
void ParseClips(const Json& clips, const std::string& file, ClipSet& out, std::vector<std::string>& errors);
// A whole clip-set file: {"clips": {...}}.
void ParseClipSet(const Json& root, const std::string& file, ClipSet& out, std::vector<std::string>& errors);

Vec3 SampleKeys(const std::vector<Vec3Key>& keys, float t);
Quat SampleKeys(const std::vector<QuatKey>& keys, float t);

// Events passed when playback moves from `from` (within [0, length]) by `advance`
// seconds: each event once per pass of its time, over the half-open span [from,
// from + advance). A clip that does not loop stops at its end, and events at exactly
// its end fire when playback reaches it.
void CollectPassedEvents(const AnimClip& clip, bool loop, float from, float advance,
                         std::vector<const AnimEvent*>& out);

// Moves a playback time on by `advance` seconds; returns whether a non-looping clip
// reached its end. `loops` counts completed passes of a looping clip.
bool AdvanceClipTime(const AnimClip& clip, bool loop, float& time, int& loops, float advance);

// ---------------------------------------------------------------- poses

enum AnimChannel : std::uint8_t { kChannelPosition = 1, kChannelRotation = 2, kChannelScale = 4 };

struct PartPose {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  float position_cover = 0;
  float rotation_cover = 0;
  float scale_cover = 0;
};
using Pose = std::vector<PartPose>;

// The parts a group of clips animates, each once, with the channels any clip writes.
class RigLayout {
 public:
  // The slot of each track of `clip`, adding parts not seen yet.
  std::vector<int> AddClip(const AnimClip& clip);
  const std::vector<std::string>& paths() const { return paths_; }
  const std::vector<std::uint8_t>& channels() const { return channels_; }
  std::size_t size() const { return paths_.size(); }

 private:
  std::vector<std::string> paths_;
  std::vector<std::uint8_t> channels_;
};

// Writes the clip's value at time `t` into the slots of its tracks, coverage 1.
void SampleClip(const AnimClip& clip, const std::vector<int>& slots, float t, Pose& out);
// out = a blended towards b by `t` (0..1), channel by channel, minding coverage.
void BlendPoses(const Pose& a, const Pose& b, float t, Pose& out);
void ClearCoverage(Pose& pose);

// The parts of one animated entity found by path, with the local pose each had when it
// was found (its rest pose).
class RigBinding {
 public:
  // Resolves every path of `layout` below `root`. Paths that lead nowhere are returned in
  // `missing` and skipped when the pose is written.
  void Bind(Entity& root, const RigLayout& layout, std::vector<std::string>& missing);
  bool bound() const { return bound_; }
  void Reset() {
    bound_ = false;
    parts_.clear();
  }
  // A pose with every channel of `layout` at its rest value, coverage 1.
  void RestPose(const RigLayout& layout, Pose& out) const;
  const PartPose& rest(std::size_t slot) const { return parts_[slot].rest; }
  // Writes the covered channels of `pose` to the parts that still exist.
  void Apply(const Pose& pose) const;

 private:
  struct Part {
    EntityHandle entity;
    bool found = false;
    PartPose rest;
  };
  std::vector<Part> parts_;
  Engine* engine_ = nullptr;
  bool bound_ = false;
};

// Finds a part below `root` by a path of child names; "" is the root itself.
Entity* FindPart(Entity& root, std::string_view path);

}  // namespace vantage
