/*
 * Reads clip JSON into AnimClip objects and plays them back as poses written onto entities.
 * Parsing appends problems to the errors list and carries on, so a clip set may come out partly
 * filled and callers must look at the list. For playback, RigLayout gives a part path a slot, and
 * slot lists, poses and RigBinding share that numbering. Add the clips to the layout first, then
 * Bind, then sample, blend and Apply. When time moves on, call CollectPassedEvents before
 * AdvanceClipTime, since events are found from the time before the move.
 */
#include "engine/anim/anim_clip.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/entity.h"

namespace vantage {

namespace {

// A passing loop over a very short clip with a huge frame time would fire events
// without end; no real frame spans this many passes.
constexpr int kMaxPassesPerAdvance = 64;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Numbers as an author wrote them ("1.5", not "1.500000").
std::string Num(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// The loop runs while start <= size so that a trailing slash is caught: for "a/" the second turn
// has start 2, finds no slash, and end 2 equals start, which marks an empty name. "/a" and "a//b"
// fail by the same test.
bool ValidPath(std::string_view path) {
  if (path.empty()) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end == start) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Reads one channel: a list of keys [time, v0, v1, ...] with `width` values each.
template <class Key, class Convert>
void ReadChannel(const Json& j, const char* channel, std::size_t width, float length, const std::string& where,
                 std::vector<Key>& out, std::vector<std::string>& errors, Convert convert) {
  // A faulty key is reported and skipped rather than ending the channel, so one load can list
  // several mistakes. convert builds the key's value and may refuse it with a message in problem.
  const std::string here = where + channel + ": ";
  if (!j.is_array() || j.empty()) {
    errors.push_back(here + "expected a list of keys [time, " + (width == 4 ? "x, y, z, w" : "x, y, z") +
                     "], got " + (j.is_array() ? std::string("an empty list") : JsonTypeName(j)));
    return;
  }
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& key = j[i];
    const std::string at = here + "key " + std::to_string(i) + ": ";
    if (!key.is_array() || key.size() != width + 1) {
      errors.push_back(at + "expected [time" + std::string(width == 4 ? ", x, y, z, w]" : ", x, y, z]"));
      continue;
    }
    float v[5] = {};
    bool numbers = true;
    for (std::size_t k = 0; k <= width; ++k) {
      if (!key[k].is_number()) {
        numbers = false;
        break;
      }
      v[k] = key[k].get<float>();
      numbers = numbers && std::isfinite(v[k]);
    }
    if (!numbers) {
      errors.push_back(at + "every entry must be a finite number");
      continue;
    }
    if (v[0] < 0 || v[0] > length) {
      errors.push_back(at + "time " + Num(v[0]) + " lies outside the clip (0 to " + Num(length) +
                       " seconds)");
      continue;
    }
    // Strictly rising times keep SampleKeys from dividing by zero between neighbours. The
    // comparison is with the last accepted key: for times 0, 0.5, 0.5, 1 the third is dropped and
    // the fourth still passes against 0.5.
    if (!out.empty() && v[0] <= out.back().time) {
      errors.push_back(at + "time " + Num(v[0]) + " must come after the previous key's " +
                       Num(out.back().time));
      continue;
    }
    Key k;
    k.time = v[0];
    std::string problem;
    if (!convert(v + 1, k.value, problem)) {
      errors.push_back(at + problem);
      continue;
    }
    out.push_back(k);
  }
}

bool ToVec3(const float* v, Vec3& out, std::string&) {
  out = Vec3(v[0], v[1], v[2]);
  return true;
}
bool EulerToRotation(const float* v, Quat& out, std::string&) {
  out = EulerToQuat(Vec3(v[0], v[1], v[2]));
  return true;
}
// Scales to unit length, which slerp expects: 0, 0, 0, 2 has length 2 and becomes the identity 0,
// 0, 0, 1. Lengths near zero are refused before the division.
bool ToRotation(const float* v, Quat& out, std::string& problem) {
  const Quat q(v[3], v[0], v[1], v[2]);  // written x, y, z, w
  const float len = glm::length(q);
  if (len < 1e-6f) {
    problem = "a quaternion of zero length is no rotation";
    return false;
  }
  out = q / len;
  return true;
}

void ParseTrack(const Json& j, const std::string& path, float length, const std::string& where, AnimTrack& out,
                std::vector<std::string>& errors) {
  out.path = path;
  if (!ValidPath(path)) {
    errors.push_back(where + "a part path is child names joined by \"/\" (\"Hips/Spine\"), without empty names");
    return;
  }
  if (!j.is_object()) {
    errors.push_back(where + "expected an object with position, rotation, quaternion or scale keys, got " +
                     JsonTypeName(j));
    return;
  }
  CheckKnownKeys(j, {"position", "rotation", "quaternion", "scale"}, where, errors);
  // Both forms fill out.rotation, so accepting both would mix two key lists in one channel.
  if (j.contains("rotation") && j.contains("quaternion")) {
    errors.push_back(where + "give the rotation either as \"rotation\" (Euler degrees) or as \"quaternion\", not both");
    return;
  }
  if (j.contains("position")) ReadChannel(j["position"], "position", 3, length, where, out.position, errors, ToVec3);
  if (j.contains("rotation"))
    ReadChannel(j["rotation"], "rotation", 3, length, where, out.rotation, errors, EulerToRotation);
  if (j.contains("quaternion"))
    ReadChannel(j["quaternion"], "quaternion", 4, length, where, out.rotation, errors, ToRotation);
  if (j.contains("scale")) ReadChannel(j["scale"], "scale", 3, length, where, out.scale, errors, ToVec3);
  if (!j.contains("position") && !j.contains("rotation") && !j.contains("quaternion") && !j.contains("scale"))
    errors.push_back(where + "a track needs at least one of position, rotation, quaternion, scale");
}

void ParseEvents(const Json& j, float length, const std::string& where, AnimClip& out,
                 std::vector<std::string>& errors) {
  if (!j.is_array()) {
    errors.push_back(where + "events: expected a list of {\"time\": seconds, \"method\": name}, got " +
                     JsonTypeName(j));
    return;
  }
  for (std::size_t i = 0; i < j.size(); ++i) {
    const Json& e = j[i];
    const std::string at = where + "event " + std::to_string(i) + ": ";
    if (!e.is_object()) {
      errors.push_back(at + "expected {\"time\": seconds, \"method\": name}, got " + JsonTypeName(e));
      continue;
    }
    CheckKnownKeys(e, {"time", "method", "arg"}, at, errors);
    AnimEvent ev;
    if (!e.contains("time") || !e["time"].is_number()) {
      errors.push_back(at + "\"time\" must be a number of seconds");
      continue;
    }
    ev.time = e["time"].get<float>();
    if (!std::isfinite(ev.time) || ev.time < 0 || ev.time > length) {
      errors.push_back(at + "time " + Num(ev.time) + " lies outside the clip (0 to " +
                       Num(length) + " seconds)");
      continue;
    }
    if (!e.contains("method") || !e["method"].is_string() || e["method"].get<std::string>().empty()) {
      errors.push_back(at + "\"method\" must name the method to call, such as \"ShootPlayer\"");
      continue;
    }
    ev.method = e["method"].get<std::string>();
    if (e.contains("arg")) {
      const Json& a = e["arg"];
      // Whole numbers are tested before numbers in general, because is_number is true for them
      // too: 1 is stored as an int, 1.5 as a float. A bad arg drops the whole event.
      if (a.is_boolean()) ev.arg = a.get<bool>();
      else if (a.is_number_integer()) ev.arg = a.get<int>();
      else if (a.is_number()) ev.arg = a.get<float>();
      else if (a.is_string()) ev.arg = a.get<std::string>();
      else {
        errors.push_back(at + "\"arg\" must be a bool, a number or a text, got " + JsonTypeName(a));
        continue;
      }
    }
    out.events.push_back(std::move(ev));
  }
  // Events at the same time keep the order of the file, and CollectPassedEvents hands them out in
  // this order within a pass.
  std::stable_sort(out.events.begin(), out.events.end(),
                   [](const AnimEvent& a, const AnimEvent& b) { return a.time < b.time; });
}

// Returns null only when the entry is no object or has no usable length, since the later checks
// measure times against the length. A clip that is returned may still have added errors.
std::shared_ptr<AnimClip> ParseClip(const Json& j, const std::string& name, const std::string& file,
                                    std::vector<std::string>& errors) {
  const std::string where = file + ": clip " + Quoted(name) + ": ";
  if (!j.is_object()) {
    errors.push_back(where + "expected an object with length, loop, tracks and events, got " + JsonTypeName(j));
    return nullptr;
  }
  CheckKnownKeys(j, {"length", "loop", "tracks", "events"}, where, errors);
  auto clip = std::make_shared<AnimClip>();
  clip->name = name;
  if (!j.contains("length") || !j["length"].is_number() || !(j["length"].get<float>() > 0) ||
      !std::isfinite(j["length"].get<float>())) {
    errors.push_back(where + "\"length\" must be a number of seconds above 0");
    return nullptr;
  }
  clip->length = j["length"].get<float>();
  if (j.contains("loop")) {
    if (j["loop"].is_boolean()) clip->loop = j["loop"].get<bool>();
    else errors.push_back(where + "\"loop\" must be true or false");
  }
  if (j.contains("tracks")) {
    const Json& tracks = j["tracks"];
    if (!tracks.is_object()) {
      errors.push_back(where + "\"tracks\" must be an object of part path to channels, got " + JsonTypeName(tracks));
    } else {
      for (auto it = tracks.begin(); it != tracks.end(); ++it) {
        AnimTrack track;
        ParseTrack(it.value(), it.key(), clip->length, where + "track " + Quoted(it.key()) + ": ", track, errors);
        clip->tracks.push_back(std::move(track));
      }
    }
  }
  if (j.contains("events")) ParseEvents(j["events"], clip->length, where, *clip, errors);
  if (clip->tracks.empty() && clip->events.empty())
    errors.push_back(where + "a clip needs tracks or events; this one would do nothing");
  return clip;
}

template <class Key>
std::size_t SegmentOf(const std::vector<Key>& keys, float t) {
  // Index of the last key at or before t; callers handle the ends.
  auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
  // upper_bound gives the first key later than t, so one back is the wanted key: with keys at 0,
  // 0.5 and 1, t = 0.5 gives 2 - 1 = 1. Before the first key the subtraction would wrap around to
  // a huge index.
  return static_cast<std::size_t>(it - keys.begin()) - 1;
}

}  // namespace

const AnimClip* ClipSet::Find(std::string_view name) const {
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second.get();
}

std::shared_ptr<const AnimClip> ClipSet::FindShared(std::string_view name) const {
  auto it = clips.find(name);
  return it == clips.end() ? nullptr : it->second;
}

void ParseClips(const Json& clips, const std::string& file, ClipSet& out, std::vector<std::string>& errors) {
  if (!clips.is_object()) {
    errors.push_back(file + ": \"clips\" must be an object of clip name to clip, got " + JsonTypeName(clips));
    return;
  }
  for (auto it = clips.begin(); it != clips.end(); ++it) {
    if (it.key().empty()) {
      errors.push_back(file + ": a clip needs a name");
      continue;
    }
    if (auto clip = ParseClip(it.value(), it.key(), file, errors)) out.clips[it.key()] = std::move(clip);
  }
}

void ParseClipSet(const Json& root, const std::string& file, ClipSet& out, std::vector<std::string>& errors) {
  out.file = file;
  if (!root.is_object() || !root.contains("clips")) {
    errors.push_back(file + ": a clip file is an object {\"clips\": {name: clip, ...}}");
    return;
  }
  ParseClips(root["clips"], file, out, errors);
}

Vec3 SampleKeys(const std::vector<Vec3Key>& keys, float t) {
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  const std::size_t i = SegmentOf(keys, t);
  const Vec3Key& a = keys[i];
  const Vec3Key& b = keys[i + 1];
  return glm::mix(a.value, b.value, (t - a.time) / (b.time - a.time));
}

Quat SampleKeys(const std::vector<QuatKey>& keys, float t) {
  if (t <= keys.front().time) return keys.front().value;
  if (t >= keys.back().time) return keys.back().value;
  const std::size_t i = SegmentOf(keys, t);
  const QuatKey& a = keys[i];
  const QuatKey& b = keys[i + 1];
  return glm::slerp(a.value, b.value, (t - a.time) / (b.time - a.time));
}

void CollectPassedEvents(const AnimClip& clip, bool loop, float from, float advance,
                         std::vector<const AnimEvent*>& out) {
  if (clip.events.empty() || !(advance > 0)) return;
  const float length = clip.length;
  if (!loop) {
    // The move that reached the end has already reported the end events, so a clip resting there
    // must not report them again.
    if (from >= length) return;
    const float to = from + advance;
    // With length 1, from 0.75 and advance 0.25, an event at 1 fails e.time < to but is let in by
    // to >= length.
    for (const AnimEvent& e : clip.events)
      if (e.time >= from && (e.time < to || to >= length)) out.push_back(&e);
    return;
  }
  const float to = from + advance;
  float base = 0;
  // A pass shifts the events by one length. With length 1, from 0.75 and advance 0.5 the span is
  // 0.75 to 1.25: an event at 0 is too early in pass 0 and fires in pass 1 at 1.0, while one at
  // 0.25 lands on 1.25 and waits for the next call.
  for (int pass = 0; pass < kMaxPassesPerAdvance && base < to; ++pass, base += length)
    for (const AnimEvent& e : clip.events) {
      const float at = base + e.time;
      if (at >= from && at < to) out.push_back(&e);
    }
}

// A finished clip that does not loop returns true again on later calls, so a caller that reacts
// once must remember it did.
bool AdvanceClipTime(const AnimClip& clip, bool loop, float& time, int& loops, float advance) {
  time += advance;
  if (!loop) {
    if (time >= clip.length) {
      time = clip.length;
      return true;
    }
    return false;
  }
  if (time >= clip.length) {
    // One step may cover several passes: length 1, time 0.75 and advance 2.5 give 3.25, so passes
    // is 3, time becomes 0.25 and loops grows by 3.
    const float passes = std::floor(time / clip.length);
    time -= passes * clip.length;
    if (time >= clip.length || time < 0) time = 0;  // rounding at the boundary
    loops += static_cast<int>(passes);
  }
  return false;
}

// ---------------------------------------------------------------- poses

std::vector<int> RigLayout::AddClip(const AnimClip& clip) {
  std::vector<int> slots;
  slots.reserve(clip.tracks.size());
  // The returned list runs parallel to clip.tracks. New parts go at the end, so slots given out
  // earlier stay right.
  for (const AnimTrack& t : clip.tracks) {
    std::uint8_t ch = 0;
    if (!t.position.empty()) ch |= kChannelPosition;
    if (!t.rotation.empty()) ch |= kChannelRotation;
    if (!t.scale.empty()) ch |= kChannelScale;
    auto it = std::find(paths_.begin(), paths_.end(), t.path);
    int slot = static_cast<int>(it - paths_.begin());
    if (it == paths_.end()) {
      paths_.push_back(t.path);
      channels_.push_back(0);
    }
    // Clips sharing a part pool their channels: one that moves it (1) and one that turns it (2)
    // leave 3.
    channels_[static_cast<std::size_t>(slot)] |= ch;
    slots.push_back(slot);
  }
  return slots;
}

// out must already reach the highest slot, and slots must come from AddClip for this same clip.
// Channels the clip lacks keep their old value and coverage, so clear the coverage first if they
// must not carry over.
void SampleClip(const AnimClip& clip, const std::vector<int>& slots, float t, Pose& out) {
  for (std::size_t i = 0; i < clip.tracks.size(); ++i) {
    const AnimTrack& track = clip.tracks[i];
    PartPose& p = out[static_cast<std::size_t>(slots[i])];
    if (!track.position.empty()) {
      p.position = SampleKeys(track.position, t);
      p.position_cover = 1;
    }
    if (!track.rotation.empty()) {
      p.rotation = SampleKeys(track.rotation, t);
      p.rotation_cover = 1;
    }
    if (!track.scale.empty()) {
      p.scale = SampleKeys(track.scale, t);
      p.scale_cover = 1;
    }
  }
}

// b needs at least as many entries as a. A channel covered on one side alone takes that side's
// value unmixed, because the other side defines none; only the coverage fades. With a covered 1, b
// covered 0 and t = 0.25 the result is a's value at coverage 0.75.
void BlendPoses(const Pose& a, const Pose& b, float t, Pose& out) {
  out.resize(a.size());
  const float s = 1 - t;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const PartPose& pa = a[i];
    const PartPose& pb = b[i];
    PartPose& o = out[i];
    // out's coverage is written before the inputs' coverage is tested, so out must not be the same
    // pose as a or b.
    o.position_cover = pa.position_cover * s + pb.position_cover * t;
    o.position = pa.position_cover == 0   ? pb.position
                 : pb.position_cover == 0 ? pa.position
                                          : glm::mix(pa.position, pb.position, t);
    o.rotation_cover = pa.rotation_cover * s + pb.rotation_cover * t;
    o.rotation = pa.rotation_cover == 0   ? pb.rotation
                 : pb.rotation_cover == 0 ? pa.rotation
                                          : glm::slerp(pa.rotation, pb.rotation, t);
    o.scale_cover = pa.scale_cover * s + pb.scale_cover * t;
    o.scale = pa.scale_cover == 0   ? pb.scale
              : pb.scale_cover == 0 ? pa.scale
                                    : glm::mix(pa.scale, pb.scale, t);
  }
}

