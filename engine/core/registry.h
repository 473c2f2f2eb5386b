#pragma once
// The class registry: for every component class its type name, its loadable fields (in
// declared order) and its methods callable by name. Each class declares these in one
// static function beside it:
//
//   static void Bind(ClassBuilder<GameManager>& c) {
//     c.Field("mg_Levels", &GameManager::mg_Levels).Required();
//     c.Method("CheckFire", &GameManager::CheckFire);
//   }
//
// and the application registers every class from one visible list (registry.Add<T>("Name")).
// Records that appear inside fields (a table row, a route step) declare
// `static void BindFields(FieldList<T>& f)` the same way.
//
// `.Required()` after a component's reference field (an entity, a template, an asset or a
// list of them) makes content that leaves it empty a load error instead of a fault in play.
//
// Field values come from content files (JSON) through FieldCodec<T>, a customization
// point: a module can teach the loader a new field type by specialising it.
#include <array>
#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/entity.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/single_instance.h"
#include "engine/core/value.h"

namespace vantage {

using Json = nlohmann::json;

class Entity;
class Registry;
struct TemplateAsset;

// A parsed template file; copies are made from it with Engine::Instantiate.
struct TemplateRef {
  std::shared_ptr<const TemplateAsset> asset;
  explicit operator bool() const { return asset != nullptr; }
  const std::string& path() const;
};

// A file under the asset folder (a sound, a texture, an animation set), checked to exist
// when the content is loaded. `path` is relative to the asset folder.
struct AssetPath {
  std::string path;
  explicit operator bool() const { return !path.empty(); }
};

// What a field reader needs from the loader. Errors are collected, not thrown; the
// loader prefixes them with the file, entity, component and field.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual void Error(std::string message) = 0;
  // Resolves "@id" once every entity of the file exists, then calls `apply` with it.
  virtual void DeferEntity(std::string id, std::function<void(Entity*)> apply) = 0;
  virtual TemplateRef LoadTemplate(const std::string& path) = 0;
  // Full path of an asset file, or "" (after an Error) when it does not exist.
  virtual std::string ResolveAsset(const std::string& relative) = 0;
  virtual Registry& registry() = 0;
};

// Reports a broken content rule of a component that loaded: the loader adds the file and
// the entity, the rule names the field ("" for the component as a whole).
class ContentCheck {
 public:
  virtual ~ContentCheck() = default;
  virtual void Fail(const std::string& field, const std::string& message) = 0;
};

struct FieldInfo {
  std::string name;
  std::function<void(void* object, const Json& value, LoadContext& ctx)> read;
  // A required field must be filled by the content: the loader refuses a file that leaves
  // it empty rather than letting the component find out while playing.
  bool required = false;
  // For fields that can be required (references, templates, assets and lists of them):
  // what is missing once the file is loaded, "" when nothing is.
  std::function<std::string(const void* object)> missing;
};

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component& self, const Value& arg)> call;
};

struct ClassInfo {
  std::string name;
  std::type_index type{typeid(void)};
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  // Found by a string_view without making a string: calls by name run every frame.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, MethodInfo, NameHash, std::equal_to<>> methods;
  bool has_frame = false;
  bool has_physics_step = false;
  // The class's single-instance rule (single_instance.h), or empty.
  std::function<void(Component& self, InstanceMoment moment)> instance_rule;
  // The class's single instance now, or null (empty when the class has none).
  std::function<Component*()> current_instance;
  // The class's own content rules, run once its file is built and its references resolved.
  std::function<void(const Component& self, ContentCheck& check)> content_check;

  const FieldInfo* FindField(std::string_view field) const;
  const MethodInfo* FindMethod(std::string_view method) const;
};

// ---------------------------------------------------------------- field codecs

template <class T, class = void>
struct FieldCodec;  // specialise to teach the loader a field type

std::string JsonTypeName(const Json& j);
// For each key of `object` that is not in `known`, appends `where` followed by
// "unknown key \"k\" (known: a, b, c)" to `errors`.
void CheckKnownKeys(const Json& object, std::initializer_list<const char*> known, const std::string& where,
                    std::vector<std::string>& errors);

// Numbers a field can hold as they are: no silent wrap of a whole number, no float that
// becomes infinity (which would send a transform off to nowhere).
bool FitsAnInt(const Json& j);
bool FitsAFloat(const Json& j);

