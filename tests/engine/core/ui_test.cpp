// The interface model headless: layout at several screen sizes, pointer clicks through the
// interface system, and the scripted input's clicks on named elements.
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core_test_support.h"
#include "engine/input/scripted_input.h"
#include "engine/ui/ui.h"

namespace vantage::test {
namespace {

using ::testing::HasSubstr;
using ::testing::SizeIs;

// Compares a rectangle field by field, given as x, y, width and height, so a failure names the
// field that is off. The tolerance is absolute and covers the rounding that a scale such as
// sqrt(1.5) brings in.
void ExpectRect(const Rect& r, float x, float y, float w, float h) {
  EXPECT_NEAR(r.x, x, 1e-3f);
  EXPECT_NEAR(r.y, y, 1e-3f);
  EXPECT_NEAR(r.w, w, 1e-3f);
  EXPECT_NEAR(r.h, h, 1e-3f);
}

// Builds a small interface in a live engine and drives it with queued pointer events. Positions
// are in screen pixels with y growing upwards. The component types are registered in the
// constructor, before StartAt makes entities that use them.
class UiTest : public CoreTest {
 protected:
  UiTest() { RegisterUiComponents(registry); }

  // Sets up the canvas and the receiving probe for one screen size. A test may call it once per
  // case: canvas and receiver then point at the latest pair, while the input object is the same
  // one throughout.
  void StartAt(Vec2 screen) {
    EngineConfig config;
    config.screen_size = screen;
    Start(config);
    engine->Install(std::make_unique<UiSystem>());
    engine->set_input_source(&input);
    canvas = &engine->CreateEntity("canvas");
    canvas->Add<UICanvas>();
    receiver = engine->CreateEntity("receiver").Add<Probe>();
  }
  // Adds a rectangle under the parent, or under the canvas when the parent is null. The size is
  // added to the span between the anchors: anchors 0 to 1 on a 1280-unit canvas with a width of
  // -20 give 1260, while equal anchors make the size absolute. The position moves the pivot away
  // from the anchor point.
  UIRect& Element(const char* name, Entity* parent, Vec2 anchor_min, Vec2 anchor_max, Vec2 pivot, Vec2 pos,
                  Vec2 size) {
    Entity& e = engine->CreateEntity(name, parent ? parent : canvas);
    UIRect* r = e.Add<UIRect>();
    r->anchor_min = anchor_min;
    r->anchor_max = anchor_max;
    r->pivot = pivot;
    r->anchored_position = pos;
    r->size = size;
    return *r;
  }
  // A 200x80 button in the middle of the canvas that says "Retry" to the receiver.
  UIButton& Button(const char* name, Entity* parent = nullptr) {
    UIRect& r = Element(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 80});
    r.entity().Add<UIImage>();
    UIButton* b = r.entity().Add<UIButton>();
    // The binding names the component, the method and the argument, so a click shows up as "Retry"
    // in the probe's said field.
    b->on_click.push_back(UIBinding{EntityRef(&receiver->entity()), "Probe", "Say", Json("Retry")});
    return *b;
  }
  // Only queues the event; nothing happens until Frames runs up to the given frame. Frame numbers
  // count on through a test: after Frames(3) the next event belongs at 4 or later.
  void Pointer(ScriptedEvent::Type type, std::int64_t frame, Vec2 at) {
    ScriptedEvent e;
    e.type = type;
    e.frame = frame;
    e.position = at;
    input.Add(e);
  }

