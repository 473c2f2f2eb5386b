#pragma once
// Animation: keyframe clips over a rig of parts, animator state machines, a simple clip
// player, and the system that advances them after tweens (see anim_system.h).
//
// Clip file, assets/animations/<set>.json — a set of named clips:
//
//   {"clips": {
//     "walk_0": {
//       "length": 1.0,                 seconds, above 0
//       "loop": true,                  default false
//       "tracks": {                    part path below the animated entity, "" = itself
//         "Hips/LeftLeg":  {"rotation": [[0, 25, 0, 0], [0.5, -25, 0, 0], [1, 25, 0, 0]]},
//         "Hips":          {"position": [[0, 0, 1, 0], [0.25, 0, 1.05, 0]]},
//         "Hips/Spine/Head": {"quaternion": [[0, 0, 0, 0, 1]], "scale": [[0, 1, 1, 1]]}
//       },
//       "events": [{"time": 0.4, "method": "ShootPlayer"}, {"time": 0.9, "method": "Step", "arg": 1}]
//     }}}
//
//   A key is [time, x, y, z]: "position" and "scale" in local units, "rotation" in Euler
//   degrees (pitch, yaw, roll as in math.h), or "quaternion" as [time, x, y, z, w]. Keys
//   rise in time within [0, length]; values between keys interpolate linearly, rotations
//   along the shortest arc (so keep rotation keys less than 180 degrees apart). Events
//   call a method by name on the animated entity (all its components that have it) once
//   per pass of their time; "arg" (bool, number or text) is optional.
//   Animate parts below the entity rather than "" when a mover (navigation agent) places
//   the entity itself.
//
// Animator file, assets/animations/<controller>.json:
//
//   {"clips": "animations/people_clips.json",    a clip file, a list of them, or an
//                                                 object of clips written inline
//    "parameters": {"AnimVal": "int", "Walk": "trigger", "Gun": {"type": "bool", "default": false},
//                   "Speed": "float"},
//    "layers": [
//      {"name": "Base", "default": "idle_0",
//       "states": {"idle_0": {"clip": "idle_0"}, "walk_0": {"clip": "walk_0", "speed": 1.2},
//                  "dead_0": {"clip": "dead_0", "loop": false}, "still": {}},
//       "transitions": [
//         {"from": "any", "to": "walk_0", "conditions": [{"param": "Walk"}, {"param": "AnimVal", "equals": 0}],
//          "duration": 0.2},
//         {"from": "shoot", "to": "idle_0", "exit_time": 1.0},
//         {"from": "idle_0", "to": "walk_0", "conditions": [{"param": "Speed", "greater": 0.1}]}]},
//      {"name": "Arms", "blend": "override", "weight": 0, "default": "none", "states": {...}}]}
//
//   Parameters: trigger, bool, int, float, with an optional "default". Layers: the first
//   is the base (override, weight 1); later ones "override" (default) or "additive"
//   (adds its clips' difference from the rest pose), "weight" 0..1 (default 0; the game
//   raises it with SetLayerWeight). "default" names the starting state (needed with more
//   than one state). States: "clip" (none: an empty state, which shows the rest pose on
//   the base layer and leaves the pose underneath on later layers, and reads as finished),
//   "speed" (default 1), "loop" (default: the clip's). Transitions: "from" a state or
//   "any"; "conditions" all of which must hold: {"param": trigger} is set; bools take
//   equals/not_equals; ints equals/not_equals/greater/less; floats greater/less;
//   "exit_time" a fraction of the from-state's clip (1 = once through) before which the
//   transition waits; "duration" cross-fade seconds (default 0.1); "to_self" (default
//   true) lets an any-state transition restart the state it leads to. Taking a transition
//   consumes the triggers it tested.
//
// Content fields: Animator {"controller": "animations/people.json", "speed": 1};
// ClipPlayer {"clips": ["animations/rifle.json"], "autoplay": ""}; a single clip in
// another component's field: "animations/rifle.json#fire" (ClipRef).
#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_controller.h"
#include "engine/anim/anim_library.h"
#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/clip_player.h"
