/*
 * Connects the render components of entities to the renderer. A component joins its list in
 * RenderSystem when enabled and leaves it when disabled; the lists hold plain pointers, so a
 * component has to leave before it is destroyed. AfterFrame moves the emitters to their entities,
 * steps the particles and fades the bleeds. Render then rebuilds the one reused RenderFrame from
 * the lists, lets the hooks see it and hands it to the renderer. Meshes are created on first use
 * and shared between components that describe the same shape.
 */
#include "engine/render/render_components.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/core/log.h"

namespace vantage {

namespace {

RenderSystem& SystemOf(const Component& c) { return c.engine().Service<RenderSystem>(); }

}  // namespace

// Joining twice has no effect. New entries go to the back, and this order of enabling matters:
// Camera::Main and equal light priorities favour the earliest, the scope overlay the latest.
template <class T>
void RenderSystem::Join(std::vector<T*>& list, T* c) {
  if (std::find(list.begin(), list.end(), c) == list.end()) list.push_back(c);
}

// Keeps the order of the remaining entries and does nothing when `c` is not in the list.
template <class T>
void RenderSystem::Leave(std::vector<T*>& list, T* c) {
  list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

// ------------------------------------------------------------------ MeshRenderer

void MeshPartSpec::BindFields(FieldList<MeshPartSpec>& f) {
  f.Field("shape", &MeshPartSpec::shape)
      .Field("position", &MeshPartSpec::position)
      .Field("euler", &MeshPartSpec::euler)
      .Field("scale", &MeshPartSpec::scale)
      .Field("color", &MeshPartSpec::color);
}

void MeshRenderer::Bind(ClassBuilder<MeshRenderer>& c) {
  c.Field("shape", &MeshRenderer::shape)
      .Field("parts", &MeshRenderer::parts)
      .Field("color", &MeshRenderer::color)
      .Field("texture", &MeshRenderer::texture)
      .Field("mapping", &MeshRenderer::mapping)
      .Field("texture_scale", &MeshRenderer::texture_scale)
      .Field("unlit", &MeshRenderer::unlit)
      .Field("drawn", &MeshRenderer::drawn);
}

void MeshRenderer::OnEnabled() {
  // Written as a negated comparison so that NaN is caught as well as zero and negative values. The
  // check runs only on enabling, not when the field is changed later.
  if (!(texture_scale > 0)) {
    log::Error("entity \"", entity().path(), "\": MeshRenderer texture_scale ", texture_scale,
               " must be above 0; using 1");
    texture_scale = 1;
  }
  RenderSystem::Join(SystemOf(*this).meshes_, this);
}

void MeshRenderer::OnDisabled() {
  RenderSystem::Leave(SystemOf(*this).meshes_, this);
}

// Render calls this for each drawn mesh, so changes to these fields show in the next frame. The
// shape and parts do not work that way: MeshFor ignores them while mesh_ names an existing mesh.
render::Material MeshRenderer::material() const {
  render::Material m;
  m.color = color;
  m.texture = texture;
  m.mapping = mapping;
  m.texture_scale = texture_scale;
  m.unlit = unlit;
  return m;
}

// ------------------------------------------------------------------ Camera

void Camera::Bind(ClassBuilder<Camera>& c) {
  // The bound names "near" and "far" differ from their members near_plane and far_plane.
  // culling_mask, which view() also applies, is not bound here.
  c.Field("field_of_view", &Camera::field_of_view)
      .Field("near", &Camera::near_plane)
      .Field("far", &Camera::far_plane)
      .Field("depth", &Camera::depth)
      .Field("main", &Camera::main)
      .Field("layer_cull_distances", &Camera::layer_cull_distances)
      .Field("layers", &Camera::layers)
      .Field("clear", &Camera::clear)
      .Field("clear_color", &Camera::clear_color)
      .Field("viewport_position", &Camera::viewport_position)
      .Field("viewport_size", &Camera::viewport_size)
      .Field("over_interface", &Camera::over_interface);
}

void Camera::OnEnabled() {
  // Only reports the bad layer and leaves it in the list; view() skips it when it builds the mask.
  for (int layer : layers) {
    if (layer < 0 || layer >= render::kLayerCount) {
      log::Error("entity \"", entity().path(), "\": Camera layer ", layer, " is outside 0..31");
    }
  }
  RenderSystem::Join(SystemOf(*this).cameras_, this);
}

void Camera::OnDisabled() {
  RenderSystem::Leave(SystemOf(*this).cameras_, this);
}

// Returns the earliest enabled camera marked main, or null when there is no current engine or no
// such camera.
Camera* Camera::Main() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  for (Camera* c : engine->Service<RenderSystem>().cameras_) {
    if (c->main) return c;
  }
  return nullptr;
}

// At least 1 even for an empty screen or viewport, because WorldToViewport divides the width by
// the height. A 1280 pixel screen with a viewport width of 0.25 gives 320.
int Camera::pixel_width() const {
  return std::max(1, static_cast<int>(std::lround(engine().screen_size().x * viewport_size.x)));
}

int Camera::pixel_height() const {
  return std::max(1, static_cast<int>(std::lround(engine().screen_size().y * viewport_size.y)));
}

Vec2 Camera::ScreenToViewport(const Vec2& screen_pixels) const {
  const Vec2 screen = engine().screen_size();
  const Vec2 fraction(screen.x > 0 ? screen_pixels.x / screen.x : 0, screen.y > 0 ? screen_pixels.y / screen.y : 0);
  const Vec2 size(viewport_size.x != 0 ? viewport_size.x : 1, viewport_size.y != 0 ? viewport_size.y : 1);
  return (fraction - viewport_position) / size;
}

bool Camera::WorldToViewport(const Vec3& world, Vec3* out) const {
  return render::WorldToViewport(view(), static_cast<float>(pixel_width()) / static_cast<float>(pixel_height()), world,
                                 out);
}

render::CameraView Camera::view() const {
  render::CameraView v;
  v.position = entity().position();
  v.rotation = entity().rotation();
  v.fov_y_degrees = field_of_view;
  v.near_plane = near_plane;
  v.far_plane = far_plane;
  v.layer_cull_distances = layer_cull_distances;
  std::uint32_t mask = render::kAllLayers;
  // An empty list means all layers. Layers 0 and 3 give the mask 1 + 8 = 9, while a list holding
  // only invalid layers gives 0.
  if (!layers.empty()) {
    mask = 0;
    for (int layer : layers) {
      // The range check also protects the shift, which is undefined for a negative count or one of
      // 32 and more.
      if (layer >= 0 && layer < render::kLayerCount) mask |= 1u << static_cast<unsigned>(layer);
    }
  }
  // culling_mask can only take layers away from those chosen above, not add any.
  v.culling_mask = mask & culling_mask;
  v.enabled = true;
  v.depth = depth;
  v.clear = clear;
  v.clear_color = clear_color;
  v.viewport = {viewport_position.x, viewport_position.y, viewport_size.x, viewport_size.y};
  v.over_interface = over_interface;
  return v;
}

// ------------------------------------------------------------------ Light

void Light::Bind(ClassBuilder<Light>& c) {
  c.Field("color", &Light::color)
      .Field("intensity", &Light::intensity)
      .Field("ambient", &Light::ambient)
      .Field("fog", &Light::fog)
      .Field("fog_color", &Light::fog_color)
      .Field("fog_start", &Light::fog_start)
      .Field("fog_end", &Light::fog_end)
      .Field("sky_top", &Light::sky_top)
      .Field("sky_horizon", &Light::sky_horizon)
      .Field("sky_ground", &Light::sky_ground)
      .Field("priority", &Light::priority);
}

void Light::OnEnabled() {
  RenderSystem::Join(SystemOf(*this).lights_, this);
}

void Light::OnDisabled() {
  RenderSystem::Leave(SystemOf(*this).lights_, this);
}

// The sun shines along the entity's forward direction, so turning the entity turns the light.
render::Environment Light::environment() const {
  render::Environment e;
  e.sun_direction = entity().forward();
  e.sun_color = color;
  e.sun_intensity = intensity;
  e.ambient = ambient;
  e.fog_enabled = fog;
  e.fog_color = fog_color;
  e.fog_start = fog_start;
  e.fog_end = fog_end;
  e.sky_top = sky_top;
  e.sky_horizon = sky_horizon;
  e.sky_ground = sky_ground;
  return e;
}

// ------------------------------------------------------------------ ParticleEmitter

void ParticleEmitter::Bind(ClassBuilder<ParticleEmitter>& c) {
  c.Field("preset", &ParticleEmitter::preset).Field("burst_on_enable", &ParticleEmitter::burst_on_enable);
  c.Method("Emit", &ParticleEmitter::Emit);
}

// The particle emitter is kept through disabling and reused here, so `preset` is read only when a
// new one is created. system_ and emitter_ have to be set before the burst, since Emit does
// nothing without them.
void ParticleEmitter::OnEnabled() {
  system_ = &SystemOf(*this);
  render::ParticleSystem& particles = system_->particles();
  if (!particles.HasEmitter(emitter_)) emitter_ = particles.CreateEmitter(render::PresetSettings(preset));
  particles.SetEnabled(emitter_, true);
  RenderSystem::Join(system_->emitters_, this);
  if (burst_on_enable > 0) Emit(burst_on_enable);
}

// Stops continuous emission only. Particles in flight go on, and emitter_ stays valid for the next
// enabling.
void ParticleEmitter::OnDisabled() {
  if (!system_) return;
  system_->particles().SetEnabled(emitter_, false);
  RenderSystem::Leave(system_->emitters_, this);
}

// system_ is still null if the component was never enabled. Id 0 is never an emitter, so later
// calls with it have no effect.
void ParticleEmitter::OnDestroyed() {
  if (system_) system_->particles().DestroyEmitter(emitter_);
  emitter_ = 0;
}

void ParticleEmitter::Emit(int count) {
  if (!system_ || count <= 0) return;
  render::ParticleSystem& particles = system_->particles();
  // Takes the pose now rather than relying on the last AfterFrame, so a burst starts where the
  // entity currently is, even if it moved during this frame or the component is disabled.
  particles.SetPose(emitter_, entity().position(), entity().rotation());
  particles.SetLayer(emitter_, entity().layer());
  particles.Emit(emitter_, count);
}

int ParticleEmitter::live_particles() const { return system_ ? system_->particles().LiveCount(emitter_) : 0; }

// ------------------------------------------------------------------ overlays

void ScreenBleed::Bind(ClassBuilder<ScreenBleed>& c) {
  c.Field("blood_amount", &ScreenBleed::blood_amount)
      .Field("fade_per_second", &ScreenBleed::fade_per_second)
      .Field("color", &ScreenBleed::color);
}

void ScreenBleed::OnEnabled() {
  RenderSystem::Join(SystemOf(*this).bleeds_, this);
}

void ScreenBleed::OnDisabled() {
  RenderSystem::Leave(SystemOf(*this).bleeds_, this);
}

void ScopeOverlay::Bind(ClassBuilder<ScopeOverlay>& c) {
  c.Field("radius", &ScopeOverlay::radius)
      .Field("surround", &ScopeOverlay::surround)
      .Field("reticle", &ScopeOverlay::reticle)
      .Field("reticle_width", &ScopeOverlay::reticle_width);
}

void ScopeOverlay::OnEnabled() {
  RenderSystem::Join(SystemOf(*this).scopes_, this);
}

void ScopeOverlay::OnDisabled() {
  RenderSystem::Leave(SystemOf(*this).scopes_, this);
}

// ------------------------------------------------------------------ RenderSystem

RenderSystem::RenderSystem(std::unique_ptr<render::Renderer> renderer, std::uint64_t particle_seed)
    : renderer_(std::move(renderer)), particles_(particle_seed) {
  // A null renderer is replaced by the headless one, so the other methods use renderer_ without a
  // null check.
  if (!renderer_) renderer_ = render::CreateHeadlessRenderer();
}

RenderSystem::~RenderSystem() = default;


// Looks in three places: the id remembered on the component, the shared mesh of a primitive when
// there are no parts, and the merged meshes keyed by their parts. Returns 0 when the mesh could
// not be created, and Render then skips the component.
render::MeshId RenderSystem::MeshFor(MeshRenderer& m) {
  if (m.mesh_ != 0 && renderer_->HasMesh(m.mesh_)) return m.mesh_;
  if (m.parts.empty()) {
    // A reference into the table, so the id created below is stored for the next component with
    // this shape.
    render::MeshId& id = primitive_meshes_[static_cast<std::size_t>(m.shape)];
    if (id == 0) id = renderer_->CreateMesh(render::MakePrimitive(m.shape));
    return m.mesh_ = id;
  }
  // Copies of one template describe the same mesh: build it once.
  std::ostringstream key;
  // The key holds every part field that goes into the mesh; a new one must be added here too, or
  // different meshes would share an id. The separators keep neighbouring numbers apart: 1 and 12
  // would otherwise read like 11 and 2. The order of parts counts. The component's own colour is
  // absent because it travels with the material.
  for (const MeshPartSpec& p : m.parts) {
    key << static_cast<int>(p.shape) << ' ' << p.position.x << ' ' << p.position.y << ' ' << p.position.z << ' '
        << p.euler.x << ' ' << p.euler.y << ' ' << p.euler.z << ' ' << p.scale.x << ' ' << p.scale.y << ' '
        << p.scale.z << ' ' << p.color.r << ' ' << p.color.g << ' ' << p.color.b << ' ' << p.color.a << ';';
  }
  render::MeshId& id = merged_meshes_[key.str()];
  if (id == 0) {
    std::vector<render::MeshPart> parts;
    parts.reserve(m.parts.size());
    for (const MeshPartSpec& p : m.parts) {
      // Applied right to left: scale, then rotate, then move. Without rotation, x = 1 with scale 2
      // and position 5 lands at 7; moving first would give 12.
      const Mat4 transform = glm::scale(glm::translate(Mat4(1.0f), p.position) * glm::mat4_cast(EulerToQuat(p.euler)),
                                        p.scale);
      parts.push_back({p.shape, transform, p.color});
    }
    std::string error;
    id = renderer_->CreateMesh(render::Merge(parts), &error);
    if (id == 0) log::Error("entity \"", m.entity().path(), "\": cannot build its merged mesh: ", error);
  }
  return m.mesh_ = id;
}

void RenderSystem::AfterFrame(Engine& engine) {
  // Emitters that move keep their continuous particles at the entity.
  for (ParticleEmitter* e : emitters_) {
    particles_.SetPose(e->emitter_, e->entity().position(), e->entity().rotation());
    particles_.SetLayer(e->emitter_, e->entity().layer());
  }
  particles_.Step(engine.time().delta);
  const float real_delta = engine.time().unscaled_delta;
  for (ScreenBleed* b : bleeds_) b->blood_amount = std::max(0.0f, b->blood_amount - b->fade_per_second * real_delta);
}

void RenderSystem::Render(Engine& engine) {
  render::RenderFrame& f = frame_;
  const Vec2 screen = engine.screen_size();
  f.pixel_width = static_cast<int>(screen.x);
  f.pixel_height = static_cast<int>(screen.y);
  f.cameras.clear();
  f.instances.clear();
  f.particles.clear();
  f.screen_quads.clear();
  // The frame object is reused, so these are reset too; otherwise a value set by a hook would
  // carry over into the next frame.
  f.view_dimmer = Color{0, 0, 0, 0};
  f.after_3d = nullptr;
  f.output_framebuffer = 0;
  f.keep_last_picture = false;

  for (Camera* c : cameras_) f.cameras.push_back(c->view());
  const Light* sun = nullptr;
  // One light supplies the whole environment. The strict comparison lets the earliest enabled win
  // a tie: priorities 1, 3, 3 pick the second light.
  for (const Light* l : lights_)
    if (!sun || l->priority > sun->priority) sun = l;
  f.environment = sun ? sun->environment() : render::Environment{};
  f.instances.reserve(meshes_.size());
  for (MeshRenderer* m : meshes_) {
    // Tested before MeshFor, so a component that is not drawn does not cause its mesh to be built.
    if (!m->drawn) continue;
    const render::MeshId mesh = MeshFor(*m);
    if (mesh == 0) continue;
    f.instances.push_back({mesh, m->material(), m->entity().world_matrix(), m->entity().layer()});
  }
  particles_.AppendQuads(f.particles);
  f.bleed = render::ScreenBleed{};
  for (vantage::ScreenBleed* b : bleeds_) {
    // Bleeds are not added together: 0.3 and 0.7 give 0.7 in the second one's colour. The amount
    // passed on is capped at 1.
    if (b->blood_amount > f.bleed.amount) f.bleed = {std::min(1.0f, b->blood_amount), b->color};
  }
  f.scope = render::ScopeOverlay{};
  if (!scopes_.empty()) {
    // The scope enabled last is the one shown; when it is disabled, the one before it returns.
    const vantage::ScopeOverlay& s = *scopes_.back();
    f.scope.enabled = true;
    f.scope.radius = s.radius;
    f.scope.surround = s.surround;
    f.scope.reticle = s.reticle;
    f.scope.reticle_width_pixels = s.reticle_width;
  }
  // Hooks run once everything above is filled in and before the renderer reads the frame.
  for (auto& hook : hooks_) hook(f);

  std::string error;
  if (!renderer_->Render(f, &stats_, &error) && error != last_error_) {
    // Once per distinct problem: a bad frame repeats every frame.
    log::Error("render: ", error);
    // Not cleared by a good frame, so the same message coming back later is not logged again
    // unless a different one came between.
    last_error_ = error;
  }
}

// The registry names are plain strings, so renaming a class does not change the name it is
// registered under.
void RegisterRenderComponents(Registry& registry) {
  registry.Add<MeshRenderer>("MeshRenderer");
  registry.Add<Camera>("Camera");
  registry.Add<Light>("Light");
  registry.Add<ParticleEmitter>("ParticleEmitter");
  registry.Add<ScreenBleed>("ScreenBleed");
  registry.Add<ScopeOverlay>("ScopeOverlay");
}

}  // namespace vantage