  ScriptedInput input;
  Entity* canvas = nullptr;
  Probe* receiver = nullptr;
};

struct ScreenCase {
  Vec2 screen;
  float scale;  // pixels per canvas unit, mixing width and height halfway in log space
};

TEST_F(UiTest, AnchoredRectanglesFollowTheScreen) {
  // Doubling both sides doubles the scale. Widening by 1.5 alone gives sqrt(1.5 * 1), about 1.225,
  // which neither the width nor the height would give by itself.
  const ScreenCase cases[] = {{{1280, 720}, 1}, {{2560, 1440}, 2}, {{1920, 720}, std::sqrt(1.5f)}};
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y);
    StartAt(c.screen);
    const float s = c.scale, W = c.screen.x, H = c.screen.y;
    EXPECT_NEAR(canvas->Get<UICanvas>()->ScaleFor(c.screen), s, 1e-5f);
    // Top-right corner, 10 in and 20 down.
    UIRect& corner = Element("corner", nullptr, {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {200, 100});
    // Stretched over the canvas with a margin of 10 across and 20 up and down.
    UIRect& stretch = Element("stretch", nullptr, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40});
    // In the corner element's bottom-left corner, 5 in.
    UIRect& inner = Element("inner", &corner.entity(), {0, 0}, {0, 0}, {0, 0}, {5, 5}, {50, 30});
    // At 1280x720 the pivot, the element's own top-right corner, lies at (1270, 700); taking off
    // 200x100 puts the origin at (1070, 600). Offsets and sizes both grow with the scale, so at
    // 2560x1440 it is (2140, 1200).
    ExpectRect(corner.ScreenRect(), W - 210 * s, H - 120 * s, 200 * s, 100 * s);
    ExpectRect(stretch.ScreenRect(), 10 * s, 20 * s, W - 20 * s, H - 40 * s);
    // Measured from the parent's origin, not the canvas: 1070 + 5 = 1075 and 600 + 5 = 605 at
    // scale 1.
    ExpectRect(inner.ScreenRect(), W - 205 * s, H - 115 * s, 50 * s, 30 * s);
    // The same rectangle in canvas units: the size stays 200x100 on every screen, and only the
    // canvas extent, W / s by H / s, changes.
    ExpectRect(corner.CanvasRect(), W / s - 210, H / s - 120, 200, 100);
  }
}

struct ClickCase {
  const char* what;
  Vec2 down, up;
  bool clicks;
};

// The press goes in at frame 1 and the release at frame 2, so the two ends can differ. The second
// case moves 190 pixels between them and still clicks, because both points are on the button and
// no scroll view is there to take the movement as a drag.
TEST_F(UiTest, ClickReachesTheBindingOnlyWhenPressedAndReleasedOnTheButton) {
  // The button covers x 540..740, y 320..400 on a 1280x720 screen.
  const ClickCase cases[] = {
      {"on the button", {640, 360}, {640, 360}, true},
      {"near its corner", {545, 395}, {735, 325}, true},
      {"beside it", {530, 360}, {530, 360}, false},
      {"above it", {640, 405}, {640, 405}, false},
      {"pressed on, released off", {640, 360}, {900, 360}, false},
      {"pressed off, released on", {900, 360}, {640, 360}, false},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new receiver, so a "Retry" from an earlier case can't make this one pass.
    StartAt({1280, 720});
    Button("btn_Retry");
    Pointer(ScriptedEvent::Type::PointerDown, 1, c.down);
    Pointer(ScriptedEvent::Type::PointerUp, 2, c.up);
    Frames(3);
    EXPECT_EQ(receiver->said, c.clicks ? "Retry" : "");
  }
}

// The group sits on the parent and the button itself is left alone, so this checks that the
// setting reaches down to children.
TEST_F(UiTest, OpacityGroupThatIsNotInteractableBlocksTheClick) {
  StartAt({1280, 720});
  Entity& panel = engine->CreateEntity("panel", canvas);
  UIOpacityGroup* group = panel.Add<UIOpacityGroup>();
  group->interactable = false;
  Button("btn_Retry", &panel);
  Pointer(ScriptedEvent::Type::PointerDown, 1, {640, 360});
  Pointer(ScriptedEvent::Type::PointerUp, 2, {640, 360});
  Frames(3);
  EXPECT_EQ(receiver->said, "");

  // Only the flag changes, and the same click now gets through, which shows that the group was
  // what held it back. Three frames have run, hence 4 and 5.
  group->interactable = true;
  Pointer(ScriptedEvent::Type::PointerDown, 4, {640, 360});
  Pointer(ScriptedEvent::Type::PointerUp, 5, {640, 360});
  Frames(3);
  EXPECT_EQ(receiver->said, "Retry");
}

