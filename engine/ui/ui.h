#pragma once
// The retained interface model: canvases of rectangles laid out on a reference canvas
// of 1280x720 units scaled to the screen, with images, texts, opacity groups, buttons,
// sliders and pointer events. Drawing lives in the renderer (it reads BuildUiDrawList);
// layout and hit-testing live here so they run headless too.
//
// Screen and canvas positions have their origin at the bottom left, y up.
#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace vantage {

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;  // bottom-left corner and size
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// The root of an interface tree. Reference size 1280x720; the scale to the screen mixes
// width and height matching by `match` (0 width, 1 height) in log space.
class UICanvas : public Component {
 public:
  static void Bind(ClassBuilder<UICanvas>& c);
  int sort_order = 0;
  Vec2 reference_size{1280, 720};
  float match = 0.5f;
  // The player's interface size on top of the fit to the screen (1: the fit alone). A
  // canvas whose elements hold to the screen's edges and corners takes it well; one laid
  // out edge to edge would spill over.
  float interface_scale = 1;
  // Pixels per canvas unit for a screen of `screen` pixels.
  float ScaleFor(Vec2 screen) const;
  // Live canvases are listed as they go live, so drawing and hit-testing never walk the
  // whole scene to find them.
  void OnEnabled() override;
  void OnDisabled() override;
  static const std::vector<UICanvas*>& live();
};

// Placement of an interface element inside its parent's rectangle: anchors as fractions
// of the parent, a pivot as a fraction of itself, an offset of the pivot from the anchor
// point and a size added to the anchored span (both in canvas units).
class UIRect : public Component {
 public:
  static void Bind(ClassBuilder<UIRect>& c);
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchored_position{0, 0};
  Vec2 size{100, 100};

  // Rectangle in canvas units (before the entity's scale), and on screen in pixels
  // (the entity's and its parents' local scale applied about the pivots).
  Rect CanvasRect() const;
  Rect ScreenRect() const;
  // The canvas this element belongs to (nearest UICanvas up the tree), or nullptr.
  UICanvas* canvas() const;
};

// Multiplies the opacity of everything below it; can switch off interaction.
class UIOpacityGroup : public Component {
 public:
  static void Bind(ClassBuilder<UIOpacityGroup>& c);
  float alpha = 1;
  bool interactable = true;
  bool blocks_pointer = true;
};

enum class FillMethod { None, Horizontal, Vertical, Radial };
template <> struct EnumNames<FillMethod> {
  static constexpr std::array<std::pair<const char*, int>, 4> names{
      {{"None", 0}, {"Horizontal", 1}, {"Vertical", 2}, {"Radial", 3}}};
};

// A picture: a generated sprite by name ("panel", "circle", "icon_pause"...) or a plain
// colour, cut by a fill fraction. Disabling the component stops it drawing; `tap_target`
// says whether it catches the pointer.
class UIImage : public Component {
 public:
  static void Bind(ClassBuilder<UIImage>& c);
  std::string sprite;
  Color color;
  FillMethod fill_method = FillMethod::None;
  float fill_amount = 1;
  // Horizontal: from the left (false) or right; vertical: from the bottom or top;
  // radial: clockwise from the top (false) or counter-clockwise.
  bool fill_reverse = false;
  bool tap_target = true;
  bool preserve_aspect = false;
};

enum class TextAlign { Left, Center, Right };
template <> struct EnumNames<TextAlign> {
  static constexpr std::array<std::pair<const char*, int>, 3> names{{{"Left", 0}, {"Center", 1}, {"Right", 2}}};
};

class UIText : public Component {
 public:
  static void Bind(ClassBuilder<UIText>& c);
  std::string text;
  Color color;
  float font_size = 32;  // canvas units
  TextAlign align = TextAlign::Center;
  bool bold = false;
  bool tap_target = false;
};

// A call made by an interface element: `method` of `component` (a class name) on `target`,
// or, without a component, a message to every component of the target.
struct UIBinding {
  static void BindFields(FieldList<UIBinding>& f);
  EntityRef target;
  std::string component;
  std::string method;
  Json arg;  // null, a bool, a whole number, a number or a text
  void Invoke(const Value& dynamic_arg = {}) const;
};

struct PointerEvent {
  Vec2 position;       // screen pixels
  Vec2 delta;          // since the last event of this pointer
  Vec2 press_position;
  int pointer_id = -1; // -1 the mouse, else the finger id
};

// Implemented by components that want pointer events on their entity's rectangle.
// Events go to the topmost tap target under the pointer and up its parents to the
// first entity with a handler.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(const PointerEvent&) {}
  virtual void OnPointerUp(const PointerEvent&) {}
  virtual void OnPointerClick(const PointerEvent&) {}
  virtual void OnPointerEnter(const PointerEvent&) {}
  virtual void OnPointerExit(const PointerEvent&) {}
  virtual void OnDrag(const PointerEvent&) {}
  // Drags go to the nearest handler up the tree that wants them, so a drag that starts
  // on a button inside a scroll view scrolls it.
  virtual bool WantsDrag() const { return false; }
};

class UIButton : public Component, public PointerHandler {
 public:
  static void Bind(ClassBuilder<UIButton>& c);
  bool interactable = true;
  std::vector<UIBinding> on_click;
  Color pressed_tint{0.78f, 0.78f, 0.78f, 1};
  bool pressed() const { return pressed_; }
  bool Interactable() const;  // its own switch and every opacity group above it
  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&) override;
  void OnPointerClick(const PointerEvent&) override;
  void OnPointerExit(const PointerEvent&) override;
  void OnDisabled() override { pressed_ = false; }

 private:
  bool pressed_ = false;
};

