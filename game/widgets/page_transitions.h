#pragma once
// The arrival and departure of menu pages and popups. An entry pops the page's elements in
// one after another and only then sets the game state the page stands for, so the page's
// buttons (dispatched by that state) stay dead while it moves. An exit waits half a second
// and switches its own entity off.
//
// The caller activates the page first and starts these sequences on the page's own
// component:   anim->StartSequence(anim->StartEntry(eGameState::Menu, 0.3f));
// A state of None leaves the game state as it is; a delay of 0 goes on in the same frame.
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/state/static_variables.h"

namespace vantage::game {

// A full page: the title slides down into place while the elements pop in, the play
// button last.
class MenuAnimationHandler : public Component {
 public:
  static void Bind(ClassBuilder<MenuAnimationHandler>& c);
  EntityRef obj_Title;
  std::vector<EntityRef> ScaleObjs;
  EntityRef obj_PlayButton;

  Sequence StartEntry(eGameState mState, float delay);
  Sequence ExitAnimation();
};

// A popup: an optional dimmed backdrop fades in, then the elements pop in.
class PopUpAnimationHandler : public Component {
 public:
  static void Bind(ClassBuilder<PopUpAnimationHandler>& c);
  Ref<UIOpacityGroup> obj_CenterFade;  // may be absent
  std::vector<EntityRef> ScaleObjs;

  Sequence EntryAnimation(eGameState mState, float delay);
  Sequence ExitAnimation();
  void FadeCenterObject(float Val);
};

}  // namespace vantage::game
