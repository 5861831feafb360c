#pragma once
// Scene objects and the components attached to them.
//
// A GameObject has a name, a tag, an active flag, a parent and children in
// drawing order (later children are drawn on top), a placement rectangle and
// components. Objects are owned by the Engine; game code keeps Ref<T> handles,
// which turn empty once the object is destroyed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/routine.hpp"
#include "platform/engine/types.hpp"

namespace hf::engine {

class Engine;
class GameObject;
class Component;
class Inspector;

// Weak handle to a component or object. Empty when never set, or once the
// object it belongs to has been destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p ? std::weak_ptr<T>(std::static_pointer_cast<T>(p->SharedSelf())) : std::weak_ptr<T>()) {}
  template <class U>
  Ref(const std::shared_ptr<U>& p) : ptr_(p) {}

  T* get() const {
    auto s = ptr_.lock();
    if (!s || s->IsDestroyed()) return nullptr;
    return s.get();
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() { ptr_.reset(); }

 private:
  std::weak_ptr<T> ptr_;
};

// Placement rectangle. Positions are relative to the anchor point inside the
// parent's rectangle, in canvas units with y pointing up; `position` is both
// the anchored and the local position (z is kept but not drawn).
struct RectTransform {
  Vec3 position{};
  Vec2 sizeDelta{100, 100};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec3 localScale{1, 1, 1};

  Vec2 anchoredPosition() const { return {position.x, position.y}; }
  void setAnchoredPosition(Vec2 p) { position.x = p.x; position.y = p.y; }
  // Stretch to fill the parent.
  void Stretch() { anchorMin = {0, 0}; anchorMax = {1, 1}; sizeDelta = {0, 0}; }
};

// Arguments of an operation run by name (from the automation script or a
// screen control).
using Args = std::vector<std::string>;

class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  // Copies made from a template keep the plain fields, never the identity.
  Component(const Component& other) : std::enable_shared_from_this<Component>(), enabled(other.enabled) {}
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  // Type name as scripts and logs know it ("UserData", "Button" ...).
  virtual std::string_view TypeName() const = 0;
  virtual std::shared_ptr<Component> Clone() const = 0;

  // Lifecycle hooks, all on the frame thread.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  // The default does nothing, and tells the frame loop that this type needs
  // no call every frame.
  virtual void Update();
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*focus*/) {}
  // A tap that reached this object.
  virtual void OnPointerClick() {}
  // A press that began on this object was released over `target` (another
  // object); true when this component used it as a drag.
  virtual bool OnDragOnto(GameObject* /*target*/) { return false; }
  // Plain fields under their own names, for `get` and `state`.
  virtual void Inspect(Inspector& /*out*/) const {}

  GameObject* gameObject() const { return owner_; }
  bool IsDestroyed() const;
  // Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;
  void SetEnabled(bool on);
  bool enabled = true;

  // Deferred calls: run the operation registered under `name` after `delay`
  // seconds of game time. CancelInvoke drops pending ones.
  void Invoke(const std::string& name, double delay);
  void InvokeRepeating(const std::string& name, double delay, double every);
  void CancelInvoke();
  void CancelInvoke(const std::string& name);
  bool IsInvoking(const std::string& name) const;

  // Timed routines owned by this component.
  RoutineId StartRoutine(Routine routine);
  void StopRoutine(RoutineId id);
  void StopAllRoutines();
  // Routines of this component still running.
  int RunningRoutines() const;

  // Named operations, used by Invoke, by screen controls and by scripts.
  void Operation(const std::string& name, std::function<void()> fn);
  void Operation(const std::string& name, std::function<void(const Args&)> fn);
  bool HasOperation(const std::string& name) const;
  // False when no such operation exists.
  bool RunOperation(const std::string& name, const Args& args = {});
  std::vector<std::string> OperationNames() const;

  std::shared_ptr<Component> SharedSelf() { return shared_from_this(); }

  template <class T>
  T* GetComponent() const;

 private:
  friend class GameObject;
  friend class Engine;
  GameObject* owner_ = nullptr;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered, OnDisable pending
  bool noUpdate_ = false;       // its type keeps the default Update
  std::unordered_map<std::string, std::function<void(const Args&)>> operations_;
};

