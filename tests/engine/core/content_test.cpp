// Scene and template files through the loader, against the fixture asset folder.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engine/content/asset_path.h"

namespace vantage::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Two dots are refused only when they form a whole path segment, so "a..b" and "..." pass while
// "a/.." does not. Empty paths, absolute paths, backslashes and empty segments are refused as
// well.
TEST(AssetPaths, StayInsideTheirFolderWhateverTheDotsInANameSay) {
  struct Case {
    const char* path;
    bool safe;
  };
  const Case cases[] = {
      {"sounds/rifle_shot.wav", true}, {"a..b", true},        {"sounds/a..b.wav", true}, {"./scenes/x", true},
      {"...", true},                   {"", false},           {"..", false},             {"../x", false},
      {"a/../b", false},               {"a/..", false},       {"/etc/passwd", false},    {"a\\b", false},
      {"a//b", false},                 {"a/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeAssetPath(c.path), c.safe) << '"' << c.path << '"';
}

class Holder : public Component {
 public:
  // Holder covers the two kinds of reference that Probe lacks: one to a component rather than an
  // entity, and a list whose entries are resolved one by one.
  static void Bind(ClassBuilder<Holder>& c) { c.Field("probe", &Holder::probe).Field("crates", &Holder::crates); }
  Ref<Probe> probe;
  std::vector<EntityRef> crates;
};

// A component that cannot work without the entities it points at.
class Anchor : public Component {
 public:
  static void Bind(ClassBuilder<Anchor>& c) {
    // Required() marks the field added just before it, so it has to follow its Field call
    // directly.
    c.Field("point", &Anchor::point).Required();
    c.Field("spots", &Anchor::spots).Required();
    c.Field("spare", &Anchor::spare);
  }
  EntityRef point;
  std::vector<EntityRef> spots;
  EntityRef spare;
};

class ContentTest : public CoreTest {
 protected:
  // The CoreTest constructor has already run and registered Probe. These two must also be in the
  // registry before a test calls Start, because the engine is built over it.
  ContentTest() {
    registry.Add<Holder>("Holder");
    registry.Add<Anchor>("Anchor");
  }
  std::vector<std::string> RootNames() const {
    std::vector<std::string> names;
    for (Entity* r : engine->scene_roots()) names.push_back(r->name());
    return names;
  }
};

// The shooter stands before the victim among the roots, so its target cannot be looked up while
// the shooter itself is being read; links have to be made once the later entities exist.
TEST_F(ContentTest, ReferencesResolveToEntitiesLaterInTheFile) {
  Start();
  ASSERT_TRUE(engine->LoadFirstScene("refs")) << engine->content_error();
  Entity* shooter = engine->FindEntity("shooter");
  Entity* victim = engine->FindEntity("victim");
  ASSERT_NE(shooter, nullptr);
  ASSERT_NE(victim, nullptr);
  EXPECT_EQ(shooter->Get<Probe>()->target.get(), victim);
  EXPECT_EQ(shooter->Get<Probe>()->sound.path, "sounds/marker.txt");
  const Holder* h = shooter->Get<Holder>();
  EXPECT_EQ(h->probe.get(), victim->Get<Probe>());
  // The second entry is empty in the loaded list. It keeps its place instead of being dropped, so
  // the size stays 2 and indexes still match the file.
  ASSERT_EQ(h->crates.size(), 2u);
  EXPECT_EQ(h->crates[0].get(), engine->FindEntity("crate_2"));
  EXPECT_FALSE(h->crates[1]);
}

TEST_F(ContentTest, TemplateCopiesTakeOverridesWithoutChangingTheTemplate) {
  Start();
  ASSERT_TRUE(engine->LoadFirstScene("refs")) << engine->content_error();
  EXPECT_THAT(RootNames(), ElementsAre("shooter", "crate_2", "crate", "victim"));
  Entity* copy = engine->FindEntity("crate_2");
  // The template's value is 1, as the untouched "crate" shows further down; the 7 comes from this
  // copy's override alone.
  EXPECT_EQ(copy->Get<Probe>()->value, 7);
  EXPECT_EQ(copy->Get<Probe>()->label, "crate") << "fields the override leaves alone come from the template";
  EXPECT_EQ(copy->tag(), "Box");
  EXPECT_EQ(copy->local_position(), Vec3(1, 2, 3));
  ASSERT_NE(copy->FindChild("lid"), nullptr);
  EXPECT_EQ(engine->FindEntity("crate")->Get<Probe>()->value, 1);

  // A copy made while playing is created at once, parent first, and placed where asked.
  Journal().clear();
  Entity* spawned = engine->Instantiate(engine->LoadTemplate("crate"), Vec3(5, 0, 0), QuatIdentity());
  ASSERT_NE(spawned, nullptr);
  // No frame is stepped before this check, so the calls must have happened inside Instantiate.
  // Each entity is created and enabled before its child's turn comes.
  EXPECT_THAT(Journal(), ElementsAre("crate:created", "crate:enabled", "lid:created", "lid:enabled"));
  EXPECT_EQ(spawned->FindChild("lid")->position(), Vec3(5, 0, 0));
  EXPECT_EQ(spawned->Get<Probe>()->value, 1);
}

// Each part must appear somewhere in the error text; their order is not checked.
struct BadScene {
  const char* scene;
  std::vector<const char*> message_parts;
};

TEST_F(ContentTest, ErrorsNameFileEntityAndFieldAndLeaveNothingBehind) {
  const BadScene cases[] = {
      {"bad_type", {"bad_type.json", "\"shelf\"", "unknown component type", "Flamethrower"}},
      {"bad_field", {"bad_field.json", "\"shelf\"", "Probe", "\"colour\"", "unknown field"}},
      {"bad_ref", {"bad_ref.json", "\"shelf\"", "\"target\"", "\"nowhere\""}},
      {"bad_template", {"bad_template.json", "shelf/lost_crate", "no_such_crate"}},
      {"bad_asset", {"bad_asset.json", "\"shelf\"", "\"sound\"", "sounds/missing.wav", "does not exist"}},
      {"bad_number", {"bad_number.json", "not valid JSON", "1e400"}},
      {"no_entities", {"no_entities.json", "the scene has no entities"}},
      {"bad_far", {"bad_far.json", "\"shelf\"", "the number 1e+39 is out of range"}},
      // Required references: left out, a hole in a list, and on a copy whose override forgets one.
      {"bad_required",
       {"bad_required.json", "2 content errors", "entity \"shelf\": Anchor: field \"point\": is not set",
        "entity \"shelf\": Anchor: field \"spots\": entry 1 is not set"}},
      {"bad_required_copy",
       {"bad_required_copy.json", "1 content error:", "entity \"shelf\" (copy of template anchored): Anchor: field \"point\""}},
      // Inside a template the template's own file is to blame, whatever the copy overrides.
      {"bad_required_inner",
       {"bad_required_inner.json", "loose_mount.json: entity \"loose_mount/mount\": Anchor: field \"point\""}},
  };
  for (const BadScene& c : cases) {
    SCOPED_TRACE(c.scene);
    // Declared inside the loop, so the error list starts empty for each case, and before Start, so
    // errors from engine start-up would be counted too.
    LogCatcher log;
    Start();
    ASSERT_TRUE(engine->LoadFirstScene("refs"));
    Frames(1);
    // Taken after a frame has run, so this is the settled count that both failed loads must leave
    // unchanged.
    const std::size_t live = engine->live_entity_count();
    // Drops the lines written by the good scene, so that a "created" or "disabled" line found
    // below can only come from the failed loads.
    Journal().clear();

    EXPECT_FALSE(engine->LoadFirstScene(c.scene));
    // The same through a load requested while playing: the scene in play stays.
    engine->LoadScene(c.scene);
    // LoadScene only asks for the load; stepping a frame lets the engine carry it out.
    Frames(1);

    for (const char* part : c.message_parts) EXPECT_THAT(engine->content_error(), HasSubstr(part));
    EXPECT_EQ(engine->live_entity_count(), live);
    EXPECT_THAT(RootNames(), ElementsAre("shooter", "crate_2", "crate", "victim"));
    EXPECT_EQ(engine->scene_name(), "refs");
    // Nothing of the failed file was created, nothing of the old scene disturbed.
    EXPECT_THAT(JournalOf("created"), IsEmpty());
    EXPECT_THAT(JournalOf("disabled"), IsEmpty());
    // One error line for each of the two attempts, even where one load reports several content
    // errors, as "bad_required" does with 2.
    EXPECT_EQ(log.errors.size(), 2u);
  }
}

TEST_F(ContentTest, RequiredReferencesMayComeFromTheFileThatCopiesTheTemplate) {
  LogCatcher log;
  Start();
  ASSERT_TRUE(engine->LoadFirstScene("anchors")) << engine->content_error();
  const Anchor* tower = engine->FindEntity("tower")->Get<Anchor>();
  EXPECT_EQ(tower->point.get(), engine->FindEntity("post"));
  // Both entries are supplied by the scene file, since the template leaves its root's required
  // fields open.
  EXPECT_EQ(tower->spots.size(), 2u);
  EXPECT_FALSE(tower->spare) << "a field without the mark may stay empty";
  // A reference inside the template resolves within the copy: this mount points at the tip under
  // the same tower.
  EXPECT_EQ(engine->FindEntity("tower")->FindChild("mount")->Get<Anchor>()->point.get(),
            engine->FindEntity("tower")->FindChild("tip"));

  // A copy made while playing has no file to fill its root: it is refused, and said so.
  EXPECT_EQ(engine->Instantiate(engine->LoadTemplate("anchored")), nullptr);
  // Exactly one error also proves that loading the scene above logged none.
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_THAT(log.errors[0], HasSubstr("anchored.json: entity \"anchored\": Anchor: field \"point\": is not set"));
  EXPECT_EQ(engine->FindEntity("anchored"), nullptr);
}

// A number has no unset state to test for, so marking it throws BindError. Calling Required() on a
// builder that has added no field throws too, even though the ClassInfo it shares already had a
// field bound through the first builder.
TEST(RequiredFields, OnlyFieldsThatPointAtContentCanBeRequired) {
  struct Counter : Component {
    int count = 0;
  };
  ClassInfo info;
  ClassBuilder<Counter> builder(info);
  builder.Field("count", &Counter::count);
  EXPECT_THROW(builder.Required(), BindError);
  ClassBuilder<Counter> empty(info);
  EXPECT_THROW(empty.Required(), BindError);
}

TEST_F(ContentTest, AsyncLoadBuildsOverFramesThenReplacesTheScene) {
  EngineConfig config;
  // A small budget spreads the build over several frames, so the states in between can be
  // observed.
  config.async_entities_per_frame = 4;
  Start(config);
  ASSERT_TRUE(engine->LoadFirstScene("refs"));
  Frames(1);
  const std::size_t live_before = engine->live_entity_count();
  Journal().clear();

  auto op = engine->LoadSceneAsync("big");
  std::vector<float> progress;
  // The limit of 30 frames turns a load that never finishes into a failed assertion below instead
  // of a hang.
  for (int i = 0; i < 30 && !op->done(); ++i) {
    Frames(1);
    // Recorded before done() is tested again, so the last entry belongs to the finishing frame and
    // must be 1.
    progress.push_back(op->progress());
    if (!op->done()) {
      EXPECT_EQ(engine->scene_name(), "refs");
      EXPECT_NE(engine->FindEntity("shooter"), nullptr);
      EXPECT_THAT(JournalOf("created"), IsEmpty()) << "built entities stay detached until the swap";
      EXPECT_GT(engine->live_entity_count(), live_before) << "the build happens in the background of play";
    }
  }
  ASSERT_TRUE(op->done());
  EXPECT_FALSE(op->failed());
  // 24 entities at 4 a frame (a root with its child counts two) take several frames.
  ASSERT_GE(progress.size(), 4u);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  // One frame's budget of 4 out of 24 entities is a sixth of the work, well under half.
  EXPECT_LT(progress.front(), 0.5f);
  EXPECT_FLOAT_EQ(progress.back(), 1.0f);
  EXPECT_EQ(engine->scene_name(), "big");
  EXPECT_EQ(engine->FindEntity("shooter"), nullptr);
  EXPECT_EQ(engine->scene_roots().size(), 12u);
  // Only entities with a Probe write to the journal, so the 24 entities give 12 lines, all written
  // at the swap.
  EXPECT_EQ(JournalOf("created").size(), 12u);
  // The old scene's probes: shooter, victim, and two crates with their lids.
  EXPECT_EQ(JournalOf("destroyed").size(), 6u);
}

TEST_F(ContentTest, NewerAsyncLoadDropsTheHalfBuiltOne) {
  EngineConfig config;
  config.async_entities_per_frame = 4;
  Start(config);
  ASSERT_TRUE(engine->LoadFirstScene("refs"));
  const std::size_t live = engine->live_entity_count();
  Journal().clear();
  auto first = engine->LoadSceneAsync("big");
  Frames(2);
  // Two frames at 4 entities build at most 8 of the 24, so the first load is certainly unfinished
  // when the second one replaces it.
  ASSERT_FALSE(first->done());
  auto second = engine->LoadSceneAsync("bare");
  Frames(3);
  EXPECT_TRUE(second->done());
  EXPECT_EQ(engine->scene_name(), "bare");
  // The single entity is the new scene's own. A larger count would mean that parts of "refs" or of
  // the dropped build were still alive.
  EXPECT_EQ(engine->live_entity_count(), 1u) << "of " << live << " before, none may linger";
  // The probes of the half-built scene never reached OnCreated, because the build stays detached
  // until its swap.
  EXPECT_THAT(JournalOf("created"), IsEmpty());

  // An engine torn down in the middle of a build frees what it had built.
  engine->LoadSceneAsync("big");
  Frames(1);
}

TEST_F(ContentTest, FailedAsyncLoadKeepsTheScene) {
  LogCatcher log;
  EngineConfig config;
  // One entity a frame is the slowest build, so the failure has to be handled across frames; ten
  // of them are enough for it to end.
  config.async_entities_per_frame = 1;
  Start(config);
  ASSERT_TRUE(engine->LoadFirstScene("refs"));
  const std::size_t live = engine->live_entity_count();
  auto op = engine->LoadSceneAsync("bad_ref");
  Frames(10);
  // A failed load also counts as done, so code waiting on done() does not wait forever but must
  // then ask failed().
  EXPECT_TRUE(op->done());
  EXPECT_TRUE(op->failed());
  EXPECT_EQ(engine->scene_name(), "refs");
  EXPECT_EQ(engine->live_entity_count(), live);
  EXPECT_THAT(engine->content_error(), HasSubstr("nowhere"));

  auto missing = engine->LoadSceneAsync("no_such_scene");
  // A missing scene file is reported at once, with no frame stepped in between.
  EXPECT_TRUE(missing->failed());
}

}  // namespace
}  // namespace vantage::test
