/*
 * Keeps the tree of scene objects consistent as it changes, and hands the components' deferred
 * calls, routines and enable changes to the engine. A change of active flag or parent takes one
 * path: RefreshActive recomputes the cached hierarchy state, then PropagateActive informs the
 * components. An object without a parent sits in the engine's roots_, so the sibling code picks
 * that list or the parent's children_. Changes to the tree or to the set of components mark
 * updatesDirty_ on the engine.
 */
#include "platform/engine/object.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"

namespace hf::engine {

// ---------------------------------------------------------------- Component

void Component::Update() { noUpdate_ = true; }

bool Component::IsDestroyed() const { return !owner_ || owner_->IsDestroyed(); }

bool Component::isActiveAndEnabled() const {
  return enabled && owner_ && !owner_->IsDestroyed() && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
  // Writing the public enabled field directly skips the engine, and a later SetEnabled with the
  // same value stops here.
  if (enabled == on) return;
  enabled = on;
  if (!owner_ || !owner_->engine_) return;
  if (on)
    owner_->engine_->Enable(this);
  else
    owner_->engine_->Disable(this);
}

void Component::Invoke(const std::string& name, double delay) {
  if (owner_ && owner_->engine_) owner_->engine_->AddInvoke(this, name, delay, -1);
}

void Component::InvokeRepeating(const std::string& name, double delay, double every) {
  // A negative interval becomes 0, so it cannot be mistaken for the -1 that Invoke passes for a
  // single call.
  if (owner_ && owner_->engine_) owner_->engine_->AddInvoke(this, name, delay, std::max(every, 0.0));
}

void Component::CancelInvoke() {
  if (owner_ && owner_->engine_) owner_->engine_->CancelInvokes(this, nullptr);
}

void Component::CancelInvoke(const std::string& name) {
  if (owner_ && owner_->engine_) owner_->engine_->CancelInvokes(this, &name);
}

bool Component::IsInvoking(const std::string& name) const {
  return owner_ && owner_->engine_ && owner_->engine_->HasInvoke(this, name);
}

RoutineId Component::StartRoutine(Routine routine) {
  if (!owner_ || !owner_->engine_) return 0;
  // A disabled component may still start routines as long as its object is active. A refused
  // routine is destroyed without running, because a coroutine of this type starts suspended.
  if (!isActiveAndEnabled() && !owner_->activeInHierarchy()) {
    log::Warning(std::string("Routine not started: object '") + owner_->name + "' is inactive");
    return 0;
  }
  return owner_->engine_->AddRoutine(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
  if (owner_ && owner_->engine_) owner_->engine_->StopRoutine(id);
}

void Component::StopAllRoutines() {
  if (owner_ && owner_->engine_) owner_->engine_->StopRoutines(this);
}

int Component::RunningRoutines() const {
  return owner_ && owner_->engine_ ? owner_->engine_->CountRoutines(this) : 0;
}

void Component::Operation(const std::string& name, std::function<void()> fn) {
  // Both overloads fill the same map, so registering a name again replaces the earlier operation
  // whichever form it had.
  operations_[name] = [fn = std::move(fn)](const Args&) { fn(); };
}

void Component::Operation(const std::string& name, std::function<void(const Args&)> fn) {
  operations_[name] = std::move(fn);
}

bool Component::HasOperation(const std::string& name) const { return operations_.count(name) > 0; }

bool Component::RunOperation(const std::string& name, const Args& args) {
  auto it = operations_.find(name);
  if (it == operations_.end()) return false;
  auto fn = it->second;  // the operation may replace itself
  fn(args);
  return true;
}

std::vector<std::string> Component::OperationNames() const {
  std::vector<std::string> out;
  for (auto& [k, v] : operations_) out.push_back(k);
  // The map has no fixed order; sorting makes the list the same from run to run.
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string n) : name(std::move(n)) {}
GameObject::~GameObject() = default;

void GameObject::RefreshActive() {
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    // Parents are popped before their children, so the parent's cached value is already up to date
    // here.
    const bool now = g->active_ && (!g->parent_ || g->parent_->activeInHierarchy_);
    // Below an object whose state did not change nothing changes either.
    if (now == g->activeInHierarchy_ && g != this) continue;
    g->activeInHierarchy_ = now;
    for (auto* c : g->children_) stack.push_back(c);
  }
}

void GameObject::SetActive(bool on) {
  if (active_ == on || destroyed_) return;
  // Must be read before RefreshActive overwrites the cached state, or PropagateActive would see no
  // change.
  bool was = activeInHierarchy();
  active_ = on;
  RefreshActive();
  if (engine_) engine_->updatesDirty_ = true;
  PropagateActive(was);
}

// Delivers OnEnable/OnDisable below this object after its active flag or
// parent changed; `wasActive` is the hierarchy state before the change.
void GameObject::PropagateActive(bool wasActive) {
  bool now = activeInHierarchy();
  // Switching on a child of an inactive parent ends here: the state was false and stays false, so
  // no hook runs.
  if (wasActive == now || !engine_) return;
  // The list is finished before any hook runs, so hooks that add or move children do not disturb
  // the walk.
  std::vector<GameObject*> order;
  std::vector<GameObject*> stack{this};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    // Children already inactive on their own do not change.
    if (g != this && !g->active_) continue;
    order.push_back(g);
    // Pushed in reverse so that the first child is popped first: for A, B the stack gets B, then
    // A.
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(*it);
  }
  for (auto* g : order) {
    // A copy, because a hook may add a component and reallocate the vector; it also keeps these
    // components alive during the loop.
    auto comps = g->components_;
    for (auto& c : comps) {
      if (now) {
        engine_->Awaken(c.get());
        if (c->enabled) engine_->Enable(c.get());
      } else {
        engine_->Disable(c.get());
        // Done for disabled components too, as they may have routines running.
        engine_->StopRoutines(c.get());
      }
    }
  }
}

