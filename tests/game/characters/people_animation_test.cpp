// What the animation controllers write into the animators: variants, triggers, accessories.
#include <set>

#include "tests/game/characters/people_fixture.h"

namespace vantage::testing {
namespace {

using game::AIAnimationHandler;
using game::Wearables;

// Checks, on people placed by the tests themselves, how a state change, a carried accessory or a
// death turns into Animator parameters, active body parts and the clip that plays. A test calls
// ChangeState or OnBulletHit or lets the route do it, then steps the engine with Run so that the
// state machine can act on the parameters. The variant number AnimVal links the two halves: it is
// written at the state change and returns as the suffix of the clip name, as in walk_2. SetUp must
// load the level before anything can be spawned.
class PeopleAnimation : public PeopleFixture {
 protected:
  void SetUp() override {
    PeopleFixture::SetUp();
    Load(6);
  }
  // The variant numbers drawn by `state` over many state changes.
  static std::set<int> Variants(AIAnimationHandler& a, eANIMATIONSTATE state) {
    std::set<int> seen;
    Animator& animator = *a.Get<Animator>();
    // No frame runs between draws, so ChangeState has to draw again even when the state stays the
    // same, and the number is read as soon as it is written. With six equally likely numbers, 200
    // draws miss one of them less than once in a trillion runs, so comparing whole sets is stable.
    for (int i = 0; i < 200; ++i) {
      a.ChangeState(state);
      seen.insert(animator.GetInteger("AnimVal"));
    }
    return seen;
  }
};

// The exact sets of variant numbers expected for one set of worn items. Running has no set of its
// own because it is held to the walking one.
struct VariantCase {
  const char* name;
  Wearables wear;
  std::set<int> idle, walk, death;
};
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

const std::set<int> kSpecial{10};
const std::set<int> kSix{0, 1, 2, 3, 4, 5};
const std::set<int> kFour{0, 1, 2, 3};

Wearables With(bool Wearables::*flag) {
  Wearables w;
  w.*flag = true;
  return w;
}

class PeopleVariants : public PeopleAnimation, public ::testing::WithParamInterface<VariantCase> {};

// The record is changed after the spawn and still takes effect, because the handler reads the
// creator's record by reference; the address comparison pins that. The Dead draws are made on the
// animation handler alone, so the person is not killed and later states can still be drawn. An
// injury overrides walking and running but leaves the idle set as it was.
TEST_P(PeopleVariants, VariantNumberFollowsWhatThePersonCarries) {
  const VariantCase& c = GetParam();
  AIHandler* p = Spawn(false, {Step(eANIMATIONSTATE::Idle, 30)}, true, nullptr);
  ASSERT_NE(p, nullptr);
  AIAnimationHandler& a = *p->animation();
  p->creator()->_Wearbles = c.wear;  // the person wears the spawn point's record itself
  EXPECT_EQ(&a.wearables(), &p->creator()->_Wearbles);
  EXPECT_EQ(Variants(a, eANIMATIONSTATE::Idle), c.idle);
  EXPECT_EQ(Variants(a, eANIMATIONSTATE::Walk), c.walk);
  EXPECT_EQ(Variants(a, eANIMATIONSTATE::Run), c.walk);
  EXPECT_EQ(Variants(a, eANIMATIONSTATE::Dead), c.death);
  // After the first wound walking and running always use the special variant.
  a.SetInjury();
  EXPECT_TRUE(a.Get<Animator>()->GetBool("Injury"));
  EXPECT_EQ(Variants(a, eANIMATIONSTATE::Walk), kSpecial);
  EXPECT_EQ(Variants(a, eANIMATIONSTATE::Run), kSpecial);
  EXPECT_EQ(Variants(a, eANIMATIONSTATE::Idle), c.idle);
}

// The sets stand in the order idle, walk, death. Only the gun changes the death set; suitcase,
// sitting and phone change just the first two, and hat and bag change none. The names become test
// name suffixes, so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Wearing, PeopleVariants,
                         ::testing::Values(VariantCase{"nothing", Wearables{}, kSix, kFour, kSix},
                                           VariantCase{"gun", With(&Wearables::Gun), kSpecial, kSpecial, kSpecial},
                                           VariantCase{"suitcase", With(&Wearables::Suitcase), kSpecial, kSpecial, kSix},
                                           VariantCase{"sit", With(&Wearables::Sit), kSpecial, kSpecial, kSix},
                                           VariantCase{"phone", With(&Wearables::Phone), kSpecial, kSpecial, kSix},
                                           VariantCase{"hat_and_bag", [] {
                                                         Wearables w;
                                                         w.Hat = w.Bag = true;
                                                         return w;
                                                       }(), kSix, kFour, kSix}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The 30 second wait keeps the route from changing the state again during the test. Running 0.2 s
// first lets the route's own Idle change happen before KneeDown, which it would otherwise
// overwrite.
TEST_F(PeopleAnimation, StateChangesFireTheirTriggersAndReachTheirClips) {
  AIHandler* p = Spawn(false, {Step(eANIMATIONSTATE::Idle, 30)});
  ASSERT_NE(p, nullptr);
  AIAnimationHandler& a = *p->animation();
  Animator& animator = *p->Get<Animator>();
  Run(0.2f);  // after the first route step
  a.ChangeState(eANIMATIONSTATE::KneeDown);
  EXPECT_EQ(a.mAnimState, eANIMATIONSTATE::KneeDown);
  // Read before any frame runs, while the trigger has not yet been consumed by a transition.
  EXPECT_TRUE(animator.GetTrigger("KneeDown"));
  Run(0.5f);
  EXPECT_EQ(animator.CurrentState(), "kneel");
  a.ChangeState(eANIMATIONSTATE::Walk);
  Run(0.5f);
  EXPECT_EQ(animator.CurrentState(), "walk_" + std::to_string(animator.GetInteger("AnimVal")));
  a.ChangeState(eANIMATIONSTATE::Dead);
  EXPECT_FALSE(p->agent()->enabled()) << "death stops the agent";
  Run(0.5f);
  EXPECT_EQ(animator.CurrentState(), "dead_" + std::to_string(animator.GetInteger("AnimVal")));
}

TEST_F(PeopleAnimation, AccessoriesFollowTheSpawnPointRecordAndTheSuitcaseStep) {
  AIHandler* p = Spawn(false, {Step(eANIMATIONSTATE::Idle, 0.3f), Step(eANIMATIONSTATE::Idle, 30, nullptr, true)}, true,
                       [](AICreator& c) {
                         c._Wearbles.Hat = true;
                         c._Wearbles.Gun = true;
                       });
  ASSERT_NE(p, nullptr);
  Run(0.05f);
  Entity& body = p->entity();
  Animator& animator = *p->Get<Animator>();
  for (const char* on : {"Hat", "Gun"}) EXPECT_TRUE(body.FindDescendant(on)->active_self()) << on;
  for (const char* off : {"Suitcase", "Headphone", "Bag", "SuicideBomb", "Phone"})
    EXPECT_FALSE(body.FindDescendant(off)->active_self()) << off;
  EXPECT_TRUE(animator.GetBool("Gun"));
  EXPECT_FALSE(animator.GetBool("Suitcase"));
  // 27 frames on top of the 4 already run make about 0.52 s, past the first step's 0.3 s wait.
  Run(0.45f);  // the second step takes up the suitcase
  EXPECT_TRUE(body.FindDescendant("Suitcase")->active_self());
  EXPECT_TRUE(animator.GetBool("Suitcase"));
  EXPECT_TRUE(p->creator()->_Wearbles.Suitcase) << "the spawn point's own record changes";
}

// Both passes set the same pose flags, so only _changeState can explain a difference. With dancing
// and dead both set, the death clip is the one that must win.
TEST_F(PeopleAnimation, DecorativePersonWritesItsFlagsOnlyWhenAsked) {
  for (bool asked : {false, true}) {
    Entity* e = engine().Instantiate(engine().LoadTemplate("people/bystander"), Vec3(-8, 0, 17), QuatIdentity());
    ASSERT_NE(e, nullptr);
    auto* s = e->Get<game::CharacterAnimSelector>();
    s->_changeState = asked;
    s->idle = false;
    s->dancing = true;
    s->dead = true;
    Run(0.5f);
    Animator& animator = *e->Get<Animator>();
    EXPECT_EQ(animator.GetBool("Dancing"), asked);
    EXPECT_EQ(animator.GetBool("Dead"), asked);
    EXPECT_EQ(animator.speed, asked ? 1.5f : 1.0f);
    // In the asked pass this shows that the request is used up once served.
    EXPECT_FALSE(s->_changeState);
    if (asked) {
      EXPECT_TRUE(animator.CurrentState().starts_with("dead_")) << animator.CurrentState();
    }
    engine().Destroy(*e);
  }
}

}  // namespace
}  // namespace vantage::testing

namespace vantage::testing {
namespace {

// Every death variant buckles the knees on the way down and comes to rest lying on the
// ground, the body bent rather than a stiff plank.
TEST_F(PeopleAnimation, EveryDeathBendsOnTheWayDownAndRestsOnTheGround) {
  for (int variant : {0, 1, 2, 3, 4, 5, 10}) {
    SCOPED_TRACE("dead_" + std::to_string(variant));
    game::AIHandler* p = Spawn(false, {Step(eANIMATIONSTATE::Idle, 30)});
    ASSERT_NE(p, nullptr);
    Run(0.3f);
    Animator& animator = *p->Get<Animator>();
    p->OnBulletHit(HitOn(*p, "Spine"), false);
    // This must follow the hit, which draws its own number, and precede the next frame, in which
    // the transition picks the clip.
    animator.SetInteger("AnimVal", variant);  // the variant under test instead of the one drawn
    Entity& hips = *p->entity().FindDescendant("Hips");
    Entity& shin = *p->entity().FindDescendant("LeftShin");
    Entity& other_shin = *p->entity().FindDescendant("RightShin");
    float most_bent = 0;
    // The knees bend only for part of the fall, so the peak is gathered frame by frame over 45
    // frames, or 0.75 s. Either knee may supply it.
    for (int frame = 0; frame < 45; ++frame) {
      Run(1.0f / 60);
      const float bend = std::max(glm::angle(shin.local_rotation()), glm::angle(other_shin.local_rotation()));
      most_bent = std::max(most_bent, bend * kRadToDeg);
    }
    EXPECT_EQ(animator.CurrentState(), "dead_" + std::to_string(variant));
    EXPECT_GT(most_bent, 45.0f) << "the knees never gave way";
    Run(1.0f);
    const Vec3 rest = hips.position();
    EXPECT_LT(rest.y - p->entity().position().y, 0.3f) << "not lying on the ground";
    const float spine = glm::angle(p->entity().FindDescendant("Spine")->local_rotation()) * kRadToDeg;
    EXPECT_GT(spine, 3.0f) << "the body rests as a straight plank";
    // A second further on, the hips may have moved by less than a thousandth of a unit, which
    // tells a finished fall from a slow one.
    Run(1.0f);
    EXPECT_LT(glm::distance(hips.position(), rest), 1e-3f) << "still moving after the fall";
    engine().Destroy(p->entity());
    // Lets the destruction complete, since the next Spawn compares the number of people before and
    // after its own frame.
    Run(0.1f);
  }
}

}  // namespace
}  // namespace vantage::testing