void ClearCoverage(Pose& pose) {
  for (PartPose& p : pose) p.position_cover = p.rotation_cover = p.scale_cover = 0;
}

// An empty path never enters the loop and gives root; a missing child sets e to null, which ends
// the walk with null.
Entity* FindPart(Entity& root, std::string_view path) {
  Entity* e = &root;
  std::size_t start = 0;
  while (e && start < path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    e = e->FindChild(path.substr(start, end - start));
    start = end + 1;
  }
  return e;
}

// The rest pose is whatever the parts hold at this moment, so binding again after Apply would take
// an animated pose as rest. missing is appended to, not cleared.
void RigBinding::Bind(Entity& root, const RigLayout& layout, std::vector<std::string>& missing) {
  engine_ = &root.engine();
  parts_.assign(layout.size(), Part{});
  for (std::size_t i = 0; i < layout.size(); ++i) {
    Entity* e = FindPart(root, layout.paths()[i]);
    if (!e) {
      missing.push_back(layout.paths()[i]);
      continue;
    }
    Part& p = parts_[i];
    p.entity = e->handle();
    p.found = true;
    p.rest.position = e->local_position();
    p.rest.rotation = e->local_rotation();
    p.rest.scale = e->local_scale();
  }
  bound_ = true;
}

// Channels that no clip in the layout writes get coverage 0, so Apply leaves them alone. A missing
// part holds default values here, which Apply does not write.
void RigBinding::RestPose(const RigLayout& layout, Pose& out) const {
  out.resize(parts_.size());
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    out[i] = parts_[i].rest;
    const std::uint8_t ch = layout.channels()[i];
    out[i].position_cover = (ch & kChannelPosition) ? 1.0f : 0.0f;
    out[i].rotation_cover = (ch & kChannelRotation) ? 1.0f : 0.0f;
    out[i].scale_cover = (ch & kChannelScale) ? 1.0f : 0.0f;
  }
}

// Coverage decides whether a channel is written, not how strongly: at 0.3 the value still goes in
// whole. Any fading must be done by blending beforehand.
void RigBinding::Apply(const Pose& pose) const {
  for (std::size_t i = 0; i < parts_.size() && i < pose.size(); ++i) {
    if (!parts_[i].found) continue;
    Entity* e = engine_->Resolve(parts_[i].entity);
    if (!e) continue;
    const PartPose& p = pose[i];
    // Unchanged values are not written so that parts at rest keep their transform version.
    if (p.position_cover > 0 && p.position != e->local_position()) e->set_local_position(p.position);
    if (p.rotation_cover > 0 && p.rotation != e->local_rotation()) e->set_local_rotation(p.rotation);
    if (p.scale_cover > 0 && p.scale != e->local_scale()) e->set_local_scale(p.scale);
  }
}

}  // namespace vantage