template <>
struct FieldCodec<bool> {
  static void Read(const Json& j, bool& out, LoadContext& ctx) {
    if (j.is_boolean()) out = j.get<bool>();
    else ctx.Error("expected true or false, got " + JsonTypeName(j));
  }
};
template <>
struct FieldCodec<int> {
  static void Read(const Json& j, int& out, LoadContext& ctx) {
    if (!j.is_number_integer()) ctx.Error("expected a whole number, got " + JsonTypeName(j));
    else if (!FitsAnInt(j)) ctx.Error("the whole number " + j.dump() + " is out of range");
    else out = j.get<int>();
  }
};
template <>
struct FieldCodec<float> {
  static void Read(const Json& j, float& out, LoadContext& ctx) {
    if (!j.is_number()) ctx.Error("expected a number, got " + JsonTypeName(j));
    else if (!FitsAFloat(j)) ctx.Error("the number " + j.dump() + " is out of range");
    else out = j.get<float>();
  }
};
template <>
struct FieldCodec<std::string> {
  static void Read(const Json& j, std::string& out, LoadContext& ctx) {
    if (j.is_string()) out = j.get<std::string>();
    else ctx.Error("expected a text, got " + JsonTypeName(j));
  }
};
template <>
struct FieldCodec<Vec2> {
  static void Read(const Json& j, Vec2& out, LoadContext& ctx);
};
template <>
struct FieldCodec<Vec3> {
  static void Read(const Json& j, Vec3& out, LoadContext& ctx);
};
template <>
struct FieldCodec<Color> {
  // [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
  static void Read(const Json& j, Color& out, LoadContext& ctx);
};
template <>
struct FieldCodec<TemplateRef> {
  static void Read(const Json& j, TemplateRef& out, LoadContext& ctx);
};
template <>
struct FieldCodec<AssetPath> {
  static void Read(const Json& j, AssetPath& out, LoadContext& ctx);
};

namespace registry_detail {
void ReadEntityRef(const Json& j, LoadContext& ctx, std::function<void(Entity*)> apply);
// Reports a reference to an entity that lacks the component the field wants.
void ReportMissingComponent(const Entity& e, const std::type_info& type, LoadContext& ctx);
}  // namespace registry_detail

// "@id" of an entity in the same file, or null. For a component type, the first
// component of that type on the entity.
template <class T>
struct FieldCodec<Ref<T>> {
  static void Read(const Json& j, Ref<T>& out, LoadContext& ctx) {
    Ref<T>* slot = &out;
    LoadContext* c = &ctx;
    registry_detail::ReadEntityRef(j, ctx, [slot, c](Entity* e) {
      if constexpr (std::is_same_v<T, Entity>) {
        *slot = Ref<T>(e);
      } else {
        T* comp = e ? e->template Get<T>() : nullptr;
        if (e && !comp) registry_detail::ReportMissingComponent(*e, typeid(T), *c);
        *slot = Ref<T>(comp);
      }
    });
  }
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static void Read(const Json& j, std::vector<T>& out, LoadContext& ctx) {
    if (!j.is_array()) {
      ctx.Error("expected a list, got " + JsonTypeName(j));
      return;
    }
    // Reference fields keep pointers into the list until the second pass: size it once.
    out.clear();
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) FieldCodec<T>::Read(j[i], out[i], ctx);
  }
};

template <class T, std::size_t N>
struct FieldCodec<std::array<T, N>> {
  static void Read(const Json& j, std::array<T, N>& out, LoadContext& ctx) {
    if (!j.is_array() || j.size() != N) {
      ctx.Error("expected a list of " + std::to_string(N) + " values");
      return;
    }
    for (std::size_t i = 0; i < N; ++i) FieldCodec<T>::Read(j[i], out[i], ctx);
  }
};

// Enumerations load from their integer value, or from a name when EnumNames<E> lists them.
template <class E>
struct EnumNames {
  static constexpr std::array<std::pair<const char*, int>, 0> names{};
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Read(const Json& j, E& out, LoadContext& ctx) {
    if (j.is_number_integer()) {
      out = static_cast<E>(j.get<int>());
      return;
    }
    if (j.is_string()) {
      for (const auto& [name, value] : EnumNames<E>::names)
        if (j.get<std::string>() == name) {
          out = static_cast<E>(value);
          return;
        }
      std::string known;
      for (const auto& [name, value] : EnumNames<E>::names) known += std::string(known.empty() ? "" : ", ") + name;
      ctx.Error("unknown value \"" + j.get<std::string>() + "\"" +
                (known.empty() ? std::string() : " (known: " + known + ")"));
      return;
    }
    ctx.Error("expected a whole number or a name, got " + JsonTypeName(j));
  }
};

