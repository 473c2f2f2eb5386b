// Clip sampling, event passing and the validation of clip and animator files.
#include <gtest/gtest.h>

#include "engine/anim/anim.h"

namespace vantage {
namespace {

TEST(ClipSampling, HoldsEndsAndInterpolatesBetweenKeys) {
  const std::vector<Vec3Key> keys = {{0.5f, Vec3(0, 0, 0)}, {1.5f, Vec3(2, 4, -2)}};
  struct Case {
    float t;
    Vec3 expected;
  };
  for (const Case& c : {Case{0.0f, Vec3(0)}, Case{0.5f, Vec3(0)}, Case{1.0f, Vec3(1, 2, -1)},
                        Case{1.25f, Vec3(1.5f, 3, -1.5f)}, Case{3.0f, Vec3(2, 4, -2)}}) {
    const Vec3 v = SampleKeys(keys, c.t);
    EXPECT_NEAR(glm::distance(v, c.expected), 0, 1e-5f) << "t = " << c.t;
  }
  // Rotations take the short way: a quarter turn halves to an eighth.
  const std::vector<QuatKey> turn = {{0, EulerToQuat(Vec3(0, 0, 0))}, {1, EulerToQuat(Vec3(0, 90, 0))}};
  // Euler angles for one rotation can differ by whole turns, so the angle is wrapped before it is
  // compared with 45.
  EXPECT_NEAR(WrapAngle180(QuatToEuler(SampleKeys(turn, 0.5f)).y), 45, 1e-3f);
}

// Events sit at both ends and inside a clip of length 1, so the counts show how the ends are
// treated. An event is passed when its time lies in [from, from + advance), repeated every length
// for a looping clip; a clip that does not loop stops at its length and counts the end on arrival.
TEST(ClipEvents, FireOncePerPassOfTheirTime) {
  AnimClip clip;
  clip.length = 1;
  clip.events = {{0.0f, "Start", {}}, {0.25f, "Shot", {}}, {1.0f, "End", {}}};
  struct Case {
    bool loop;
    float from, advance;
    int starts, shots, ends;
  };
  // From 0.9 by 0.4 runs to 1.3, past End and Start at 1.0 and Shot at 1.25, one each. From 0.5 by
  // 3.0 runs to 3.5, past the ends and starts at 1, 2 and 3 and the shots at 1.25, 2.25 and 3.25.
  const Case cases[] = {
      {true, 0.0f, 0.25f, 1, 0, 0},   // the span is half-open: 0.25 is not yet passed
      {true, 0.0f, 0.26f, 1, 1, 0},
      {true, 0.25f, 0.5f, 0, 1, 0},   // starting exactly on an event passes it
      {true, 0.9f, 0.4f, 1, 1, 1},    // wraps: the end and the next start are one moment
      {true, 0.5f, 3.0f, 3, 3, 3},    // several passes in one long step
      {true, 0.3f, 0.0f, 0, 0, 0},    // standing still passes nothing
      {false, 0.9f, 0.5f, 0, 0, 1},   // a clip that stops fires its end event on arrival
      {false, 1.0f, 0.5f, 0, 0, 0},   // and never again while it stays there
  };
  for (const Case& c : cases) {
    std::vector<const AnimEvent*> out;
    CollectPassedEvents(clip, c.loop, c.from, c.advance, out);
    int starts = 0, shots = 0, ends = 0;
    for (const AnimEvent* e : out) {
      // A true comparison adds 1, so an event delivered twice is counted twice.
      starts += e->method == "Start";
      shots += e->method == "Shot";
      ends += e->method == "End";
    }
    EXPECT_EQ(starts, c.starts) << "loop " << c.loop << " from " << c.from << " by " << c.advance;
    EXPECT_EQ(shots, c.shots) << "loop " << c.loop << " from " << c.from << " by " << c.advance;
    EXPECT_EQ(ends, c.ends) << "loop " << c.loop << " from " << c.from << " by " << c.advance;
  }
}

// Parses clip JSON held in memory and returns the collected errors as one text. The path handed to
// the parser is the name its messages begin with; the parsed set is dropped, since the tests look
// only at the errors.
std::string ClipErrors(const char* clips_json) {
  ClipSet set;
  std::vector<std::string> errors;
  ParseClipSet(Json::parse(clips_json), "animations/test.json", set, errors);
  return JoinAnimErrors(errors);
}

TEST(ClipFiles, ErrorsNameFileClipTrackAndTheFix) {
  struct Case {
    const char* json;
    std::vector<const char*> expected;
  };
  // Where a row has several fragments, the text between them is left open, so the place and the
  // reason are checked but not the whole wording. In the first row both keys are at time 0, so
  // times must rise strictly; in the last, loop and scale are both wrong and both must be
  // reported.
  const Case cases[] = {
      {R"({"clips": {"walk": {"length": 1, "tracks": {"Hips/Spine": {"rotation": [[0, 1, 2, 3], [0, 0, 0, 0]]}}}}})",
       {"animations/test.json: clip \"walk\": track \"Hips/Spine\": rotation: key 1: time", "after the previous"}},
      {R"({"clips": {"walk": {"length": 1, "tracks": {"Hips": {"position": [[1.5, 0, 0, 0]]}}}}})",
       {"clip \"walk\": track \"Hips\": position: key 0", "outside the clip"}},
      {R"({"clips": {"walk": {"length": 1, "tracks": {"Hips": {"rotaton": [[0, 0, 0, 0]]}}}}})",
       {"track \"Hips\": unknown key \"rotaton\"", "known: position, rotation"}},
      {R"({"clips": {"walk": {"length": 1, "tracks": {"Hips": {"position": [[0, 0, 0]]}}}}})",
       {"track \"Hips\": position: key 0: expected [time, x, y, z]"}},
      {R"({"clips": {"walk": {"length": 1, "tracks": {"Hips": {"quaternion": [[0, 0, 0, 0, 0]]}}}}})",
       {"track \"Hips\": quaternion: key 0: a quaternion of zero length"}},
      {R"({"clips": {"walk": {"length": 1, "tracks": {"Hips": {"rotation": [[0, 0, 0, 0]], "quaternion": [[0, 0, 0, 0, 1]]}}}}})",
       {"track \"Hips\": give the rotation either"}},
      {R"({"clips": {"walk": {"length": 1, "tracks": {"Hips//Head": {"position": [[0, 0, 0, 0]]}}}}})",
       {"track \"Hips//Head\": a part path is child names joined by"}},
      {R"({"clips": {"walk": {"length": 0, "tracks": {}}}})", {"clip \"walk\": \"length\" must be"}},
      {R"({"clips": {"shoot": {"length": 1, "events": [{"time": 0.5}]}}})",
       {"clip \"shoot\": event 0: \"method\" must name the method"}},
      {R"({"clips": {"shoot": {"length": 1, "events": [{"time": 2, "method": "ShootPlayer"}]}}})",
       {"clip \"shoot\": event 0: time 2", "outside the clip"}},
      // Every problem is listed, not only the first.
      {R"({"clips": {"a": {"length": 1, "loop": 3, "tracks": {"Hips": {"scale": []}}}}})",
       {"2 problems", "clip \"a\": \"loop\" must be true or false", "track \"Hips\": scale: expected a list of keys"}},
  };
  for (const Case& c : cases) {
    const std::string errors = ClipErrors(c.json);
    for (const char* part : c.expected) EXPECT_NE(errors.find(part), std::string::npos) << c.json << "\n-> " << errors;
  }
  // The counterpart of the failing rows: one channel with a single key is enough for a track.
  EXPECT_EQ(ClipErrors(R"({"clips": {"ok": {"length": 1, "tracks": {"": {"scale": [[0, 1, 1, 1]]}}}}})"), "");
}

// Lets a case state only the part it is about: the idle and walk clips and four parameters, one of
// each type, are filled in when the case has none of its own. A case with "clips": 5 therefore
// reaches the parser unchanged.
std::string ControllerErrors(const char* layers_json) {
  const Json clips = Json::parse(R"({"idle": {"length": 1, "loop": true, "tracks": {"Hips": {"position": [[0, 0, 1, 0]]}}},
                                     "walk": {"length": 1, "loop": true, "tracks": {"Hips": {"position": [[0, 0, 1, 1]]}}}})");
  Json root = Json::parse(layers_json);
  if (!root.contains("clips")) root["clips"] = clips;
  if (!root.contains("parameters"))
    root["parameters"] = Json::parse(R"({"Walk": "trigger", "Gun": "bool", "AnimVal": "int", "Pace": "float"})");
  AnimController c;
  std::vector<std::string> errors;
  // The default clips are inline, so the lambda stands in for file loading and refuses by setting
  // the message and returning null.
  ParseController(root, "animations/ctl.json",
                  [](const std::string&, std::string& e) -> std::shared_ptr<const ClipSet> {
                    e = "no files in this test";
                    return nullptr;
                  },
                  c, errors);
  return JoinAnimErrors(errors);
}

TEST(AnimatorFiles, ErrorsNameLayerStateAndTransition) {
  const char* kTwoStates = R"("states": {"idle": {"clip": "idle"}, "walk": {"clip": "walk"}}, "default": "idle")";
  // Left open inside the transitions list: a row must close that list, the layer, the layers list
  // and the root with ]}]}. Rows built on t0 must first close the conditions and the transition,
  // so they end in ]}]}]}.
  const std::string with = std::string(R"({"layers": [{"name": "Base", )") + kTwoStates + R"(, "transitions": [)";
  const std::string t0 = with + R"({"from": "any", "to": "walk", "conditions": [)";
  // Pairs of controller JSON and a fragment its error must contain. The names Wlak, idel and run
  // are declared nowhere, which is what their rows test.
  const std::string cases_text[][2] = {
      {t0 + R"({"param": "Wlak"}]}]}]})",
       "layer \"Base\": transition 0 (any -> walk): condition 0: parameter \"Wlak\" is not declared"},
      {with + R"({"from": "idle", "to": "run", "conditions": [{"param": "Walk"}]}]}]})",
       "transition 0 (idle -> run): \"to\": no state \"run\""},
      {t0 + R"({"param": "Gun", "greater": 1}]}]}]})", "bool \"Gun\": a bool is tested with equals"},
      {t0 + R"({"param": "AnimVal", "equals": 1.5}]}]}]})", "int \"AnimVal\": compare an int with a whole number"},
      {t0 + R"({"param": "Pace", "equals": 1}]}]}]})", "float \"Pace\": a float is tested with greater or less"},
      {t0 + R"({"param": "Walk", "equals": true}]}]}]})", "a trigger condition is just"},
      {with + R"({"from": "idle", "to": "walk"}]}]})", "taken at once, every frame"},
      {with + R"({"from": "any", "to": "walk", "exit_time": 0.5}]}]})", "an exit time needs a \"from\" state"},
      {R"({"layers": [{"name": "Base", "states": {"idle": {"clip": "idel"}}}]})",
       "layer \"Base\": state \"idle\": clip \"idel\" is in none of the controller's clip files"},
      {R"({"layers": [{"name": "Base", "states": {"idle": {"clip": "idle"}, "walk": {"clip": "walk"}}}]})",
       "\"default\" must name the one to start in"},
      {R"({"layers": [{"blend": "additive", "states": {"idle": {}}}]})", "the base layer (the first) always overrides"},
      {R"({"layers": [{"states": {"idle": {}}}, {"name": "Arms", "weight": 2, "states": {"aim": {}}}]})",
       "layer \"Arms\": \"weight\" must lie within 0 to 1"},
      {R"({"parameters": {"AnimVal": "integer"}, "layers": [{"states": {"idle": {}}}]})",
       "parameter \"AnimVal\": the type must be trigger, bool, int or float"},
      {R"({"clips": 5, "layers": [{"states": {"idle": {}}}]})", "\"clips\" must be a clip file path"},
  };
  for (const auto& c : cases_text) {
    const std::string errors = ControllerErrors(c[0].c_str());
    EXPECT_NE(errors.find("animations/ctl.json: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(c[1]), std::string::npos) << c[0] << "\n-> " << errors;
  }
  // A trigger needs only its name while an int takes a whole number, and both can stand in one
  // transition. Passing here also shows that the opening shared by the t0 rows is valid, so their
  // errors come from what they add.
  EXPECT_EQ(ControllerErrors((t0 + R"({"param": "Walk"}, {"param": "AnimVal", "equals": 2}]}]}]})").c_str()), "");
}

TEST(AnimationLibrary, LoadsSharesAndRefusesPathsOutsideTheAssets) {
  AnimationLibrary lib(VANTAGE_TEST_FIXTURE_DIR);
  std::string error;
  auto a = lib.LoadController("animations/people", error);
  ASSERT_TRUE(a) << error;
  // Comparing the pointers shows that both spellings, with and without .json, yield one shared
  // controller and not two equal ones.
  EXPECT_EQ(a, lib.LoadController("animations/people.json", error));
  EXPECT_EQ(a->layers.size(), 3u);
  EXPECT_EQ(a->rig.size(), 3u);  // Hips, Hips/ArmL, Hips/Head
  // The path is refused for its ".." and not for being unreadable, as the message checked next
  // shows.
  EXPECT_FALSE(lib.LoadClipSet("../anim/fixtures/animations/rifle.json", error));
  EXPECT_NE(error.find("without \"..\""), std::string::npos) << error;
  EXPECT_FALSE(lib.LoadClipSet("animations/missing.json", error));
  EXPECT_NE(error.find("animations/missing.json: cannot be read"), std::string::npos) << error;
}

}  // namespace
}  // namespace vantage
