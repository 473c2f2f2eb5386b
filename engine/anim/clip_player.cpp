/*
 * Plays one named clip at a time on the parts of an entity. Gather turns the clip sets into one
 * list of clip states that share a rig layout, and Find looks clips up in that list for the
 * by-name calls. Play and Stop only change flags and times; the pose is written in Advance, which
 * moves the playing clip on, samples it, applies the pose and then sends the events it passed.
 * Messages go through ReportOnce, so a mistake repeated every frame is logged once per key.
 */
#include "engine/anim/clip_player.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace vantage {

void ClipPlayer::Bind(ClassBuilder<ClipPlayer>& c) {
  c.Field("clips", &ClipPlayer::clips);
  c.Field("autoplay", &ClipPlayer::autoplay);
  // The registered "Play" is PlayClip, which drops the bool result; the cast below picks the
  // overload of Stop that takes no name.
  c.Method("Play", &ClipPlayer::PlayClip);
  c.Method("Stop", static_cast<void (ClipPlayer::*)()>(&ClipPlayer::Stop));
}

void ClipPlayer::ReportOnce(const std::string& key, const std::string& message) {
  if (reported_.insert(key).second) log::Error("clip player on \"", entity().path(), "\": ", message);
}

void ClipPlayer::AddClips(std::shared_ptr<const ClipSet> set) {
  if (!set) return;
  // Sets are compared by pointer, not by the clip names in them.
  for (const ClipSetRef& r : clips)
    if (r.set == set) return;
  for (const auto& s : extra_sets_)
    if (s == set) return;
  extra_sets_.push_back(std::move(set));
}

void ClipPlayer::Gather() {
  // Called every frame; sets are only ever added, so an unchanged count means nothing new.
  std::size_t count = extra_sets_.size();
  for (const ClipSetRef& r : clips)
    if (r.set) ++count;
  if (count == gathered_sets_) return;
  std::vector<const ClipSet*> sets;
  // Content sets come before added ones, and the first clip of a name wins: a later set with the
  // same clip name does not replace it.
  for (const ClipSetRef& r : clips)
    if (r.set) sets.push_back(r.set.get());
  for (const auto& s : extra_sets_) sets.push_back(s.get());
  if (sets.size() == gathered_sets_) return;
  gathered_sets_ = sets.size();
  // Sets are only ever added, so the clips known so far keep their state and slots;
  // parts new to the rig need binding, so the binding starts over.
  for (const ClipSet* set : sets)
    for (const auto& entry : set->clips) {
      // Named, not a structured binding: older clang cannot capture those in a lambda.
      const auto& name = entry.first;
      const auto& clip = entry.second;
      const bool known = std::any_of(states_.begin(), states_.end(),
                                     [&](const ClipState& s) { return s.clip->name == name; });
      if (known) continue;
      ClipState s;
      s.clip = clip;
      // The slots tie this clip's tracks to the shared rig layout, which grows as clips with new
      // parts come in.
      s.slots = rig_.AddClip(*clip);
      states_.push_back(std::move(s));
    }
  binding_.Reset();
}

// The pointer stays good only until Gather adds states again, since the vector may move them. The
// report key holds the name but not the call, so a name missed by IsPlaying is not logged again by
// Play.
ClipPlayer::ClipState* ClipPlayer::Find(std::string_view name, const char* call) {
  Gather();
  for (ClipState& s : states_)
    if (s.clip->name == name) return &s;
  std::string known;
  for (const ClipState& s : states_) known += std::string(known.empty() ? "" : ", ") + s.clip->name;
  ReportOnce(std::string("clip:") + std::string(name), std::string(call) + ": no clip \"" + std::string(name) +
                                                          "\" (clips: " + (known.empty() ? "none" : known) + ")");
  return nullptr;
}

bool ClipPlayer::HasClip(std::string_view name) {
  Gather();
  return std::any_of(states_.begin(), states_.end(), [&](const ClipState& s) { return s.clip->name == name; });
}

bool ClipPlayer::Play(const std::string& name) {
  // The lookup comes first, so an unknown name leaves the clip that plays now untouched.
  ClipState* target = Find(name, "Play");
  if (!target) return false;
  for (ClipState& s : states_)
    if (&s != target && s.playing) {
      s.playing = false;
      s.time = 0;
      s.loops = 0;
    }
  target->playing = true;
  return true;
}