// The value is min + t * (max - min), where t is the pointer's height along the track held to
// 0..1. With 2..10 over y 160..560, y 260 gives t = 0.25 and 2 + 0.25 * 8 = 4.
TEST_F(UiTest, SliderValueFollowsThePointerAlongItsTrack) {
  StartAt({1280, 720});
  // A vertical track over y 160..560.
  UIRect& track = Element("zoom", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {40, 400});
  track.entity().Add<UIImage>();
  UISlider* slider = track.entity().Add<UISlider>();
  slider->min_value = 2;
  slider->max_value = 10;
  // The binding's own argument is a null Json, yet scale_arg follows the slider: the new value is
  // what gets passed.
  slider->on_value_changed.push_back(UIBinding{EntityRef(&receiver->entity()), "", "SetScale", Json()});

  Pointer(ScriptedEvent::Type::PointerDown, 1, {640, 260});  // a quarter up
  Frames(1);
  EXPECT_FLOAT_EQ(slider->value, 4);
  EXPECT_FLOAT_EQ(receiver->scale_arg, 4);
  Pointer(ScriptedEvent::Type::PointerMove, 2, {660, 460});  // three quarters, off to the side
  Frames(1);
  EXPECT_FLOAT_EQ(slider->value, 8);
  Pointer(ScriptedEvent::Type::PointerMove, 3, {640, 700});  // past the top
  Frames(1);
  EXPECT_FLOAT_EQ(slider->value, 10);
  EXPECT_FLOAT_EQ(receiver->scale_arg, 10);
  // If the slider were still held, the move to y 160 would pull it down to 2.
  Pointer(ScriptedEvent::Type::PointerUp, 4, {640, 700});
  Pointer(ScriptedEvent::Type::PointerMove, 5, {640, 160});  // no longer held
  Frames(2);
  EXPECT_FLOAT_EQ(slider->value, 10);

  slider->whole_numbers = true;
  Pointer(ScriptedEvent::Type::PointerDown, 6, {640, 160 + 0.33f * 400});  // 4.64 rounds up
  Frames(1);
  EXPECT_FLOAT_EQ(slider->value, 5);
}

TEST_F(UiTest, ScriptedClickOnANamedElementPressesItsCentre) {
  StartAt({1920, 720});
  Button("btn_Retry");
  // Turns a target name into a screen point. A missing or inactive element, or one without a
  // rectangle, gives nullopt, which the input reports as an error. It must use ScreenRect: at this
  // scale the centre is (960, 360) in pixels but about (784, 294) in canvas units, which is off
  // the button.
  input.set_locator([this](const std::string& name) -> std::optional<Vec2> {
    Entity* e = engine->FindEntity(name);
    const UIRect* r = e && e->active_in_hierarchy() ? e->Get<UIRect>() : nullptr;
    if (!r) return std::nullopt;
    return r->ScreenRect().center();
  });
  std::vector<ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(ScriptedInput::Parse(Json::parse(R"([{"frame": 1, "type": "click", "target": "btn_Retry"},
                                                   {"frame": 5, "type": "click", "target": "btn_Gone"}])"),
                                   events, error))
      << error;
  input.Add(events);
  Frames(2);
  EXPECT_EQ(receiver->said, "Retry");
  Frames(5);
  // The target that can't be found is recorded once and dropped; it must not keep the script from
  // finishing.
  EXPECT_TRUE(input.idle());
  ASSERT_THAT(input.errors(), SizeIs(1));
  EXPECT_THAT(input.errors()[0], HasSubstr("btn_Gone"));
}

// A horizontal list of 2000 units in a 600-unit viewport, as the level page has.
class ScrollViewTest : public UiTest {
 protected:
  // The viewport covers x 340..940 at scale 1. Content is pinned by its left edge, so position 0
  // shows the start of the list and 600 - 2000 = -1400 shows its end.
  void SetUp() override {
    StartAt({1280, 720});
    UIRect& view = Element("view", nullptr, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 100});
    view.entity().Add<UIImage>();
    scroll = view.entity().Add<UIScrollView>();
    content = &Element("content", &view.entity(), {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {0, 0}, {2000, 100});
    scroll->content = Ref<UIRect>(content);
    for (float x : {100.0f, 500.0f}) {
      UIButton& b = Button(x < 200 ? "first" : "second", &content->entity());
      UIRect* r = b.Get<UIRect>();
      // Button() anchors to the parent's middle; the list needs offsets from its left edge. The
      // pivot stays central, so x is the button's centre: "first" starts at screen x 440 and
      // "second" at 840.
      r->anchor_min = r->anchor_max = {0, 0.5f};
      r->anchored_position = {x, 0};
      r->size = {150, 80};
    }
    // Uses up frame 1, so the tests queue their events from frame 2.
    Frames(1);
  }
  // Read it again after any scrolling, since the point moves with the content. The name must
  // belong to an existing element.
  Vec2 CentreOf(const char* name) { return engine->FindEntity(name)->Get<UIRect>()->ScreenRect().center(); }