void GameObject::SetParent(GameObject* parent) {
  if (parent == this || destroyed_) return;
  // Walks up from the new parent. Meeting this object would mean a cycle, and upward walks such as
  // Path would never end.
  for (GameObject* g = parent; g; g = g->parent_)
    if (g == this) {
      log::Warning("SetParent refused: '" + name + "' cannot go below its own child");
      return;
    }
  bool was = activeInHierarchy();
  auto& from = parent_ ? parent_->children_ : engine_->roots_;
  // Removed and then appended even if the parent stays the same, so that call moves the object to
  // last place.
  from.erase(std::remove(from.begin(), from.end(), this), from.end());
  parent_ = parent;
  auto& to = parent_ ? parent_->children_ : engine_->roots_;
  to.push_back(this);
  // Moving back to the root later does not restore the flag.
  if (parent_) keep_ = false;
  RefreshActive();
  engine_->updatesDirty_ = true;
  PropagateActive(was);
}

// The huge index is clamped to the end of the list by SetSiblingIndex.
void GameObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void GameObject::SetAsFirstSibling() { SetSiblingIndex(0); }

void GameObject::SetSiblingIndex(int index) {
  if (!engine_) return;
  auto& sib = parent_ ? parent_->children_ : engine_->roots_;
  // Removed first, so the index counts among the other siblings: in A, B, C, moving A to 1 gives
  // B, A, C.
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
  engine_->updatesDirty_ = true;
}

int GameObject::GetSiblingIndex() const {
  if (!engine_) return 0;
  const auto& sib = parent_ ? parent_->children_ : engine_->roots_;
  auto it = std::find(sib.begin(), sib.end(), this);
  return it == sib.end() ? 0 : static_cast<int>(it - sib.begin());
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* at = this;
  while (!path.empty() && at) {
    auto slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    const GameObject* next = nullptr;
    // The first live child with the name is taken, with no going back: if two children are called
    // "a" and only the second has "b", "a/b" finds nothing.
    for (auto* c : at->children_)
      if (!c->IsDestroyed() && c->name == head) {
        next = c;
        break;
      }
    at = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  // An empty path never leaves this object and gives null, not the object itself.
  return const_cast<GameObject*>(at == this ? nullptr : at);
}

GameObject* GameObject::FindDeep(std::string_view n) const {
  for (auto* c : children_) {
    if (c->IsDestroyed()) continue;
    if (c->name == n) return c;
    // Each child's whole subtree is searched before the next sibling, so a deep match under the
    // first child wins over a direct second child.
    if (auto* d = c->FindDeep(n)) return d;
  }
  return nullptr;
}

Component* GameObject::GetComponentByName(std::string_view typeName) const {
  for (auto& c : components_)
    if (c->TypeName() == typeName) return c.get();
  return nullptr;
}

std::string GameObject::Path() const {
  std::string p = name;
  for (const GameObject* g = parent_; g; g = g->parent_) p = g->name + "/" + p;
  return p;
}

void* GameObject::FindComponent(const void* key, void* (*cast)(Component*)) const {
  void* found = nullptr;
  for (auto& c : components_)
    if ((found = cast(c.get()))) break;
  // A miss is stored as null too, so asking again for an absent type does not repeat the casts.
  lookups_.emplace_back(key, found);
  return found;
}

Component* GameObject::Attach(std::shared_ptr<Component> c) {
  // Set before the engine calls below, so hooks can already reach their object.
  c->owner_ = this;
  components_.push_back(c);
  // A remembered miss would otherwise hide the new component from GetComponent, even inside its
  // own Awake.
  lookups_.clear();
  if (engine_) engine_->updatesDirty_ = true;
  // On an inactive object these calls wait until PropagateActive finds it active.
  if (engine_ && activeInHierarchy()) {
    engine_->Awaken(c.get());
    if (c->enabled) engine_->Enable(c.get());
  }
  return c.get();
}

}  // namespace hf::engine
