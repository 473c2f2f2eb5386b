#pragma once
// References that outlive a frame. A Ref<T> points at an entity (T = Entity) or at a
// component of one, and reads as null once that entity is destroyed.
#include "engine/core/handle.h"

namespace vantage {

class Entity;
class Component;

// Whether `h` names a live entity of the running engine.
bool EntityAlive(EntityHandle h);
EntityHandle HandleOf(const Entity& e);
EntityHandle HandleOf(const Component& c);

template <class T = Entity>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) handle_ = HandleOf(*p);
  }
  T* get() const { return (ptr_ && EntityAlive(handle_)) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  EntityHandle handle() const { return handle_; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
  friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

 private:
  EntityHandle handle_;
  T* ptr_ = nullptr;
};

using EntityRef = Ref<Entity>;

}  // namespace vantage