  UIScrollView* scroll = nullptr;
  UIRect* content = nullptr;
};

TEST_F(ScrollViewTest, ADragThatStartsOnAButtonScrollsInsteadOfClicking) {
  const Vec2 start = CentreOf("first");
  Pointer(ScriptedEvent::Type::PointerDown, 2, start);
  // Five moves of 40 pixels at frames 3 to 7, ending 200 to the left; the release at 8 adds no
  // movement of its own.
  for (int i = 1; i <= 5; ++i) Pointer(ScriptedEvent::Type::PointerMove, 2 + i, start - Vec2(40.0f * i, 0));
  Pointer(ScriptedEvent::Type::PointerUp, 8, start - Vec2(200, 0));
  Frames(6);  // through the last move: the content followed the finger exactly
  EXPECT_NEAR(content->anchored_position.x, -200.0f, 1e-3f);
  Frames(1);
  EXPECT_EQ(receiver->said, "") << "a drag is not a click";
  EXPECT_FALSE(engine->FindEntity("first")->Get<UIButton>()->pressed());

  // A tap on a button that is in view still clicks.
  const Vec2 second = CentreOf("second");
  // Without this, leftover inertia could carry the button away from the point just taken.
  scroll->velocity = Vec2(0);
  Pointer(ScriptedEvent::Type::PointerDown, 9, second);
  Pointer(ScriptedEvent::Type::PointerUp, 10, second);
  Frames(3);
  EXPECT_EQ(receiver->said, "Retry");
}

TEST_F(ScrollViewTest, InertiaCarriesTheContentOnUntilItRestsWithinBounds) {
  const Vec2 start = CentreOf("second");
  Pointer(ScriptedEvent::Type::PointerDown, 2, start);
  for (int i = 1; i <= 5; ++i) Pointer(ScriptedEvent::Type::PointerMove, 2 + i, start - Vec2(40.0f * i, 0));
  Pointer(ScriptedEvent::Type::PointerUp, 8, start - Vec2(200, 0));
  Frames(8);
  // Taken at frame 9, one frame after the release, so any later movement is inertia alone.
  const float released_at = content->anchored_position.x;
  Frames(10);
  EXPECT_LT(content->anchored_position.x, released_at - 50.0f) << "the flick keeps moving";
  Frames(300);
  // An exact comparison: the velocity has to end at zero, not just fade towards it.
  EXPECT_EQ(scroll->velocity, Vec2(0));
  // It stops at the far end at the latest: the content's right edge meets the viewport's.
  const Rect view = scroll->Get<UIRect>()->CanvasRect();
  const Rect r = content->CanvasRect();
  EXPECT_GE(r.x + r.w, view.x + view.w - 1e-3f);
  EXPECT_LE(r.x, view.x);
}

TEST_F(ScrollViewTest, ContentOutsideTheViewportIsClippedForDrawingAndTaps) {
  content->anchored_position.x = -300;  // "first" (at 100) is now left of the viewport
  Frames(1);
  // The centre now lies at 340 - 300 + 100 = 140, left of the viewport's edge at 340, while
  // "second" is at 540 and still takes the hit.
  EXPECT_EQ(UiHitTest(*engine, CentreOf("first")), nullptr);
  EXPECT_EQ(UiHitTest(*engine, CentreOf("second")), engine->FindEntity("second"));
  const Rect view = scroll->Get<UIRect>()->ScreenRect();
  int clipped = 0;
  for (const UiDrawItem& item : BuildUiDrawList(*engine)) {
    if (!item.clipped) continue;
    ++clipped;
    EXPECT_NEAR(item.clip.x, view.x, 1e-3f);
    EXPECT_NEAR(item.clip.w, view.w, 1e-3f);
  }
  // "first" counts too, although no part of it shows: items outside the viewport stay in the draw
  // list and rely on the clip.
  EXPECT_EQ(clipped, 2) << "both buttons inside the viewport draw through its clip";
  // The scroll view keeps the content within its ends: no gap at the start.
  content->anchored_position.x = 150;
  scroll->Clamp();
  EXPECT_NEAR(content->anchored_position.x, 0.0f, 1e-3f);
}

}  // namespace
}  // namespace vantage::test
