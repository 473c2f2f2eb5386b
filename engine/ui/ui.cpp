/*
 * Lays out, draws, hit-tests and drives a tree of interface elements. Frames are computed afresh
 * by walking down from a canvas, so a moved element counts at once. Canvases are visited in sort
 * order and parents before children; the draw list keeps that order and the hit test keeps the
 * last match, so what is drawn on top is also what is touched. Once per frame UiSystem turns raw
 * mouse and touch input into pointer events for the nearest handler at or above the hit element,
 * and buttons, sliders, triggers and scroll views react to them.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_state.h"

namespace vantage {

// ------------------------------------------------------------------ registration

// JSON arguments of bindings: a plain value.
template <>
struct FieldCodec<Json> {
  static void Read(const Json& j, Json& out, LoadContext& ctx) {
    // Arrays and objects are reported because UIBinding::Invoke converts only booleans, numbers
    // and text. Null is accepted and means that the event's own value is passed on.
    if (!(j.is_null() || j.is_boolean() || j.is_number() || j.is_string()))
      ctx.Error("a binding argument is null, true/false, a number or a text");
    out = j;
  }
};


void UICanvas::Bind(ClassBuilder<UICanvas>& c) {
  c.Field("sort_order", &UICanvas::sort_order).Field("reference_size", &UICanvas::reference_size).Field("match", &UICanvas::match);
}
void UIRect::Bind(ClassBuilder<UIRect>& c) {
  c.Field("anchor_min", &UIRect::anchor_min)
      .Field("anchor_max", &UIRect::anchor_max)
      .Field("pivot", &UIRect::pivot)
      .Field("anchored_position", &UIRect::anchored_position)
      .Field("size", &UIRect::size);
}
void UIOpacityGroup::Bind(ClassBuilder<UIOpacityGroup>& c) {
  c.Field("alpha", &UIOpacityGroup::alpha)
      .Field("interactable", &UIOpacityGroup::interactable)
      .Field("blocks_pointer", &UIOpacityGroup::blocks_pointer);
}
void UIImage::Bind(ClassBuilder<UIImage>& c) {
  c.Field("sprite", &UIImage::sprite)
      .Field("color", &UIImage::color)
      .Field("fill_method", &UIImage::fill_method)
      .Field("fill_amount", &UIImage::fill_amount)
      .Field("fill_reverse", &UIImage::fill_reverse)
      .Field("tap_target", &UIImage::tap_target)
      .Field("preserve_aspect", &UIImage::preserve_aspect);
}
void UIText::Bind(ClassBuilder<UIText>& c) {
  c.Field("text", &UIText::text)
      .Field("color", &UIText::color)
      .Field("font_size", &UIText::font_size)
      .Field("align", &UIText::align)
      .Field("bold", &UIText::bold)
      .Field("tap_target", &UIText::tap_target);
}
void UIBinding::BindFields(FieldList<UIBinding>& f) {
  f.Field("target", &UIBinding::target)
      .Field("component", &UIBinding::component)
      .Field("method", &UIBinding::method)
      .Field("arg", &UIBinding::arg);
}
void UIButton::Bind(ClassBuilder<UIButton>& c) {
  c.Field("interactable", &UIButton::interactable)
      .Field("on_click", &UIButton::on_click)
      .Field("pressed_tint", &UIButton::pressed_tint);
}
void UISlider::Bind(ClassBuilder<UISlider>& c) {
  c.Field("min_value", &UISlider::min_value)
      .Field("max_value", &UISlider::max_value)
      .Field("value", &UISlider::value)
      .Field("whole_numbers", &UISlider::whole_numbers)
      .Field("vertical", &UISlider::vertical)
      .Field("interactable", &UISlider::interactable)
      .Field("handle", &UISlider::handle)
      .Field("fill", &UISlider::fill)
      .Field("on_value_changed", &UISlider::on_value_changed);
  c.Method("SetValue", &UISlider::SetValue);
}
void UIEventTrigger::Bind(ClassBuilder<UIEventTrigger>& c) {
  c.Field("on_down", &UIEventTrigger::on_down)
      .Field("on_up", &UIEventTrigger::on_up)
      .Field("on_click", &UIEventTrigger::on_click)
      .Field("on_enter", &UIEventTrigger::on_enter)
      .Field("on_exit", &UIEventTrigger::on_exit)
      .Field("on_drag", &UIEventTrigger::on_drag);
}

void UIScrollView::Bind(ClassBuilder<UIScrollView>& c) {
  c.Field("horizontal", &UIScrollView::horizontal)
      .Field("vertical", &UIScrollView::vertical)
      .Field("content", &UIScrollView::content)
      .Field("inertia", &UIScrollView::inertia)
      .Field("deceleration_rate", &UIScrollView::deceleration_rate)
      .Field("clamped", &UIScrollView::clamped);
}

void RegisterUiComponents(Registry& r) {
  r.Add<UIScrollView>("UIScrollView");
  r.Add<UICanvas>("UICanvas");
  r.Add<UIRect>("UIRect");
  r.Add<UIOpacityGroup>("UIOpacityGroup");
  r.Add<UIImage>("UIImage");
  r.Add<UIText>("UIText");
  r.Add<UIButton>("UIButton");
  r.Add<UISlider>("UISlider");
  r.Add<UIEventTrigger>("UIEventTrigger");
}

// ------------------------------------------------------------------ layout

namespace {
// One engine runs at a time; its live canvases in the order they went live.
std::vector<UICanvas*> g_live_canvases;
}  // namespace

// A canvas that is disabled and enabled again goes to the back of the list, and so draws above
// others with the same sort order.
void UICanvas::OnEnabled() { g_live_canvases.push_back(this); }
void UICanvas::OnDisabled() { std::erase(g_live_canvases, this); }
const std::vector<UICanvas*>& UICanvas::live() { return g_live_canvases; }

float UICanvas::ScaleFor(Vec2 screen) const {
  // Without a usable reference size one canvas unit is one pixel, and the interface scale is not
  // applied either.
  if (reference_size.x <= 0 || reference_size.y <= 0) return 1;
  // The two ratios are blended as logarithms so that doubling and halving weigh the same: twice
  // the reference width and half its height give 1 and -1, which at match 0.5 cancel to a scale of
  // 1. Match 0 follows the width alone, 1 the height alone.
  const float lw = std::log2(screen.x / reference_size.x);
  const float lh = std::log2(screen.y / reference_size.y);
  const float fit = std::pow(2.0f, lw + (lh - lw) * Clamp01(match));
  // An interface scale that is zero, negative, infinite or not a number counts as 1, since
  // CanvasFrame divides by the result.
  return fit * (std::isfinite(interface_scale) && interface_scale > 0 ? interface_scale : 1.0f);
}

namespace {

// Maps canvas units to screen pixels: screen = offset + scale * p.
struct Frame {
  Rect rect;          // canvas units, unscaled
  Vec2 offset{0, 0};
  Vec2 scale{1, 1};
  Vec2 Map(Vec2 p) const { return offset + scale * p; }
  Rect MapRect(const Rect& r) const {
    const Vec2 a = Map({r.x, r.y});
    return {a.x, a.y, r.w * scale.x, r.h * scale.y};
  }
};

Frame CanvasFrame(const UICanvas& canvas, Vec2 screen) {
  const float s = canvas.ScaleFor(screen);
  Frame f;
  // Dividing by the scale makes the canvas cover exactly the screen once mapped: 2000 pixels at
  // scale 2 are 1000 units.
  f.rect = {0, 0, screen.x / s, screen.y / s};
  f.scale = {s, s};
  return f;
}

// The frame of `e`'s own rectangle, given its parent's frame.
Frame ChildFrame(const Entity& e, const Frame& parent) {
  const UIRect* r = e.Get<UIRect>();
  Frame f = parent;
  if (!r) return f;  // an element without placement fills its parent
  const Rect& p = parent.rect;
  // Anchors are fractions of the parent's rectangle. Where the two coincide they mark a point, and
  // size is then the element's whole size.
  const Vec2 amin{p.x + p.w * r->anchor_min.x, p.y + p.h * r->anchor_min.y};
  const Vec2 amax{p.x + p.w * r->anchor_max.x, p.y + p.h * r->anchor_max.y};
  // With anchors apart, size is added to the stretch between them. In a parent 800 wide, anchors 0
  // and 1 with size -40 give 760; with pivot 0.5 and position 0 the left edge lands at 400 - 380 =
  // 20.
  const float w = (amax.x - amin.x) + r->size.x;
  const float h = (amax.y - amin.y) + r->size.y;
  const Vec2 ref = amin + (amax - amin) * r->pivot;
  const Vec2 pivot_pos = ref + r->anchored_position;
  f.rect = {pivot_pos.x - w * r->pivot.x, pivot_pos.y - h * r->pivot.y, w, h};
  // The entity's scale acts about its pivot, on itself and its children.
  const Vec2 k{e.local_scale().x, e.local_scale().y};
  // The offset is chosen so that the pivot maps to the same pixel as before scaling. With parent
  // offset 0 and scale 1, a pivot at 100 and scale 2 give offset -100: the point 100 stays at 100,
  // while 150 moves to 200.
  f.offset = parent.offset + parent.scale * (pivot_pos * (Vec2(1, 1) - k));
  f.scale = parent.scale * k;
  return f;
}

// The search starts at the entity itself, so an entity carrying a canvas gets its own. Null means
// that it belongs to no canvas.
UICanvas* CanvasOf(const Entity& e) {
  for (const Entity* p = &e; p; p = p->parent())
    if (auto* c = p->Get<UICanvas>()) return c;
  return nullptr;
}

// Frame of `e` by walking down from its canvas.
bool FrameOf(const Entity& e, Vec2 screen, Frame& out) {
  std::vector<const Entity*> chain;
  const UICanvas* canvas = nullptr;
  for (const Entity* p = &e; p; p = p->parent()) {
    if ((canvas = p->Get<UICanvas>())) break;
    chain.push_back(p);
  }
  if (!canvas) return false;
  Frame f = CanvasFrame(*canvas, screen);
  // The chain was gathered upwards from the element, so it is replayed in reverse: each frame
  // needs its parent's frame first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) f = ChildFrame(**it, f);
  out = f;
  return true;
}

// The top-level canvases by sort order, ties in the order they came alive. Into `canvases`,
// which callers keep between frames: hit tests run every frame and should not allocate.
void SortedCanvases(std::vector<Entity*>& canvases) {
  canvases.clear();
  for (UICanvas* c : UICanvas::live()) {
    Entity& e = c->entity();
    // Nested canvases draw with their parent tree.
    if (!(e.parent() && CanvasOf(*e.parent()))) canvases.push_back(&e);
  }
  // An insertion sort: stable, in place, and there are only a handful.
  for (std::size_t i = 1; i < canvases.size(); ++i) {
    Entity* e = canvases[i];
    const int order = e->Get<UICanvas>()->sort_order;
    std::size_t j = i;
    // Only strictly greater orders move up, which keeps ties in live order. Orders 0, 5, 0 become
    // 0, 0, 5 with the first 0 still in front.
    for (; j > 0 && canvases[j - 1]->Get<UICanvas>()->sort_order > order; --j) canvases[j] = canvases[j - 1];
    canvases[j] = e;
  }
}

std::vector<Entity*> SortedCanvases(Engine&) {
  std::vector<Entity*> canvases;
  SortedCanvases(canvases);
  return canvases;
}

// What a subtree inherits from its ancestors. WalkTree passes it by value, so a change made for
// one branch does not leak into its siblings.
struct WalkState {
  float alpha = 1;
  bool blocks = true;
  bool interactable = true;
  bool clipped = false;  // inside a scroll view: only `clip` (screen pixels) shows
  Rect clip;
};

Rect Intersect(const Rect& a, const Rect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that do not overlap give a width or height of 0 instead of a negative one.
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Visits an entity and then its children in order, calling `fn` with the entity's frame and
// inherited state. An inactive entity ends the walk for its whole subtree.
template <class Fn>
void WalkTree(Entity& e, const Frame& parent_frame, WalkState state, Fn&& fn) {
  if (!e.active_in_hierarchy()) return;
  // A canvas without a parent uses the frame made by the caller as it stands. Everything else,
  // nested canvases included, is placed by its own UIRect.
  const Frame f = e.Get<UICanvas>() && !e.parent() ? parent_frame : ChildFrame(e, parent_frame);
  if (auto* g = e.Get<UIOpacityGroup>(); g && g->active_and_enabled()) {
    // Alpha multiplies on the way down, so 0.5 inside 0.5 shows at 0.25. The two flags can only be
    // switched off: a group cannot re-enable what one above it has disabled.
    state.alpha *= Clamp01(g->alpha);
    state.blocks = state.blocks && g->blocks_pointer;
    state.interactable = state.interactable && g->interactable;
  }
  fn(e, f, state);
  // The clip is set after `fn` has run, so it limits the children but not the scroll view's own
  // graphics. A nested view can only narrow the area it inherits.
  if (auto* sv = e.Get<UIScrollView>(); sv && sv->active_and_enabled()) {
    const Rect view = f.MapRect(f.rect);
    state.clip = state.clipped ? Intersect(state.clip, view) : view;
    state.clipped = true;
  }
  for (std::size_t i = 0; i < e.children().size(); ++i) WalkTree(*e.children()[i], f, state, fn);
}

}  // namespace

Rect UIRect::CanvasRect() const {
  Frame f;
  // An element with no canvas above it has no frame and yields an empty rectangle. The result is
  // in canvas units, before the scales of the element and its ancestors; ScreenRect applies those.
  if (!FrameOf(entity(), entity().engine().screen_size(), f)) return {};
  return f.rect;
}

Rect UIRect::ScreenRect() const {
  Frame f;
  if (!FrameOf(entity(), entity().engine().screen_size(), f)) return {};
  return f.MapRect(f.rect);
}

UICanvas* UIRect::canvas() const { return CanvasOf(entity()); }

// ------------------------------------------------------------------ drawing and hits

std::vector<UiDrawItem> BuildUiDrawList(Engine& engine) {
  std::vector<UiDrawItem> items;
  const Vec2 screen = engine.screen_size();
  for (Entity* root : SortedCanvases(engine)) {
    const Frame cf = CanvasFrame(*root->Get<UICanvas>(), screen);
    WalkTree(*root, cf, WalkState{}, [&](Entity& e, const Frame& f, const WalkState& st) {
      // Only drawing looks at alpha. UiHitTest does not, so a fully faded element still takes taps
      // unless its group turns blocks_pointer off.
      if (st.alpha <= 0) return;
      const Rect screen_rect = f.MapRect(f.rect);
      const float rot = WrapAngle180(e.local_euler().z);
      if (auto* img = e.Get<UIImage>(); img && img->active_and_enabled()) {
        UiDrawItem it;
        it.kind = UiDrawItem::Kind::Image;
        it.rect = screen_rect;
        it.scale = f.scale;
        it.rotation_degrees = -rot;
        it.color = img->color;
        it.color.a *= st.alpha;
        it.sprite = img->sprite;
        it.fill_method = img->fill_method;
        it.fill_amount = Clamp01(img->fill_amount);
        it.fill_reverse = img->fill_reverse;
        it.preserve_aspect = img->preserve_aspect;
        // The tint applies only to an image on the same entity as the button, not to images on its
        // children.
        if (auto* b = e.Get<UIButton>(); b && b->pressed()) {
          it.pressed = true;
          it.pressed_tint = b->pressed_tint;
        }
        it.clipped = st.clipped;
        it.clip = st.clip;
        items.push_back(std::move(it));
      }
      // Added after the image, so an entity that has both shows its text on top.
      if (auto* txt = e.Get<UIText>(); txt && txt->active_and_enabled() && !txt->text.empty()) {
        UiDrawItem it;
        it.kind = UiDrawItem::Kind::Text;
        it.rect = screen_rect;
        it.scale = f.scale;
        it.rotation_degrees = -rot;
        it.color = txt->color;
        it.color.a *= st.alpha;
        it.text = txt->text;
        // Text follows the vertical scale alone; uneven scaling reaches the draw item through its
        // scale field.
        it.font_px = txt->font_size * f.scale.y;
        it.align = txt->align;
        it.bold = txt->bold;
        it.clipped = st.clipped;
        it.clip = st.clip;
        items.push_back(std::move(it));
      }
    });
  }
  return items;
}

Entity* UiHitTest(Engine& engine, Vec2 screen_pos) {
  Entity* hit = nullptr;
  const Vec2 screen = engine.screen_size();
  static std::vector<Entity*> canvases;  // the game's thread only, and never re-entered
  SortedCanvases(canvases);
  for (Entity* root : canvases) {
    const Frame cf = CanvasFrame(*root->Get<UICanvas>(), screen);
    WalkTree(*root, cf, WalkState{}, [&](Entity& e, const Frame& f, const WalkState& st) {
      // Skips this element but not the walk. The flag is inherited, so everything below skips
      // itself in the same way.
      if (!st.blocks) return;
      if (st.clipped && !st.clip.Contains(screen_pos)) return;  // scrolled out of view
      bool target = false;
      // Only an image or text marked as a tap target can be hit. A handler with no such graphic of
      // its own still gets events when one of its descendants is hit, through HandlerEntity.
      if (auto* img = e.Get<UIImage>(); img && img->active_and_enabled() && img->tap_target) target = true;
      if (auto* txt = e.Get<UIText>(); txt && txt->active_and_enabled() && txt->tap_target) target = true;
      if (target && f.MapRect(f.rect).Contains(screen_pos)) hit = &e;  // later ones are on top
    });
  }
  return hit;
}

namespace {
Entity* FindActiveBelow(const Entity& from, std::string_view name) {
  for (Entity* c : from.children()) {
    if (!c->active_in_hierarchy()) continue;
    if (c->name() == name) return c;
    if (Entity* d = FindActiveBelow(*c, name)) return d;
  }
  return nullptr;
}

// Follows `rest` ("a/b/c") down from `e`; the last name must be an interface element.
Entity* FollowPath(Entity& e, std::string_view rest) {
  // The path is used up, so this is the candidate. Returning null when it has no UIRect sends the
  // callers on to their next candidate.
  if (rest.empty()) return e.Get<UIRect>() ? &e : nullptr;
  const std::size_t slash = rest.find('/');
  const std::string_view name = rest.substr(0, slash);
  const std::string_view tail = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  // Several elements may share a name (every page has its "btn_Back"): try each in turn.
  for (Entity* c : e.children()) {
    if (!c->active_in_hierarchy()) continue;
    // A match uses up one name. If the remainder fails below it, or the name differs, the same
    // path is tried deeper down, so levels may be left out: "Shop/Buy" also finds Buy inside
    // Shop/Panel.
    if (c->name() == name)
      if (Entity* found = FollowPath(*c, tail)) return found;
    if (Entity* found = FollowPath(*c, rest)) return found;
  }
  return nullptr;
}
}  // namespace

Entity* FindUiElement(const Engine& engine, std::string_view name_or_path) {
  if (name_or_path.empty()) return nullptr;
  const std::size_t slash = name_or_path.find('/');
  const std::string_view first = name_or_path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : name_or_path.substr(slash + 1);
  Entity* found = nullptr;
  engine.ForEachEntity(
      [&](Entity& e) {
        // The visit goes on after a match, so the check on `found` is what keeps the first result.
        if (!found && e.name() == first) found = FollowPath(e, rest);
      },
      false);
  return found;
}

namespace {
// A button must be interactable through all its opacity groups, while a slider is asked only for
// its own flag. A trigger counts when something is bound to its click or press; bindings for
// release, hover or drag alone do not qualify.
bool TakesClicks(const Entity& e) {
  if (auto* b = e.Get<UIButton>(); b && b->active_and_enabled() && b->Interactable()) return true;
  if (auto* t = e.Get<UIEventTrigger>(); t && t->active_and_enabled() && (!t->on_click.empty() || !t->on_down.empty()))
    return true;
  if (auto* s = e.Get<UISlider>(); s && s->active_and_enabled() && s->interactable) return true;
  return false;
}

const UIText* FirstLabel(const Entity& e) {
  if (auto* t = e.Get<UIText>(); t && t->active_and_enabled() && !t->text.empty()) return t;
  for (const Entity* c : e.children())
    if (c->active_in_hierarchy())
      if (const UIText* t = FirstLabel(*c)) return t;
  return nullptr;
}
}  // namespace

std::vector<UiElementInfo> ListUiElements(Engine& engine) {
  std::vector<UiElementInfo> out;
  for (Entity* root : SortedCanvases(engine)) {
    const std::string prefix = root->path() + "/";
    // The blank frame is enough because this list uses no positions, only the walk's order and its
    // skipping of inactive branches.
    WalkTree(*root, Frame{}, WalkState{}, [&](Entity& e, const Frame&, const WalkState&) {
      if (&e == root || !e.Get<UIRect>()) return;
      const auto* own = e.Get<UIText>();
      const bool shows_text = own && own->active_and_enabled() && !own->text.empty();
      const bool clickable = TakesClicks(e);
      if (!shows_text && !clickable) return;
      UiElementInfo info;
      const std::string full = e.path();
      // rfind with position 0 tests for a prefix. Under a root whose path is "Main",
      // "Main/Shop/Buy" is listed as "Shop/Buy".
      info.path = full.rfind(prefix, 0) == 0 ? full.substr(prefix.size()) : full;
      info.name = e.name();
      info.clickable = clickable;
      // An element without text of its own borrows the first label below it, so a button is listed
      // with its caption. A caption with its own UIRect is listed separately as well.
      if (const UIText* label = shows_text ? own : FirstLabel(e)) {
        info.has_text = true;
        info.text = label->text;
      }
      out.push_back(std::move(info));
    });
  }
  return out;
}

namespace {
std::vector<PointerHandler*> HandlersOf(Entity& e) {
  std::vector<PointerHandler*> out;
  for (const auto& c : e.components())
    if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->active_and_enabled()) out.push_back(h);
  return out;
}

// Climbs to the nearest entity with an enabled handler. That entity alone receives the event;
// handlers further up do not hear of it.
Entity* HandlerEntity(Entity* hit) {
  for (Entity* e = hit; e; e = e->parent())
    if (!HandlersOf(*e).empty()) return e;
  return nullptr;
}

// Looks on past handlers that do not want drags. For a button inside a scroll view this finds the
// scroll view, while HandlerEntity finds the button.
Entity* DragHandlerEntity(Entity* hit) {
  for (Entity* e = hit; e; e = e->parent())
    for (PointerHandler* h : HandlersOf(*e))
      if (h->WantsDrag()) return e;
  return nullptr;
}

// How far a pointer moves before a press on one element turns into a drag of another
// (a button inside a scroll view): a tap with a shaky finger still clicks.
constexpr float kDragThresholdPixels = 10.0f;

template <class Fn>
void Dispatch(Engine& engine, EntityHandle h, Fn&& fn) {
  // The handle is resolved for each event because an earlier callback may have destroyed or
  // deactivated the entity, which then simply receives nothing.
  Entity* e = engine.Resolve(h);
  if (!e || !e->active_in_hierarchy()) return;
  for (PointerHandler* handler : HandlersOf(*e)) fn(*handler);
}
}  // namespace

// Tells whether the current press began on an element, not where the pointer is now: the flag is
// set on the press, kept while dragging and cleared on release. An unknown pointer gives false.
bool UiSystem::pointer_over_ui(int pointer_id) const {
  for (const auto& p : pointers_)
    if (p.id == pointer_id) return p.over_ui;
  return false;
}

void UiSystem::Process(Engine& engine, PointerState& p, Vec2 pos, bool held, bool went_down, bool went_up) {
  Entity* hit = UiHitTest(engine, pos);
  Entity* handler = HandlerEntity(hit);
  const EntityHandle hh = handler ? handler->handle() : EntityHandle{};
  PointerEvent ev{pos, pos - p.last, p.press, p.id};

  // The mouse, id -1, hovers at any time, but a finger only while it touches. Without that test a
  // finger's last frame could enter an element just as it lifts.
  if (hh != p.hover && (p.id == -1 || held || went_down)) {
    const EntityHandle old = p.hover;
    p.hover = hh;
    Dispatch(engine, old, [&](PointerHandler& h) { h.OnPointerExit(ev); });
    Dispatch(engine, hh, [&](PointerHandler& h) { h.OnPointerEnter(ev); });
  }
  if (went_down) {
    p.down = true;
    p.press = pos;
    ev.press_position = pos;
    p.pressed = hh;
    Entity* drag = DragHandlerEntity(hit);
    p.dragging = drag ? drag->handle() : EntityHandle{};
    // A handler that takes both the press and the drag (a slider) drags at once.
    p.drag_started = p.dragging && p.dragging == hh;
    p.over_ui = hit != nullptr;
    Dispatch(engine, hh, [&](PointerHandler& h) { h.OnPointerDown(ev); });
    // A surrounding drag target hears the press too. This is how a press on a button inside a
    // scroll view stops the view's glide.
    if (p.dragging && p.dragging != hh) Dispatch(engine, p.dragging, [&](PointerHandler& h) { h.OnPointerDown(ev); });
  } else if (p.down && held && pos != p.last && p.dragging) {
    // Measured from where the press began, so slow movement adds up: from (100, 100) to (106, 108)
    // is exactly 10 pixels and starts the drag. Movement before that is not made up later, as each
    // event carries only its own frame's delta.
    if (!p.drag_started && glm::distance(pos, p.press) >= kDragThresholdPixels) {
      p.drag_started = true;
      // The press becomes a drag: the element under the finger is not clicked.
      if (p.pressed != p.dragging) {
        Dispatch(engine, p.pressed, [&](PointerHandler& h) { h.OnPointerUp(ev); });
        // With no pressed element left, the release below cannot produce a click.
        p.pressed = {};
      }
    }
    if (p.drag_started) Dispatch(engine, p.dragging, [&](PointerHandler& h) { h.OnDrag(ev); });
  }
  // Not an else branch, so a press and release within one frame are both handled. A release
  // without a known press is ignored.
  if (went_up && p.down) {
    const EntityHandle pressed = p.pressed;
    Dispatch(engine, pressed, [&](PointerHandler& h) { h.OnPointerUp(ev); });
    if (p.dragging && p.dragging != pressed) Dispatch(engine, p.dragging, [&](PointerHandler& h) { h.OnPointerUp(ev); });
    // Clicks only if the pointer is still over the handler that took the press. The release has
    // gone out before, so a button has already dropped its pressed look when its bindings run.
    if (pressed && pressed == hh) Dispatch(engine, pressed, [&](PointerHandler& h) { h.OnPointerClick(ev); });
    p.down = false;
    p.pressed = {};
    p.dragging = {};
    p.drag_started = false;
    p.over_ui = false;
    if (p.id != -1) {  // a finger that lifts leaves no hover behind
      Dispatch(engine, p.hover, [&](PointerHandler& h) { h.OnPointerExit(ev); });
      p.hover = {};
    }
  }
  p.last = pos;
}

void UiSystem::PreFrame(Engine& engine) {
  // The raw frame: a modal card on the top canvas must take its clicks while the game
  // input is blocked; its full-screen backdrop keeps them from the elements below.
  const InputFrame& in = engine.input().raw_frame();
  // Finds the state of a pointer or adds one at first sight. The reference is used up before the
  // next call, which may add to the list.
  auto state_for = [&](int id) -> PointerState& {
    for (auto& p : pointers_)
      if (p.id == id) return p;
    pointers_.push_back(PointerState{id});
    return pointers_.back();
  };
  // Any touch silences the mouse for this frame, so a touch that is also reported as a mouse is
  // not handled twice.
  if (in.touches.empty() && in.mouse_present) {
    PointerState& m = state_for(-1);
    Process(engine, m, in.mouse_position, in.mouse_left_held, in.mouse_left_down, in.mouse_left_up);
  }
  for (const Touch& t : in.touches) {
    PointerState& p = state_for(t.finger_id);
    const bool began = t.phase == TouchPhase::Began;
    // A canceled touch takes the release path, which clears its press, drag and hover.
    const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    Process(engine, p, t.position, !ended, began, ended);
  }
  // A lifted finger's state is dropped, so a later touch with the same id starts fresh. The mouse
  // state stays because its hover lasts between presses.
  std::erase_if(pointers_, [](const PointerState& p) { return p.id != -1 && !p.down; });
}

// ------------------------------------------------------------------ widgets

void UIBinding::Invoke(const Value& dynamic_arg) const {
  Entity* e = target.get();
  if (!e) {
    log::Error("interface binding to \"", method, "\" has no target (was it destroyed?)");
    return;
  }
  // An argument fixed in the content wins over the value supplied by the event; a null one leaves
  // the event's value in place.
  Value value = dynamic_arg;
  // The integer test must come before the general number test, which integers also pass: otherwise
  // 3 would arrive as a float.
  if (arg.is_boolean()) value = arg.get<bool>();
  else if (arg.is_number_integer()) value = arg.get<int>();
  else if (arg.is_number()) value = arg.get<float>();
  else if (arg.is_string()) value = arg.get<std::string>();
  // Without a component name the whole entity gets the message. With one, the call goes to the
  // first component of that class and stops there.
  if (component.empty()) {
    e->SendMessage(method, value, true);
    return;
  }
  for (const auto& c : e->components())
    if (c->class_info().name == component) {
      e->engine().Call(*c, method, value, true);
      return;
    }
  log::Error("interface binding: \"", e->path(), "\" has no ", component, " component for \"", method, "\"");
}

// Asks the button's own flag, then each enabled opacity group on itself and its ancestors; one
// refusal is enough. Disabled groups are passed over.
bool UIButton::Interactable() const {
  if (!interactable) return false;
  for (const Entity* p = &entity(); p; p = p->parent())
    if (auto* g = p->Get<UIOpacityGroup>(); g && g->active_and_enabled() && !g->interactable) return false;
  return true;
}

// The pressed state serves the tint only. Whether a click happens is decided in UiSystem::Process
// and by the check in OnPointerClick.
void UIButton::OnPointerDown(const PointerEvent&) { pressed_ = Interactable(); }
void UIButton::OnPointerUp(const PointerEvent&) { pressed_ = false; }
void UIButton::OnPointerExit(const PointerEvent&) { pressed_ = false; }
void UIButton::OnPointerClick(const PointerEvent&) {
  // Asked again because the button or a group may have been disabled between press and release.
  if (!Interactable()) return;
  const EntityHandle self = entity().handle();
  for (std::size_t i = 0; i < on_click.size(); ++i) {
    if (!entity().engine().Alive(self)) return;  // a binding may destroy the button
    on_click[i].Invoke();
  }
}

float UISlider::normalized() const {
  // An empty or reversed range gives 0 and avoids dividing by zero.
  return max_value > min_value ? Clamp01((value - min_value) / (max_value - min_value)) : 0;
}

void UISlider::SetValueWithoutNotify(float v) {
  // std::clamp needs its limits in order, so they are sorted first in case the minimum is above
  // the maximum.
  v = std::clamp(v, std::min(min_value, max_value), std::max(min_value, max_value));
  if (whole_numbers) v = std::round(v);
  value = v;
  UpdateLook();
}

void UISlider::SetValue(float v) {
  const float before = value;
  SetValueWithoutNotify(v);
  // Compares after clamping and rounding. A whole-number slider at 2 that is dragged to 2.2 stays
  // at 2 and notifies nobody.
  if (value != before)
    for (const auto& b : on_value_changed) b.Invoke(value);
}

void UISlider::SetFromPointer(Vec2 screen) {
  if (!interactable) return;
  const UIRect* r = Get<UIRect>();
  if (!r) return;
  const Rect rect = r->ScreenRect();
  // Compares pixels with pixels, from the left or lower-y edge. For a track at x 100 and 200 wide,
  // a pointer at 150 gives 0.25, which on a range of 0 to 10 sets 2.5. A track without extent
  // gives 0.
  const float n = vertical ? (rect.h > 0 ? (screen.y - rect.y) / rect.h : 0) : (rect.w > 0 ? (screen.x - rect.x) / rect.w : 0);
  SetValue(min_value + Clamp01(n) * (max_value - min_value));
}

void UISlider::UpdateLook() {
  const float n = normalized();
  if (Entity* f = fill.get())
    if (auto* img = f->Get<UIImage>()) img->fill_amount = n;
  if (Entity* h = handle.get())
    if (auto* r = h->Get<UIRect>()) {
      // Moving both anchors together puts the handle at a fraction of its parent's rectangle, so
      // it stays in place when the track is resized. The other axis is left alone.
      if (vertical) r->anchor_min.y = r->anchor_max.y = n;
      else r->anchor_min.x = r->anchor_max.x = n;
    }
}

// Runs the bindings in list order. Opacity groups are not consulted, so a trigger under a
// non-interactable group still fires.
static void InvokeAll(const std::vector<UIBinding>& list) {
  for (const auto& b : list) b.Invoke();
}
void UIEventTrigger::OnPointerDown(const PointerEvent&) { InvokeAll(on_down); }
void UIEventTrigger::OnPointerUp(const PointerEvent&) { InvokeAll(on_up); }
void UIEventTrigger::OnPointerClick(const PointerEvent&) { InvokeAll(on_click); }
void UIEventTrigger::OnPointerEnter(const PointerEvent&) { InvokeAll(on_enter); }
void UIEventTrigger::OnPointerExit(const PointerEvent&) { InvokeAll(on_exit); }
void UIEventTrigger::OnDrag(const PointerEvent&) { InvokeAll(on_drag); }

// ------------------------------------------------------------------ scroll view

Vec2 UIScrollView::ToLocal(Vec2 canvas_point) const {
  const UIRect* r = Get<UIRect>();
  if (!r) return canvas_point;
  const Rect view = r->CanvasRect();
  // Moves the origin to the viewport's pivot point. Without a UIRect the point comes back
  // unchanged.
  return canvas_point - Vec2(view.x + view.w * r->pivot.x, view.y + view.h * r->pivot.y);
}

void UIScrollView::OnPointerDown(const PointerEvent&) {
  dragging_ = true;
  // A press stops any glide. The time is noted as well, so that the first drag measures its speed
  // from the press.
  velocity = Vec2(0);
  last_drag_time_ = engine().time().unscaled_time;
}

void UIScrollView::OnDrag(const PointerEvent& e) {
  UIRect* c = content.get();
  const UIRect* self = Get<UIRect>();
  if (!c || !self) return;
  // Pointer pixels to canvas units of the viewport.
  const Rect canvas = self->CanvasRect();
  const Rect screen = self->ScreenRect();
  // Canvas units per pixel, with every scale above included: a view 400 units wide shown on 800
  // pixels gives 0.5, so dragging 30 pixels moves the content 15 units.
  const float k = screen.w > 0 ? canvas.w / screen.w : 1.0f;
  Vec2 delta = e.delta * k;
  // A locked axis is cleared before the delta is used, which keeps it out of both the position and
  // the velocity.
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  c->anchored_position += delta;
  Clamp();
  const double now = engine().time().unscaled_time;
  const float dt = static_cast<float>(now - last_drag_time_);
  last_drag_time_ = now;
  // Two drags at the same time stamp keep the earlier velocity instead of dividing by zero.
  if (dt > 0) velocity = delta / dt;
}

void UIScrollView::Clamp() {
  UIRect* c = content.get();
  const UIRect* self = Get<UIRect>();
  if (!clamped || !c || !self) return;
  const Rect view = self->CanvasRect();
  // Computed from the current anchored_position, so it already includes the move that the caller
  // has just made.
  const Rect r = c->CanvasRect();
  // Returns the shift that closes a gap at either end. For a view from 0 to 100 and content 300
  // long, a start of 20 gives -20, and a start of -250 ends at 50 and gives 50.
  auto fix = [](float start, float size, float view_start, float view_size) {
    if (size <= view_size) return view_start - start;  // short content sits at the start
    if (start > view_start) return view_start - start;
    if (start + size < view_start + view_size) return (view_start + view_size) - (start + size);
    return 0.0f;
  };
  Vec2 shift{horizontal ? fix(r.x, r.w, view.x, view.w) : 0.0f, 0.0f};
  if (vertical) {
    // Vertical lists start at the top.
    const float top = view.y + view.h, content_top = r.y + r.h;
    // Here y grows upwards, so the top is y + h and is checked first. In a view from 0 to 100 with
    // content 300 high, y = -220 puts the top at 80 and shifts it up by 20, while y = 10 leaves a
    // gap below and shifts it down by 10.
    if (r.h <= view.h || content_top < top) shift.y = top - content_top;
    else if (r.y > view.y) shift.y = view.y - r.y;
  }
  if (shift.x != 0 || shift.y != 0) {
    c->anchored_position += shift;
    // Only the axis that reached its edge stops; a glide along the other one goes on.
    if (shift.x != 0) velocity.x = 0;
    if (shift.y != 0) velocity.y = 0;
  }
}

void UIScrollView::OnFrame() {
  if (dragging_ || !inertia) return;
  // The decay below shrinks the velocity without ever bringing it to 0, so a glide slower than one
  // unit per second is ended here.
  if (glm::length(velocity) < 1.0f) {
    velocity = Vec2(0);
    return;
  }
  UIRect* c = content.get();
  if (!c) return;
  // Unscaled: a menu scrolls while the game is paused.
  const float dt = time().unscaled_delta;
  c->anchored_position += velocity * dt;
  // The rate is the share of velocity left after one second, whatever the frame rate: at 0.25, two
  // frames of half a second each keep half, and together a quarter.
  velocity *= std::pow(Clamp01(deceleration_rate), dt);
  Clamp();
}

}  // namespace vantage