// Gives a component its type name and template copy.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  using Base::Base;
  // Components that cannot be copied (they own locks or threads) are left
  // out of copies made from a template.
  std::shared_ptr<Component> Clone() const override {
    if constexpr (std::is_copy_constructible_v<Derived>) {
      return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    } else {
      return nullptr;
    }
  }
};

#define HF_COMPONENT_NAME(Name) \
  static constexpr std::string_view kTypeName = #Name; \
  std::string_view TypeName() const override { return kTypeName; }

class GameObject : public std::enable_shared_from_this<GameObject> {
 public:
  explicit GameObject(std::string name = "GameObject");
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  std::string name;
  std::string tag = "Untagged";
  RectTransform rect;

  bool activeSelf() const { return active_; }
  // Active and all its parents active; kept up to date as activation and
  // parents change.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool on);

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  // Moves this object under `parent` (nullptr: to the scene root), last in drawing order.
  void SetParent(GameObject* parent);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  void SetSiblingIndex(int index);
  int GetSiblingIndex() const;
  // Direct child by name, or a path "a/b/c" below this object.
  GameObject* Find(std::string_view path) const;
  // First object of that name anywhere below this one.
  GameObject* FindDeep(std::string_view name) const;

  template <class T, class... A>
  T* AddComponent(A&&... args);
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
  Component* GetComponentByName(std::string_view typeName) const;

  bool IsDestroyed() const { return destroyed_ || pendingDestroy_; }
  bool survivesSceneLoad() const { return keep_; }
  std::shared_ptr<GameObject> SharedSelf() { return shared_from_this(); }
  // "Parent/Child/name" from the root.
  std::string Path() const;

 private:
  friend class Engine;
  friend class Component;
  Component* Attach(std::shared_ptr<Component> c);
  void PropagateActive(bool wasActive);
  // Recomputes the cached hierarchy state here and below.
  void RefreshActive();
  void* FindComponent(const void* key, void* (*cast)(Component*)) const;

  Engine* engine_ = nullptr;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::shared_ptr<Component>> components_;
  // Typed lookups answered before (nullptr: none of that type); cleared when
  // a component is added.
  mutable std::vector<std::pair<const void*, void*>> lookups_;
  bool active_ = true;
  bool activeInHierarchy_ = true;
  bool destroyed_ = false;
  bool pendingDestroy_ = false;
  bool keep_ = false;
};

template <class T, class... A>
T* GameObject::AddComponent(A&&... args) {
  auto c = std::make_shared<T>(std::forward<A>(args)...);
  T* raw = c.get();
  Attach(std::move(c));
  return raw;
}

namespace detail {
// One address per component type, the key of the typed lookups.
template <class T>
inline const void* TypeKey() {
  static const char key = 0;
  return &key;
}
template <class T>
void* CastTo(Component* c) {
  return dynamic_cast<T*>(c);
}
}  // namespace detail

template <class T>
T* GameObject::GetComponent() const {
  const void* key = detail::TypeKey<T>();
  for (auto& [k, c] : lookups_)
    if (k == key) return static_cast<T*>(c);
  return static_cast<T*>(FindComponent(key, &detail::CastTo<T>));
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (auto* t = GetComponent<T>()) return t;
  for (auto* ch : children_)
    if (auto* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  std::vector<const GameObject*> stack{this};
  while (!stack.empty()) {
    const GameObject* g = stack.back();
    stack.pop_back();
    if (!includeInactive && !g->activeInHierarchy()) continue;
    for (auto& c : g->components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

template <class T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}

}  // namespace hf::engine