// What a required field lacks after loading, "" when it is complete. Defined for the
// kinds of field that point at other content.
template <class F>
struct RequiredCheck;
template <class F>
concept CanBeRequired = requires(const F& f) {
  { RequiredCheck<F>::Missing(f) } -> std::same_as<std::string>;
};
template <class T>
struct RequiredCheck<Ref<T>> {
  static std::string Missing(const Ref<T>& r) { return r ? "" : "is not set"; }
};
template <>
struct RequiredCheck<TemplateRef> {
  static std::string Missing(const TemplateRef& t) { return t ? "" : "names no template"; }
};
template <>
struct RequiredCheck<AssetPath> {
  static std::string Missing(const AssetPath& a) { return a ? "" : "names no asset"; }
};
template <class T>
  requires CanBeRequired<T>
struct RequiredCheck<std::vector<T>> {
  static std::string Missing(const std::vector<T>& list) {
    if (list.empty()) return "is an empty list";
    for (std::size_t i = 0; i < list.size(); ++i)
      if (std::string what = RequiredCheck<T>::Missing(list[i]); !what.empty())
        return "entry " + std::to_string(i) + " " + what;
    return "";
  }
};


// Thrown while a component class registers when its Bind table marks a field required
// that no load can check (a number, a text): a programming error, found on the first start.
struct BindError : std::logic_error {
  using std::logic_error::logic_error;
};

template <class T>
class FieldList {
 public:
  template <class F, class Owner>
  FieldList& Field(const char* name, F Owner::*member) {
    static_assert(std::is_base_of_v<Owner, T>, "the field must belong to the class or a base");
    FieldInfo info{name, [member](void* object, const Json& j, LoadContext& ctx) {
                     T* self = static_cast<T*>(object);
                     FieldCodec<F>::Read(j, self->*member, ctx);
                   }};
    if constexpr (CanBeRequired<F>)
      info.missing = [member](const void* object) {
        return RequiredCheck<F>::Missing(static_cast<const T*>(object)->*member);
      };
    fields_.push_back(std::move(info));
    return *this;
  }
  std::vector<FieldInfo>& fields() { return fields_; }

 private:
  std::vector<FieldInfo> fields_;
};

namespace registry_detail {
void ReadRecord(const Json& j, void* object, const std::vector<FieldInfo>& fields,
                const char* type_name, LoadContext& ctx);
}

// Records (plain structs with a static BindFields) load from a JSON object by field name.
template <class T>
struct FieldCodec<T, std::void_t<decltype(T::BindFields(std::declval<FieldList<T>&>()))>> {
  static const std::vector<FieldInfo>& Fields() {
    static const std::vector<FieldInfo> fields = [] {
      FieldList<T> list;
      T::BindFields(list);
      return list.fields();
    }();
    return fields;
  }
  static void Read(const Json& j, T& out, LoadContext& ctx) {
    registry_detail::ReadRecord(j, &out, Fields(), typeid(T).name(), ctx);
  }
};

// ---------------------------------------------------------------- methods

namespace registry_detail {
template <class A> struct ArgOf {
  // Enumerations are called with their integer value.
  static_assert(std::is_enum_v<A>, "a by-name method takes nothing, or one bool, int, float, string, entity or enum");
  static constexpr ArgKind kind = ArgKind::Int;
};
template <> struct ArgOf<bool> { static constexpr ArgKind kind = ArgKind::Bool; };
template <> struct ArgOf<int> { static constexpr ArgKind kind = ArgKind::Int; };
template <> struct ArgOf<float> { static constexpr ArgKind kind = ArgKind::Float; };
template <> struct ArgOf<std::string> { static constexpr ArgKind kind = ArgKind::String; };
template <> struct ArgOf<const std::string&> { static constexpr ArgKind kind = ArgKind::String; };
template <> struct ArgOf<Entity*> { static constexpr ArgKind kind = ArgKind::Entity; };
Entity* EntityFromValue(const Value& v);

template <class A>
decltype(auto) Unpack(const Value& v) {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, Entity*>) return EntityFromValue(v);
  else if constexpr (std::is_enum_v<D>) return static_cast<D>(std::get<int>(v));
  else return std::get<D>(v);
}
}  // namespace registry_detail

