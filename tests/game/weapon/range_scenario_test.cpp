// A player on the range, through input only: turn the view onto the board by dragging,
// move the zoom slider, wait for the scope, press fire, and find the hole in the board.
#include "tests/game/weapon/weapon_range.h"

namespace vantage::testing {
namespace {

TEST_F(WeaponRange, DragZoomAndFireHitTheBoard) {
  StartRange();
  ASSERT_EQ(game::GameVar::GameControlles, 1);  // the desktop's mouse scheme
  Entity& board = Find("Board");
  const std::int64_t f = engine().time().frame;
  // The board stands 20 degrees to the right; open view turns 180 / 1280 * 3 degrees a pixel.
  const float dx = 20.0f / (180.0f / 1280.0f * 3.0f);
  const Rect slider = zoom_slider().entity().Get<UIRect>()->ScreenRect();
  const nlohmann::json script = nlohmann::json::array({
      {{"frame", f + 5}, {"type", "pointer_down"}, {"x", 640}, {"y", 300}},
      {{"frame", f + 6}, {"type", "pointer_move"}, {"x", 640 + dx * 0.5f}, {"y", 300}},
      {{"frame", f + 7}, {"type", "pointer_move"}, {"x", 640 + dx}, {"y", 300}},
      {{"frame", f + 8}, {"type", "pointer_up"}, {"x", 640 + dx}, {"y", 300}},
      {{"frame", f + 300}, {"type", "pointer_down"}, {"x", slider.center().x}, {"y", slider.y + slider.h * 0.2f}},
      {{"frame", f + 302}, {"type", "pointer_move"}, {"x", slider.center().x}, {"y", slider.y + slider.h * 0.4f}},
      {{"frame", f + 304}, {"type", "pointer_up"}, {"x", slider.center().x}, {"y", slider.y + slider.h * 0.4f}},
  });
  std::vector<ScriptedEvent> events;
  std::string error;
  ASSERT_TRUE(ScriptedInput::Parse(script, events, error)) << error;
  app_->scripted_input().Add(events);
  Frames(310);
  EXPECT_GT(zoom_slider().value, 3.0f);
  EXPECT_NEAR(game::DumpRifle(engine())["viewYaw"].get<float>(), 20, 0.5f);
  ASSERT_TRUE(FramesUntil([&] { return game::DumpRifle(engine())["isCameraZoomed"].get<bool>(); }, 300));
  const int before = game::DumpRifle(engine())["currentammo"];
  app_->scripted_input().Add(ScriptedEvent::ClickOn("FireButton", engine().time().frame + 1));
  Frames(4);
  EXPECT_EQ(game::DumpRifle(engine())["currentammo"].get<int>(), before - 1);
  EXPECT_NE(board.FindChild("BulletShot"), nullptr);
  const nlohmann::json dump = game::DumpRifle(engine());
  EXPECT_EQ(dump["gun"], 1);
  EXPECT_FALSE(dump["isReadyShoot"].get<bool>());
  EXPECT_LT(dump["fieldOfView"].get<float>(), 55.0f);
}

}  // namespace
}  // namespace vantage::testing