// A value between min and max set by dragging along the element (vertical: bottom is
// min). `on_value_changed` bindings receive the new value as a float.
class UISlider : public Component, public PointerHandler {
 public:
  static void Bind(ClassBuilder<UISlider>& c);
  float min_value = 0;
  float max_value = 1;
  float value = 0;
  bool whole_numbers = false;
  bool vertical = true;
  bool interactable = true;
  EntityRef handle;  // moved along the track to show the value
  EntityRef fill;    // a UIImage whose fill fraction shows the value
  std::vector<UIBinding> on_value_changed;
  void SetValue(float v);  // clamps, updates the look, calls on_value_changed on a change
  void SetValueWithoutNotify(float v);
  float normalized() const;
  void OnPointerDown(const PointerEvent& e) override { SetFromPointer(e.position); }
  void OnDrag(const PointerEvent& e) override { SetFromPointer(e.position); }
  bool WantsDrag() const override { return interactable; }
  void OnFirstActive() override { UpdateLook(); }

 private:
  void SetFromPointer(Vec2 screen);
  void UpdateLook();
};

// Forwards pointer events to bindings set in content.
class UIEventTrigger : public Component, public PointerHandler {
 public:
  static void Bind(ClassBuilder<UIEventTrigger>& c);
  std::vector<UIBinding> on_down, on_up, on_click, on_enter, on_exit, on_drag;
  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&) override;
  void OnPointerClick(const PointerEvent&) override;
  void OnPointerEnter(const PointerEvent&) override;
  void OnPointerExit(const PointerEvent&) override;
  void OnDrag(const PointerEvent&) override;
  bool WantsDrag() const override { return !on_drag.empty(); }
};

// A viewport that scrolls its content by dragging, with inertia, and clips what lies
// outside it. The content is a UIRect (usually a child) moved by its anchored position.
// Layout is computed on demand, so positions read after a change are already final.
class UIScrollView : public Component, public PointerHandler {
 public:
  static void Bind(ClassBuilder<UIScrollView>& c);
  bool horizontal = true;
  bool vertical = false;
  Ref<UIRect> content;
  bool inertia = true;
  float deceleration_rate = 0.135f;  // share of the speed left after one second
  bool clamped = true;               // the content never leaves a gap at either end
  Vec2 velocity{0, 0};               // canvas units per second

  bool dragging() const { return dragging_; }
  // Moves the content so that it stays within the viewport (when clamped).
  void Clamp();
  // A point in canvas units in the viewport's own space (origin at its pivot).
  Vec2 ToLocal(Vec2 canvas_point) const;

  void OnPointerDown(const PointerEvent&) override;
  void OnPointerUp(const PointerEvent&) override { dragging_ = false; }
  void OnDrag(const PointerEvent& e) override;
  bool WantsDrag() const override { return true; }
  void OnFrame() override;
  void OnDisabled() override {
    dragging_ = false;
    velocity = Vec2(0);
  }

 private:
  bool dragging_ = false;
  double last_drag_time_ = 0;
};

// One thing to draw, in screen pixels, in back-to-front order.
struct UiDrawItem {
  enum class Kind { Image, Text } kind = Kind::Image;
  Rect rect;
  Vec2 scale{1, 1};
  float rotation_degrees = 0;  // about the rect centre, counter-clockwise
  Color color;                 // opacity groups already multiplied in
  std::string sprite;
  FillMethod fill_method = FillMethod::None;
  float fill_amount = 1;
  bool fill_reverse = false;
  bool preserve_aspect = false;
  std::string text;
  float font_px = 0;
  TextAlign align = TextAlign::Center;
  bool bold = false;
  bool pressed = false;        // a pressed button's image, drawn tinted
  Color pressed_tint;
  bool clipped = false;        // drawn only inside `clip` (a scroll view's viewport)
  Rect clip;
};

// Everything the active canvases draw this frame, canvases by sort order, elements in
// tree order (later ones on top).
std::vector<UiDrawItem> BuildUiDrawList(Engine& engine);

// The topmost tap target at `screen` (pixels), or nullptr.
Entity* UiHitTest(Engine& engine, Vec2 screen);

// An active interface element (an entity with a UIRect) by name, or by a path of names
// "page/element" where each name is an active descendant, at any depth, of the one
// before; the first match in scene order, or nullptr. Tests, scripts and the bot address
// the screen through this.
Entity* FindUiElement(const Engine& engine, std::string_view name_or_path);

// What the screen offers, for the state dump: every active element of a live canvas that
// shows text or takes clicks, in drawing order. `path` runs from below the canvas;
// `text` is the element's own text or, for a clickable element, that of its first label.
struct UiElementInfo {
  std::string path;
  std::string name;
  bool has_text = false;
  std::string text;
  bool clickable = false;
};
std::vector<UiElementInfo> ListUiElements(Engine& engine);

// Turns the frame's mouse and touches into pointer events (a PreFrame system).
class UiSystem final : public System {
 public:
  const char* name() const override { return "interface"; }
  void PreFrame(Engine& engine) override;
  // Whether the pointer went down on an interface element this frame or is held on one.
  bool pointer_over_ui(int pointer_id = -1) const;

 private:
  struct PointerState {
    int id = -1;
    bool down = false;
    Vec2 last;
    Vec2 press;
    EntityHandle pressed;   // the handler entity that got the press
    EntityHandle dragging;  // the handler entity that gets drags
    EntityHandle hover;
    bool over_ui = false;
    bool drag_started = false;
  };
  void Process(Engine& engine, PointerState& p, Vec2 pos, bool held, bool went_down, bool went_up);
  std::vector<PointerState> pointers_;
};

void RegisterUiComponents(Registry& r);

}  // namespace vantage