template <class T>
class ClassBuilder : public FieldList<T> {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class F, class Owner>
  ClassBuilder& Field(const char* name, F Owner::*member) {
    FieldList<T>::Field(name, member);
    return *this;
  }
  // Marks the field declared just before as one the component cannot run without: the
  // loader refuses content that leaves it empty.
  ClassBuilder& Required() {
    auto& fields = this->fields();
    if (fields.empty()) throw BindError("Required() must follow the Field it marks");
    FieldInfo& last = fields.back();
    if (!last.missing)
      throw BindError("field \"" + last.name +
                      "\" cannot be required: only references, templates, assets and lists of them can");
    last.required = true;
    return *this;
  }

  template <class Owner>
  ClassBuilder& Method(const char* name, void (Owner::*fn)()) {
    static_assert(std::is_base_of_v<Owner, T>);
    info_.methods[name] = MethodInfo{name, ArgKind::None, [fn](Component& self, const Value&) {
                                       (static_cast<T&>(self).*fn)();
                                     }};
    return *this;
  }
  // The class-wide pointer `slot` follows `rule` (see single_instance.h). The slot may
  // be a base class's, so a platform's subclass fills the facade's one instance.
  template <class S>
  ClassBuilder& SingleInstance(S** slot, InstanceRule rule) {
    static_assert(std::is_base_of_v<S, T>, "the slot must hold the class or one of its bases");
    info_.instance_rule = [slot, rule](Component& self, InstanceMoment moment) {
      ApplyInstanceRule<S>(*slot, static_cast<T&>(self), rule, moment);
    };
    info_.current_instance = [slot]() -> Component* { return *slot; };
    return *this;
  }

  // Rules a loaded component must keep beyond its fields' types (counts, ranges, fields
  // that depend on each other); a broken rule stops the load like a bad field does.
  ClassBuilder& ContentRules(void (T::*fn)(ContentCheck&) const) {
    info_.content_check = [fn](const Component& self, ContentCheck& check) { (static_cast<const T&>(self).*fn)(check); };
    return *this;
  }

  template <class Owner, class A>
  ClassBuilder& Method(const char* name, void (Owner::*fn)(A)) {
    static_assert(std::is_base_of_v<Owner, T>);
    constexpr ArgKind kind = registry_detail::ArgOf<A>::kind;
    info_.methods[name] = MethodInfo{name, kind, [fn](Component& self, const Value& v) {
                                       (static_cast<T&>(self).*fn)(registry_detail::Unpack<A>(v));
                                     }};
    return *this;
  }

 private:
  ClassInfo& info_;
};

class Registry {
 public:
  // Registers component class T under `name`; T::Bind(ClassBuilder<T>&) declares its
  // fields and methods (optional for classes with neither).
  template <class T>
  ClassInfo& Add(const char* name) {
    static_assert(std::is_base_of_v<Component, T>);
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->type = std::type_index(typeid(T));
    ClassInfo* raw = info.get();
    info->create = [raw]() -> std::unique_ptr<Component> {
      auto c = std::make_unique<T>();
      SetClassInfo(*c, raw);
      return c;
    };
    info->has_frame = !std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>;
    info->has_physics_step = !std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>;
    ClassBuilder<T> builder(*info);
    if constexpr (requires { T::Bind(builder); }) T::Bind(builder);
    info->fields = std::move(builder.fields());
    return Insert(std::move(info));
  }

  const ClassInfo* Find(std::string_view name) const;
  const ClassInfo* Find(std::type_index type) const;
  template <class T> const ClassInfo* Find() const { return Find(std::type_index(typeid(T))); }
  std::vector<std::string> Names() const;

 private:
  static void SetClassInfo(Component& c, const ClassInfo* info);
  ClassInfo& Insert(std::unique_ptr<ClassInfo> info);
  std::vector<std::unique_ptr<ClassInfo>> classes_;
  std::unordered_map<std::string, ClassInfo*> by_name_;
  std::unordered_map<std::type_index, ClassInfo*> by_type_;
};

}  // namespace vantage
