/*
 * Runs the transitions as coroutines that start tweens and then wait fixed times, never on a
 * tween's completion, so the timing constants decide what overlaps. Each entry puts its elements
 * in their starting pose before its first wait, then starts their tweens in turn. The title's
 * height and the backdrop's alpha go through value tweens whose callbacks look their entity up by
 * handle at each step, because it may be gone by then.
 */
#include "game/widgets/page_transitions.h"

#include "engine/tween/tween.h"

namespace vantage::game {

namespace {
// The title's way in, in interface layout units (the anchored height of its rectangle).
constexpr float kTitleStartY = 500;
constexpr float kTitleEndY = 120;
constexpr float kTitleSlideSeconds = 1.0f;
constexpr float kPopSeconds = 0.25f;
constexpr float kPlayPopSeconds = 0.5f;
// Shorter than a pop, so neighbours overlap: three elements start at about 0, 0.15 and 0.3 s, and
// the last settles near 0.55 s.
constexpr float kPopGapSeconds = 0.15f;
constexpr float kBackdropFadeSeconds = 0.5f;
// The fade is linear, so the backdrop is at about 0.4 / 0.5 = 0.8 alpha when the first element
// starts.
constexpr float kBackdropHeadStartSeconds = 0.4f;
// Must not drop below the backdrop fade, or the popup would switch off with its backdrop still
// partly visible.
constexpr float kExitSeconds = 0.5f;

void PopIn(Engine& engine, Entity& e, float seconds, Ease ease) {
  TweenParams p;
  p.duration = seconds;
  p.ease = ease;
  engine.Service<TweenSystem>().ScaleTo(e, Vec3(1), p);
}

void SetTitleY(Entity& title, float y) {
  if (auto* rect = title.Get<UIRect>()) {
    rect->anchored_position.y = y;
    return;
  }
  Vec3 p = title.local_position();
  p.y = y;
  title.set_local_position(p);
}

// Reads the same source SetTitleY writes, so a slide starts and ends in the same units.
float TitleY(const Entity& title) {
  if (const auto* rect = title.Get<UIRect>()) return rect->anchored_position.y;
  return title.local_position().y;
}

void SlideTitle(Engine& engine, Entity& title) {
  TweenParams p;
  p.duration = kTitleSlideSeconds;
  p.ease = Ease::OutExpo;
  const EntityHandle h = title.handle();
  p.on_update_fn = [h, &engine](float y) {
    if (Entity* t = engine.Resolve(h)) SetTitleY(*t, y);
  };
  // StartEntry has already placed the title at 500, so this covers 380 units down to 120.
  engine.Service<TweenSystem>().TweenValue(title, TitleY(title), kTitleEndY, p);
}

void ShrinkAll(const std::vector<EntityRef>& list) {
  for (const EntityRef& r : list)
    if (Entity* e = r.get()) e->set_local_scale(Vec3(0));
}
}  // namespace

// ------------------------------------------------------------------ page

void MenuAnimationHandler::Bind(ClassBuilder<MenuAnimationHandler>& c) {
  c.Field("obj_Title", &MenuAnimationHandler::obj_Title)
      .Field("ScaleObjs", &MenuAnimationHandler::ScaleObjs)
      .Field("obj_PlayButton", &MenuAnimationHandler::obj_PlayButton);
}

Sequence MenuAnimationHandler::StartEntry(eGameState mState, float delay) {
  ShrinkAll(ScaleObjs);
  if (Entity* title = obj_Title.get()) SetTitleY(*title, kTitleStartY);
  if (delay > 0) co_await WaitSeconds(delay);
  // Looked up again rather than kept from above, since the title may have been destroyed during
  // the wait.
  if (Entity* title = obj_Title.get()) SlideTitle(engine(), *title);
  for (const EntityRef& r : ScaleObjs) {
    if (Entity* e = r.get()) PopIn(engine(), *e, kPopSeconds, Ease::Spring);
    // Waited even when the reference is empty, so a missing element leaves a pause instead of
    // shifting the later ones forward.
    co_await WaitSeconds(kPopGapSeconds);
  }
  // Not shrunk above: a play button left at full size by an earlier entry does not pop again.
  if (Entity* play = obj_PlayButton.get()) PopIn(engine(), *play, kPlayPopSeconds, Ease::OutBack);
  co_await WaitSeconds(kPopGapSeconds);
  // With a delay of 0.3 and four elements this is reached after about 0.3 + 4 x 0.15 + 0.15 = 1.05
  // s.
  if (mState != eGameState::None) StaticVariables::mGameState = mState;
}

Sequence MenuAnimationHandler::ExitAnimation() {
  co_await WaitSeconds(kExitSeconds);
  entity().SetActive(false);
}

// ------------------------------------------------------------------ popup

void PopUpAnimationHandler::Bind(ClassBuilder<PopUpAnimationHandler>& c) {
  c.Field("obj_CenterFade", &PopUpAnimationHandler::obj_CenterFade).Field("ScaleObjs", &PopUpAnimationHandler::ScaleObjs);
  c.Method("FadeCenterObject", &PopUpAnimationHandler::FadeCenterObject);
}

void PopUpAnimationHandler::FadeCenterObject(float Val) {
  if (UIOpacityGroup* g = obj_CenterFade.get()) g->alpha = Val;
}

namespace {
void FadeBackdrop(PopUpAnimationHandler& self, UIOpacityGroup& backdrop, float from, float to) {
  TweenParams p;
  p.duration = kBackdropFadeSeconds;
  p.ease = Ease::Linear;
  // Called directly rather than by message: the fade's last step lands as the popup
  // switches itself off, and a message to a switched-off entity is a content error.
  const EntityHandle popup = self.entity().handle();
  Engine* e = &self.engine();
  p.on_update_fn = [popup, e](float v) {
    if (Entity* owner = e->Resolve(popup))
      if (auto* anim = owner->Get<PopUpAnimationHandler>()) anim->FadeCenterObject(v);
  };
  self.engine().Service<TweenSystem>().TweenValue(backdrop.entity(), from, to, p);
}
}  // namespace

Sequence PopUpAnimationHandler::EntryAnimation(eGameState mState, float delay) {
  ShrinkAll(ScaleObjs);
  if (delay > 0) co_await WaitSeconds(delay);
  if (UIOpacityGroup* backdrop = obj_CenterFade.get()) {
    FadeBackdrop(*this, *backdrop, 0, 1);
    // Inside the branch, so a popup without a backdrop starts its elements at once.
    co_await WaitSeconds(kBackdropHeadStartSeconds);
  }
  for (const EntityRef& r : ScaleObjs) {
    if (Entity* e = r.get()) PopIn(engine(), *e, kPopSeconds, Ease::Spring);
    co_await WaitSeconds(kPopGapSeconds);
  }
  if (mState != eGameState::None) StaticVariables::mGameState = mState;
}

Sequence PopUpAnimationHandler::ExitAnimation() {
  // Runs alongside the wait below; without a backdrop the popup still stays up just as long.
  if (UIOpacityGroup* backdrop = obj_CenterFade.get()) FadeBackdrop(*this, *backdrop, 1, 0);
  co_await WaitSeconds(kExitSeconds);
  entity().SetActive(false);
}

}  // namespace vantage::game
