// The intel card of the mission popup: the facts it states single out each target of every
// level (checked on the real levels with several seeds), the portraits look at the targets'
// heads, and the card fits beside or under the popup on every screen shape.
#include <gtest/gtest.h>

#include <set>

#include "app/game_app.h"
#include "tests/game/headless_game.h"
#include "engine/render/render_components.h"
#include "engine/ui/ui.h"
#include "game/characters/ai_creator.h"
#include "game/characters/ai_handler.h"
#include "game/ingame_ui/intel_card.h"
#include "game/ingame_ui/ui_handler.h"
#include "game/state/static_variables.h"

namespace vantage::testing {
namespace {

using game::IntelCard;
using game::IntelEntry;
using game::IntelFact;
using game::IntelFactKind;
using game::IntelMotion;
using game::IntelTraits;

// Levels that may still have no target spawn point: they are being designed. Once one has
// targets it is checked like every other level; any level outside this table must have them.
const std::set<int> kLevelsAwaitingTargets = {};

Color Hex(const char* hex) {
  unsigned v = 0;
  std::sscanf(hex + 1, "%x", &v);
  return Color{static_cast<float>((v >> 16) & 0xff) / 255.0f, static_cast<float>((v >> 8) & 0xff) / 255.0f,
               static_cast<float>(v & 0xff) / 255.0f, 1};
}

TEST(IntelFacts, NamesTheBodyColoursAsAPlayerWould) {
  const struct {
    const char* hex;
    const char* name;
  } cases[] = {
      {"#c2383a", "red"},    {"#1f2a44", "navy"},       {"#3e7a3a", "green"},     {"#ef7d1a", "orange"},
      {"#2f5d8a", "blue"},   {"#c9c9c9", "light grey"}, {"#151010", "black"},     {"#6b4226", "brown"},
      {"#3d3f46", "dark grey"}, {"#f5f5f0", "white"},   {"#f2c611", "yellow"},
  };
  for (const auto& c : cases) EXPECT_EQ(game::ColourName(Hex(c.hex)), c.name) << c.hex;
}

IntelTraits Person(const char* who, IntelMotion motion, float wait = 0) {
  IntelTraits t;
  t.who = who;
  t.motion = motion;
  t.longest_wait = wait;
  return t;
}

IntelTraits WithBody(IntelTraits t, const char* figure, const char* top, const char* legs, const char* hair) {
  t.body_known = true;
  t.figure = figure;
  t.top = top;
  t.legs = legs;
  t.hair = hair;
  return t;
}

bool AnyFits(const IntelEntry& e, const IntelTraits& other) {
  for (const IntelFact& f : e.facts)
    if (!game::FactFits(f, other)) return false;
  return true;
}

TEST(IntelFacts, PicksFactsThatRuleOutEveryoneElse) {
  IntelTraits courier = WithBody(Person("Courier", IntelMotion::Walks, 20), "man", "navy", "navy", "black");
  courier.target = true;
  courier.suitcase = true;
  // Another suitcase, but standing; a walker who waits too, but with no suitcase.
  IntelTraits stander = WithBody(Person("Stander", IntelMotion::Stands), "man", "navy", "navy", "black");
  stander.suitcase = true;
  IntelTraits walker = WithBody(Person("Walker", IntelMotion::Walks, 10), "man", "navy", "navy", "black");
  const IntelEntry e = game::ChooseIntel(courier, {stander, walker});
  EXPECT_TRUE(e.singled_out());
  ASSERT_GE(e.facts.size(), 2u);
  ASSERT_LE(e.facts.size(), 3u);
  EXPECT_EQ(e.facts[0].text, "Carries a suitcase.");
  EXPECT_EQ(e.facts[1].text, "Walks, and stops for about 20 seconds.");
  // With room left, the card says what the body wears.
  ASSERT_EQ(e.facts.size(), 3u);
  EXPECT_EQ(e.facts[2].text, "A man in a navy top and navy trousers.");
  EXPECT_FALSE(AnyFits(e, stander));
  EXPECT_FALSE(AnyFits(e, walker));
}

TEST(IntelFacts, ABodyNotYetSeenIsNeverRuledOutByLooks) {
  IntelTraits target = WithBody(Person("Target", IntelMotion::Walks), "woman", "red", "blue", "black");
  target.target = true;
  IntelTraits twin = target;  // same route, same place: only the looks could differ
  twin.target = false;
  twin.who = "LateWalker";
  twin.body_known = false;
  const IntelEntry unseen = game::ChooseIntel(target, {twin});
  EXPECT_FALSE(unseen.singled_out());
  EXPECT_EQ(unseen.lookalikes, std::vector<std::string>{"LateWalker"});
  for (const IntelFact& f : unseen.facts)
    EXPECT_TRUE(f.kind != IntelFactKind::Clothing || f.text == "A woman in a red top and blue trousers.") << f.text;

  IntelTraits worker = WithBody(Person("Worker", IntelMotion::Stands), "man", "orange", "olive", "brown");
  worker.skirt = true;
  bool said = false;
  for (const IntelFact& f : game::CandidateFacts(worker))
    if (f.kind == IntelFactKind::Clothing) {
      said = true;
      EXPECT_EQ(f.text, "A man in an orange top and an olive skirt.");
    }
  EXPECT_TRUE(said);

  twin = WithBody(twin, "man", "green", "blue", "grey");
  const IntelEntry seen = game::ChooseIntel(target, {twin});
  EXPECT_TRUE(seen.singled_out());
  bool by_looks = false;
  for (const IntelFact& f : seen.facts) by_looks |= f.kind == IntelFactKind::Clothing || f.kind == IntelFactKind::Hair;
  EXPECT_TRUE(by_looks);
}

TEST(IntelLayout, PanelAndCardFitWithoutOverlapOnEveryScreenShape) {
  const Vec2 panel(720, 460);
  const struct {
    const char* shape;
    Vec2 screen;
  } screens[] = {{"16:9", {1280, 720}}, {"4:3", {1024, 768}}, {"21:9", {2560, 1080}}, {"portrait", {720, 1280}},
                 {"narrow portrait", {1080, 2400}}};
  for (const auto& s : screens) {
    // Canvas units as the play screen's canvas sees them (1280x720 reference, half width, half height).
    UICanvas canvas;
    const Vec2 units = s.screen / canvas.ScaleFor(s.screen);
    for (int entries = 1; entries <= 4; ++entries) {
      const Vec2 card = game::IntelCardSize(entries);
      const game::PopupLayout l = game::LayOutPopup(game::PopupRoom(units), panel, card);
      auto box = [&](Vec2 centre, Vec2 size) {
        return Rect{centre.x - size.x * l.scale * 0.5f, centre.y - size.y * l.scale * 0.5f, size.x * l.scale,
                    size.y * l.scale};
      };
      const Rect p = box(l.panel_position, panel), c = box(l.card_position, card);
      const Rect screen{-units.x * 0.5f, -units.y * 0.5f, units.x, units.y};
      for (const Rect& r : {p, c}) {
        EXPECT_GE(r.x, screen.x) << s.shape << " " << entries;
        EXPECT_GE(r.y, screen.y) << s.shape << " " << entries;
        EXPECT_LE(r.x + r.w, screen.x + screen.w) << s.shape << " " << entries;
        EXPECT_LE(r.y + r.h, screen.y + screen.h) << s.shape << " " << entries;
      }
      const bool apart = p.x + p.w <= c.x || c.x + c.w <= p.x || p.y + p.h <= c.y || c.y + c.h <= p.y;
      EXPECT_TRUE(apart) << s.shape << " " << entries;
      // Still readable: never shrunk to a thumbnail.
      EXPECT_GE(l.scale, 0.75f) << s.shape << " " << entries;
    }
  }
}

// A level started headless as the program starts it, with the mission popup opened once the
// people of its first moment are in the street.
std::unique_ptr<GameApp> OpenMission(int level, std::uint64_t seed) {
  AppOptions o;
  o.level = level;
  o.seed = seed;
  auto app = StartHeadlessApp(o);
  for (int i = 0; i < 1200 && !game::UIHandler::Instance; ++i) app->Step();
  EXPECT_NE(game::UIHandler::Instance, nullptr) << "level " << level << " never reached its play screen";
  if (!game::UIHandler::Instance) return app;
  for (int i = 0; i < 30; ++i) app->Step();
  game::UIHandler::Instance->Showtaskpage();
  app->Step();
  return app;
}

TEST(IntelCardOnTheLevels, TheFactsSingleOutEveryTargetOfEveryLevel) {
  for (int level = 1; level <= 25; ++level) {
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("level " + std::to_string(level) + " seed " + std::to_string(seed));
      auto app = OpenMission(level, seed);
      ASSERT_NE(IntelCard::Instance, nullptr);
      ASSERT_TRUE(IntelCard::Instance->shown());
      int target_spawns = 0;
      for (const game::AICreator* sp : app->engine().FindComponents<game::AICreator>()) target_spawns += sp->isTarget;
      const game::IntelReport& report = IntelCard::Instance->report();
      if (target_spawns == 0 && kLevelsAwaitingTargets.count(level) != 0) break;
      ASSERT_GT(target_spawns, 0) << "level " << level << " has no target to describe";
      ASSERT_EQ(static_cast<int>(report.targets.size()), target_spawns);
      for (const IntelEntry& e : report.targets) {
        SCOPED_TRACE(e.target.who);
        EXPECT_GE(e.facts.size(), 2u);
        EXPECT_LE(e.facts.size(), 3u);
        // No civilian or officer fits every fact the card states.
        for (const IntelTraits& other : report.others) EXPECT_FALSE(AnyFits(e, other)) << "fits " << other.who;
        EXPECT_TRUE(e.singled_out());
      }
      // The accessories the facts are built on are the ones the bodies show.
      for (const game::AIHandler* person : app->engine().FindComponents<game::AIHandler>()) {
        if (!person->animation() || !person->creator()) continue;
        const game::AIAnimationHandler& a = *person->animation();
        const auto shows = [](const EntityRef& part) { return part && part->active_in_hierarchy(); };
        const std::string who = person->creator()->entity().name();
        const IntelTraits* read = nullptr;
        for (const IntelEntry& e : report.targets)
          if (e.target.who == who) read = &e.target;
        for (const IntelTraits& o : report.others)
          if (o.who == who) read = &o;
        ASSERT_NE(read, nullptr) << who;
        EXPECT_EQ(read->suitcase, shows(a.obj_Suitcase)) << who;
        EXPECT_EQ(read->phone, shows(a.obj_Phone)) << who;
        EXPECT_EQ(read->headphone, shows(a.obj_Headphone)) << who;
        EXPECT_EQ(read->hat, shows(a.obj_Hat)) << who;
        EXPECT_EQ(read->bag, shows(a.obj_Bag)) << who;
        EXPECT_EQ(read->gun, shows(a.obj_Gun)) << who;
      }
      // The card shows one slot per target, with its facts.
      const std::vector<EntityRef>& slots = IntelCard::Instance->mg_Entries;
      for (std::size_t i = 0; i < slots.size(); ++i) {
        ASSERT_TRUE(slots[i]);
        EXPECT_EQ(slots[i]->active_in_hierarchy(), i < report.targets.size());
        if (i >= report.targets.size()) continue;
        const std::string shown = slots[i]->FindDescendant("Facts")->Get<UIText>()->text;
        for (const IntelFact& f : report.targets[i].facts) EXPECT_NE(shown.find(f.text), std::string::npos) << f.text;
      }
    }
  }
}

TEST(IntelCardOnTheLevels, EachPortraitLooksAtItsTargetsHeadAndGoesWithThePopup) {
  auto app = OpenMission(1, 1);
  ASSERT_NE(IntelCard::Instance, nullptr);
  const auto& cameras = IntelCard::Instance->portrait_cameras();
  ASSERT_EQ(cameras.size(), 1u);
  ASSERT_TRUE(cameras[0]);
  const Camera* cam = cameras[0]->Get<Camera>();
  ASSERT_NE(cam, nullptr);
  EXPECT_TRUE(cam->over_interface);
  EXPECT_FALSE(cam->main);

  const game::AIHandler* target = nullptr;
  for (const game::AIHandler* p : app->engine().FindComponents<game::AIHandler>())
    if (p->is_target()) target = p;
  ASSERT_NE(target, nullptr);
  Vec3 head;
  ASSERT_TRUE(cam->WorldToViewport(target->entity().FindDescendant("Head")->position(), &head));
  EXPECT_NEAR(head.x, 0.5f, 0.15f);
  EXPECT_NEAR(head.y, 0.5f, 0.25f);
  EXPECT_GT(head.z, cam->near_plane);
  EXPECT_LT(head.z, cam->far_plane);

  // The picture sits inside its frame on the card.
  const Rect frame = IntelCard::Instance->mg_Entries[0]->FindDescendant("Portrait")->Get<UIRect>()->ScreenRect();
  const Vec2 screen = app->engine().screen_size();
  EXPECT_GE(cam->viewport_position.x * screen.x, frame.x);
  EXPECT_GE(cam->viewport_position.y * screen.y, frame.y);
  EXPECT_LE((cam->viewport_position.x + cam->viewport_size.x) * screen.x, frame.x + frame.w + 0.5f);
  EXPECT_LE((cam->viewport_position.y + cam->viewport_size.y) * screen.y, frame.y + frame.h + 0.5f);

  // Start: the popup closes and its portrait cameras go with it.
  game::UIHandler::Instance->CloseTaskpopup();
  app->Step();
  EXPECT_TRUE(app->engine().FindComponents<Camera>().size() > 0);
  for (const Camera* c : app->engine().FindComponents<Camera>()) EXPECT_FALSE(c->over_interface);
  // What the card said stays in the state dump.
  const nlohmann::json dump = app->DumpState();
  ASSERT_TRUE(dump["intel"].is_object());
  ASSERT_EQ(dump["intel"]["targets"].size(), 1u);
  EXPECT_EQ(dump["intel"]["targets"][0]["who"], "Courier");
  EXPECT_TRUE(dump["intel"]["targets"][0]["singledOut"].get<bool>());
}

}  // namespace
}  // namespace vantage::testing