void ClipPlayer::Stop() {
  for (ClipState& s : states_) {
    s.playing = false;
    s.time = 0;
    s.loops = 0;
  }
}

void ClipPlayer::Stop(const std::string& name) {
  if (ClipState* s = Find(name, "Stop")) {
    s->playing = false;
    s->time = 0;
    s->loops = 0;
  }
}

bool ClipPlayer::IsPlaying() const {
  return std::any_of(states_.begin(), states_.end(), [](const ClipState& s) { return s.playing; });
}

bool ClipPlayer::IsPlaying(std::string_view name) {
  ClipState* s = Find(name, "IsPlaying");
  return s && s->playing;
}

std::string ClipPlayer::playing_clip() const {
  for (const ClipState& s : states_)
    if (s.playing) return s.clip->name;
  return "";
}

float ClipPlayer::Length(const std::string& name) {
  ClipState* s = Find(name, "Length");
  return s ? s->clip->length : 0.0f;
}

float ClipPlayer::GetTime(const std::string& name) {
  ClipState* s = Find(name, "GetTime");
  return s ? s->time : 0.0f;
}

void ClipPlayer::SetTime(const std::string& name, float seconds) {
  ClipState* s = Find(name, "SetTime");
  if (!s) return;
  if (!std::isfinite(seconds) || seconds < 0) {
    ReportOnce("time:" + name, "SetTime(\"" + name + "\"): the time must be 0 or more seconds");
    return;
  }
  // Starting over from 0 and advancing by the whole amount lets a looping clip wrap and count its
  // loops as in playback. No events are collected for the time skipped.
  s->time = 0;
  s->loops = 0;
  AdvanceClipTime(*s->clip, s->clip->loop, s->time, s->loops, seconds);
}

float ClipPlayer::GetSpeed(const std::string& name) {
  ClipState* s = Find(name, "GetSpeed");
  return s ? s->speed : 0.0f;
}

void ClipPlayer::SetSpeed(const std::string& name, float speed) {
  ClipState* s = Find(name, "SetSpeed");
  if (!s) return;
  // The finite test also stops NaN, for which the comparison with 0 is false.
  if (!std::isfinite(speed) || speed < 0) {
    ReportOnce("speed:" + name, "SetSpeed(\"" + name + "\"): the speed must be 0 or more");
    return;
  }
  s->speed = speed;
}

void ClipPlayer::OnFirstActive() {
  if (!autoplay.empty()) Play(autoplay);
}

void ClipPlayer::Advance(float delta) {
  Gather();
  ClipState* playing = nullptr;
  for (ClipState& s : states_)
    if (s.playing) playing = &s;
  if (!playing) return;
  if (!binding_.bound()) {
    std::vector<std::string> missing;
    binding_.Bind(entity(), rig_, missing);
    for (const std::string& path : missing)
      log::Warning("clip player on \"", entity().path(), "\": no part \"", path, "\" below the entity; its tracks are skipped");
    // The pose is indexed by rig slot, so it must be resized whenever the rig has been bound anew.
    pose_.assign(rig_.size(), PartPose{});
  }
  // Receivers of events may stop, restart or replace clips; hold this one until the end.
  const std::shared_ptr<const AnimClip> clip = playing->clip;
  // At speed 2 a frame of 0.05 s moves the clip by 0.1 s.
  const float advance = delta * playing->speed;
  events_.clear();
  // Events are collected from the time before the step, so this must run before AdvanceClipTime
  // changes it.
  CollectPassedEvents(*clip, clip->loop, playing->time, advance, events_);
  const bool ended = AdvanceClipTime(*clip, clip->loop, playing->time, playing->loops, advance);
  ClearCoverage(pose_);
  SampleClip(*clip, playing->slots, playing->time, pose_);
  binding_.Apply(pose_);
  // The rewind waits until the end pose is written, but comes before the events: a receiver that
  // plays this clip again starts it at 0, and nothing afterwards undoes that.
  if (ended) {
    playing->playing = false;
    playing->time = 0;
    playing->loops = 0;
  }
  for (const AnimEvent* e : events_) {
    // Checked before each event, since a receiver may disable the player; the events left are then
    // dropped.
    if (!active_and_enabled()) break;
    if (!entity().SendMessage(e->method, e->arg))
      ReportOnce("event:" + e->method, "animation event \"" + e->method + "\" of clip \"" + clip->name +
                                           "\" has no receiver: no component on the entity has a method of that name");
  }
}

}  // namespace vantage
