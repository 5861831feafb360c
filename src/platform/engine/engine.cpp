#include "platform/engine/engine.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/engine/log.hpp"

// POSIX leaves this declaration to the program. OpenURL passes it on so that the opener inherits
// the environment.
extern char** environ;

namespace hf::engine {
namespace {
Engine* g_current = nullptr;
// A frame longer than this (a stall) counts as this long.
constexpr double kLongestFrame = 0.25;

std::size_t ThisThread() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }
}  // namespace

Engine::Engine() : rng_(std::random_device{}()), frameThreadId_(ThisThread()) {
  // Engines nest like a stack: the newest is current and its destructor brings back the one
  // before. They have to go in reverse order of creation, because `previous_` is a plain pointer.
  previous_ = g_current;
  g_current = this;
}

Engine::~Engine() {
  // Runs while this engine can still be the current one, so OnDisable and OnDestroy hooks reach it
  // through Current().
  Shutdown();
  if (g_current == this) g_current = previous_;
}

Engine& Engine::Current() {
  // Nothing makes an engine on the quiet: one made here would run no frames,
  // so whatever reached it (a deferred call, a routine, an object) would be
  // lost without a word.
  if (!g_current) throw std::logic_error("no engine: make an engine::Engine before using one");
  return *g_current;
}

bool Engine::HasCurrent() { return g_current != nullptr; }

bool Engine::IsFrameThread() const { return ThisThread() == frameThreadId_; }

// ---------------------------------------------------------------- objects

void Engine::Register(std::shared_ptr<GameObject> obj, GameObject* parent) {
  obj->engine_ = this;
  obj->parent_ = parent;
  // An object is active when its own flag and its parent's result both are, so a parent must have
  // its result before its children are registered.
  obj->activeInHierarchy_ = obj->active_ && (!parent || parent->activeInHierarchy_);
  (parent ? parent->children_ : roots_).push_back(obj.get());
  updatesDirty_ = true;
  // Last, because the move empties `obj`, which the lines above still use.
  objects_.push_back(std::move(obj));
}

GameObject* Engine::CreateObject(std::string name, GameObject* parent) {
  auto obj = std::make_shared<GameObject>(std::move(name));
  GameObject* raw = obj.get();
  Register(std::move(obj), parent);
  return raw;
}

GameObject* Engine::CloneTree(const GameObject& src, GameObject* parent) {
  auto obj = std::make_shared<GameObject>(src.name);
  GameObject* raw = obj.get();
  raw->tag = src.tag;
  raw->rect = src.rect;
  // Copied before Register, which works out activeInHierarchy_ from this flag.
  raw->active_ = src.active_;
  Register(std::move(obj), parent);
  // Components and children are attached before any hook runs, so Awake of
  // a copied component sees its whole copied subtree.
  for (auto& c : src.components_) {
    auto copy = c->Clone();
    if (!copy) {
      log::Warning("Instantiate: a " + std::string(c->TypeName()) + " cannot be copied; left out of '" + src.name + "'");
      continue;
    }
    copy->owner_ = raw;
    raw->components_.push_back(std::move(copy));
    raw->lookups_.clear();
  }
  for (auto* child : src.children_)
    if (!child->IsDestroyed()) CloneTree(*child, raw);
  return raw;
}

GameObject* Engine::Instantiate(const GameObject& templ, GameObject* parent) {
  GameObject* root = CloneTree(templ, parent);
  if (root->activeInHierarchy()) {
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      if (!g->active_) continue;
      order.push_back(g);
      // Pushed in reverse so that the stack gives the children back in order: for A, B it pushes
      // B, A and pops A first. The whole order is fixed before a hook runs, since hooks may change
      // the tree.
      for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(*it);
    }
    for (auto* g : order) {
      auto comps = g->components_;
      for (auto& c : comps) {
        Awaken(c.get());
        // A disabled component on an active object gets Awake but no OnEnable. Objects switched
        // off are not in `order`, so their components get neither here.
        if (c->enabled) Enable(c.get());
      }
    }
  }
  return root;
}

void Engine::Destroy(GameObject* obj) {
  // An object already marked is left alone, so destroying it twice in a frame does no more than
  // once.
  if (!obj || obj->destroyed_ || obj->pendingDestroy_) return;
  std::vector<GameObject*> stack{obj};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    // The whole subtree is marked at once, although the objects stay in the tree until
    // FlushDestroyed.
    g->pendingDestroy_ = true;
    for (auto* c : g->children_) stack.push_back(c);
  }
  destroyPending_ = true;
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  if (obj->parent_) {
    log::Warning("DontDestroyOnLoad only works for root objects: '" + obj->name + "'");
    return;
  }
  // DoLoadScene passes over a root with this flag, and its children stay with it.
  obj->keep_ = true;
}

void Engine::DestroyNow(GameObject* obj) {
  // Children first go with their parent: deliver hooks top-down.
  std::vector<GameObject*> order;
  std::vector<GameObject*> stack{obj};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    order.push_back(g);
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) stack.push_back(*it);
  }
  updatesDirty_ = true;
  // Two passes: OnDisable reaches the whole subtree before the first OnDestroy, while parents,
  // children and owners are still linked.
  for (auto* g : order) {
    auto comps = g->components_;
    for (auto& c : comps) {
      if (c->enabledCalled_) {
        // Cleared before the call, so a hook that leads back here does not get a second OnDisable.
        c->enabledCalled_ = false;
        c->OnDisable();
      }
    }
  }
  for (auto* g : order) {
    auto comps = g->components_;
    for (auto& c : comps) {
      // Delayed calls and routines are cut off before OnDestroy, so nothing set up earlier can run
      // on a component that is gone.
      CancelInvokes(c.get(), nullptr);
      StopRoutines(c.get());
      if (c->awoken_) c->OnDestroy();
    }
    g->destroyed_ = true;
  }
  auto& sib = obj->parent_ ? obj->parent_->children_ : roots_;
  sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
  obj->parent_ = nullptr;
  obj->activeInHierarchy_ = obj->active_;
  for (auto* g : order) {
    g->children_.clear();
    // Someone may still hold the component; a null owner is how Enable and RunUpdates see that it
    // is detached.
    for (auto& c : g->components_) c->owner_ = nullptr;
  }
  // A partition, not remove_if: the destroyed objects must arrive intact at the tail so that they
  // can be moved to `released_`.
  auto gone = std::stable_partition(objects_.begin(), objects_.end(),
                                    [](const std::shared_ptr<GameObject>& o) { return !o->destroyed_; });
  // The frame loop may be walking its list of components: what goes while
  // it runs is freed once it is done.
  if (updating_) std::move(gone, objects_.end(), std::back_inserter(released_));
  objects_.erase(gone, objects_.end());
}

void Engine::FlushDestroyed() {
  while (destroyPending_) {
    // Cleared before the work, so a Destroy called from a hook raises it again and gets another
    // round.
    destroyPending_ = false;
    // Topmost marked objects: their children go with them.
    std::vector<GameObject*> tops;
    for (auto& o : objects_)
      if (o->pendingDestroy_ && !o->destroyed_ && !(o->parent_ && o->parent_->pendingDestroy_))
        tops.push_back(o.get());
    for (auto* t : tops)
      if (!t->destroyed_) DestroyNow(t);
  }
}

GameObject* Engine::FindImpl(std::string_view path, bool includeInactive) const {
  auto ok = [&](const GameObject* g) {
    return !g->IsDestroyed() && (includeInactive || g->activeInHierarchy());
  };
  auto slash = path.find('/');
  if (slash == std::string_view::npos) {
    GameObject* found = nullptr;
    // The walk cannot be stopped early, so the test of `found` is what keeps the first match in
    // tree order.
    ForEachObject([&](GameObject& g) {
      if (!found && g.name == path && ok(&g)) found = &g;
    });
    return found;
  }
  // A path: its first element may be any object, not only a root.
  std::string_view head = path.substr(0, slash), rest = path.substr(slash + 1);
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& g) {
    // For "Menu/Play" the search goes on after a Menu without a matching Play, so a second object
    // named Menu can still supply the answer.
    if (found || g.name != head || g.IsDestroyed()) return;
    GameObject* hit = g.Find(rest);
    if (hit && ok(hit)) found = hit;
  });
  return found;
}

GameObject* Engine::Find(std::string_view p) const { return FindImpl(p, false); }
GameObject* Engine::FindIncludingInactive(std::string_view p) const { return FindImpl(p, true); }

GameObject* Engine::FindWithTag(std::string_view tag) const {
  GameObject* found = nullptr;
  ForEachObject([&](GameObject& g) {
    if (!found && g.tag == tag && g.activeInHierarchy()) found = &g;
  });
  return found;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  ForEachObject([&](GameObject& g) {
    if (g.tag == tag && g.activeInHierarchy()) out.push_back(&g);
  });
  return out;
}

Component* Engine::FindComponentByName(std::string_view typeName, bool includeInactive) const {
  Component* found = nullptr;
  // Prefer a component on an active object.
  ForEachObject([&](GameObject& g) {
    if (found || !g.activeInHierarchy()) return;
    found = g.GetComponentByName(typeName);
  });
  if (!found && includeInactive)
    ForEachObject([&](GameObject& g) {
      if (!found) found = g.GetComponentByName(typeName);
    });
  return found;
}

void Engine::ForEachObject(const std::function<void(GameObject&)>& fn) const {
  std::function<void(GameObject*)> walk = [&](GameObject* g) {
    if (g->IsDestroyed()) return;
    fn(*g);
    for (auto* c : g->children_) walk(c);
  };
  // A copy, so that `fn` may add a root object; such an object is not visited in this walk.
  auto roots = roots_;
  for (auto* r : roots) walk(r);
}

// ---------------------------------------------------------------- lifecycle

void Engine::Awaken(Component* c) {
  if (c->awoken_) return;
  // Set before the call, so that an Awake which leads back here does not run twice.
  c->awoken_ = true;
  c->Awake();
}

void Engine::Enable(Component* c) {
  if (c->enabledCalled_ || !c->enabled || !c->owner_ || !c->owner_->activeInHierarchy()) return;
  // Guarantees that Awake comes before OnEnable, also for a component that was not awake yet when
  // its object became active.
  Awaken(c);
  c->enabledCalled_ = true;
  c->OnEnable();
}

void Engine::Disable(Component* c) {
  // OnDisable is delivered only as the partner of an earlier OnEnable.
  if (!c->enabledCalled_) return;
  c->enabledCalled_ = false;
  c->OnDisable();
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
  scenes_[name] = std::move(builder);
}

bool Engine::HasScene(const std::string& name) const { return scenes_.count(name) > 0; }

void Engine::LoadScene(const std::string& name) {
  if (!HasScene(name)) {
    log::Error("Scene '" + name + "' is not registered");
    return;
  }
  // A second request before the frame ends replaces the first.
  pendingScene_ = name;
}

void Engine::DoLoadScene() {
  // The name is copied and the request cleared first, so a LoadScene made by a hook or by the
  // builder survives as a new request for the next frame.
  std::string name = *pendingScene_;
  pendingScene_.reset();
  for (auto* r : std::vector<GameObject*>(roots_))
    if (!r->keep_) Destroy(r);
  // Flushed here so that the old objects' OnDestroy hooks run before the scene name changes and
  // the new scene is built.
  FlushDestroyed();
  activeScene_ = name;
  scenes_[name](*this);
}

// ---------------------------------------------------------------- deferred calls

void Engine::AddInvoke(Component* c, const std::string& name, double delay, double every) {
  if (!c->HasOperation(name)) {
    log::Warning("Invoke: '" + std::string(c->TypeName()) + "' has no operation '" + name + "'");
    return;
  }
  // A negative delay counts as 0, and a negative `every` marks a call that runs once. The owner is
  // held weakly, so a waiting call does not keep a component alive.
  invokes_.push_back({c->weak_from_this(), name, time_.time + std::max(delay, 0.0), every, ++invokeSeq_});
}

void Engine::CancelInvokes(Component* c, const std::string* name) {
  invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                [&](const PendingInvoke& p) {
                                  // Entries whose owner has been freed are dropped along the way,
                                  // whichever component `c` is, as long as the name fits.
                                  auto o = p.owner.lock();
                                  return (!o || o.get() == c) && (!name || p.name == *name);
                                }),
                 invokes_.end());
}

bool Engine::HasInvoke(const Component* c, const std::string& name) const {
  for (auto& p : invokes_) {
    auto o = p.owner.lock();
    if (o && o.get() == c && p.name == name) return true;
  }
  return false;
}

void Engine::RunInvokes() {
  // Calls due now, in due order; calls added while running wait for the next frame.
  std::vector<uint64_t> due;
  std::vector<std::pair<double, uint64_t>> order;
  for (auto& p : invokes_)
    if (p.due <= time_.time + 1e-9) order.push_back({p.due, p.seq});
  // Sorted by due time and then by sequence number, so calls due at the same moment run in the
  // order they were made.
  std::sort(order.begin(), order.end());
  for (const auto& entry : order) {
    const uint64_t seq = entry.second;
    // Looked up afresh by number, because the calls already run may have added or removed entries
    // and moved the others.
    auto it = std::find_if(invokes_.begin(), invokes_.end(), [&](auto& p) { return p.seq == seq; });
    if (it == invokes_.end()) continue;  // cancelled by an earlier call
    // Owner and name are taken out before the entry may be erased, and the lock keeps the
    // component alive during its own call.
    auto owner = it->owner.lock();
    std::string name = it->name;
    if (it->every >= 0) {
      // The next time is counted from the due time, not from now, so lateness does not add up:
      // with an interval of 1, a call due at 3.00 and run at 3.01 is next due at 4.00. An interval
      // of 0 steps by the frame time, or by a tiny amount while game time stands still.
      it->due += it->every > 0 ? it->every : time_.deltaTime > 0 ? time_.deltaTime : 1e-6;
    } else {
      invokes_.erase(it);
    }
    if (!owner || owner->IsDestroyed()) continue;
    owner->RunOperation(name);
  }
}

// ---------------------------------------------------------------- routines

void Wait::await_suspend(Routine::Handle h) const noexcept { Engine::Current().SuspendFor(h, seconds); }
void NextFrame::await_suspend(Routine::Handle h) const noexcept { Engine::Current().SuspendFrame(h); }

void Engine::SuspendFor(Routine::Handle h, double seconds) {
  h.promise().wakeAt = time_.time + std::max(seconds, 0.0);
  // Even a wait of 0 seconds lasts until the next frame, so a loop of such waits cannot spin
  // inside one frame.
  h.promise().wakeFrame = time_.frameCount + 1;
}

void Engine::SuspendFrame(Routine::Handle h) {
  // The time condition is already met, so the frame count alone decides and the routine goes on
  // even when the time scale is 0.
  h.promise().wakeAt = time_.time;
  h.promise().wakeFrame = time_.frameCount + 1;
}

RoutineId Engine::AddRoutine(Component* c, Routine r) {
  // Release hands the coroutine over, and from here on this engine has to destroy it. An empty
  // routine gives the id 0, which is not stored.
  auto h = r.Release();
  if (!h) return 0;
  RoutineId id = nextRoutine_++;
  // Stored before the first Resume, which finds the routine by its id; the body may also stop
  // itself at once.
  routines_[id] = RoutineEntry{c->weak_from_this(), c, h};
  Resume(id);  // runs until its first wait
  return id;
}

void Engine::Resume(RoutineId id) {
  auto it = routines_.find(id);
  if (it == routines_.end()) return;
  RoutineId outer = runningRoutine_;
  runningRoutine_ = id;
  it->second.running = true;
  auto h = it->second.handle;
  h.resume();
  runningRoutine_ = outer;
  it = routines_.find(id);
  if (it == routines_.end()) return;
  it->second.running = false;
  if (h.promise().error) {
    log::RunSafely("Routine", [&] { std::rethrow_exception(h.promise().error); });
  }
  if (it->second.stopped || h.promise().done) {
    h.destroy();
    routines_.erase(it);
  }
}

void Engine::StopRoutine(RoutineId id) {
  auto it = routines_.find(id);
  if (it == routines_.end()) return;
  // A running routine is still on the call stack, and a coroutine may be destroyed only while it
  // is suspended. Resume frees it once control comes back.
  if (it->second.running) {
    it->second.stopped = true;  // freed once it suspends
    return;
  }
  it->second.handle.destroy();
  routines_.erase(it);
}

void Engine::StopRoutines(const Component* c) {
  // The ids are gathered first, because StopRoutine erases from the map this loop walks.
  std::vector<RoutineId> ids;
  for (auto& [id, r] : routines_)
    if (r.ownerRaw == c) ids.push_back(id);
  for (auto id : ids) StopRoutine(id);
}

int Engine::CountRoutines(const Component* c) const {
  int n = 0;
  for (auto& [id, r] : routines_)
    if (r.ownerRaw == c && !r.stopped) ++n;
  return n;
}

void Engine::RunRoutines() {
  std::vector<RoutineId> due;
  for (auto& [id, r] : routines_) {
    if (r.stopped || r.running) continue;
    auto& p = r.handle.promise();
    // The 1e-9 covers rounding: 30 frames of 1/60 s may add up to slightly less than 0.5 and would
    // otherwise make a wait of 0.5 s one frame longer.
    if (time_.frameCount >= p.wakeFrame && time_.time + 1e-9 >= p.wakeAt) due.push_back(id);
  }
  for (auto id : due) {
    auto it = routines_.find(id);
    // Checked again, since a routine resumed earlier in this pass may have stopped this one.
    if (it == routines_.end() || it->second.stopped) continue;
    auto owner = it->second.owner.lock();
    if (!owner || owner->IsDestroyed()) {
      StopRoutine(id);
      continue;
    }
    Resume(id);
  }
}

// ---------------------------------------------------------------- frame loop

// The components of active objects in drawing order (roots first, children
// in order, each object's components in the order they were added), less
// those that have started and keep the default Update. Rebuilt only after
// objects, activation or order changed; hidden subtrees are never walked.
void Engine::RebuildUpdateList() {
  updatesDirty_ = false;
  updateList_.clear();
  unstarted_ = false;
  walkStack_.clear();
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) walkStack_.push_back(*it);
  while (!walkStack_.empty()) {
    GameObject* g = walkStack_.back();
    walkStack_.pop_back();
    if (g->IsDestroyed() || !g->activeInHierarchy_) continue;
    for (auto& c : g->components_) {
      // A component that has not started stays in the list even without an Update of its own,
      // because its Start is still owed.
      if (c->started_ && c->noUpdate_) continue;
      unstarted_ = unstarted_ || !c->started_;
      updateList_.push_back(c.get());
    }
    for (auto it = g->children_.rbegin(); it != g->children_.rend(); ++it) walkStack_.push_back(*it);
  }
}

void Engine::RunUpdates() {
  if (updatesDirty_) RebuildUpdateList();
  updating_ = true;
  // Components added during this frame wait for the next one; the list
  // itself only changes between frames.
  const size_t n = updateList_.size();
  if (unstarted_) {
    unstarted_ = false;
    for (size_t i = 0; i < n; ++i) {
      Component* c = updateList_[i];
      if (c->started_) continue;
      if (c->IsDestroyed() || !c->isActiveAndEnabled()) {
        // Raised again so that the next frame tries once more: a component that was disabled or
        // hidden is still waiting for its Start.
        unstarted_ = true;
        continue;
      }
      c->started_ = true;
      c->Start();
    }
  }
  bool prune = false;
  // A separate loop, so the Start calls of this frame come before its first Update. The state is
  // tested again because a Start or an earlier Update may have disabled or hidden a component.
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (!c->started_ || !c->enabled || !c->owner_ || c->owner_->IsDestroyed() || !c->owner_->activeInHierarchy_)
      continue;
    c->Update();
    // Read after the call, since it can change during it. The list is trimmed after the loop so
    // that the indexes stay right.
    prune = prune || c->noUpdate_;
  }
  updating_ = false;
  // Objects destroyed during the walk were kept here so that the plain pointers in the list stayed
  // valid.
  released_.clear();
  // With updatesDirty_ set the list may name components freed just above, so it must not be read
  // here; the next frame rebuilds it.
  if (prune && !updatesDirty_)
    updateList_.erase(std::remove_if(updateList_.begin(), updateList_.end(),
                                     [](const Component* c) { return c->started_ && c->noUpdate_; }),
                      updateList_.end());
}

void Engine::Frame(double realSeconds) {
  if (realSeconds < 0) realSeconds = 0;
  time_.frameCount += 1;
  time_.unscaledDeltaTime = realSeconds;
  // At a time scale of 0.5 a real frame of 0.1 s moves game time by 0.05 s, while the unscaled
  // time moves by the full 0.1 s.
  time_.deltaTime = realSeconds * time_.timeScale;
  time_.unscaledTime += realSeconds;
  time_.time += time_.deltaTime;

  for (auto& hook : settleHooks_) hook();
  queue_.Drain();
  RunInvokes();
  RunRoutines();
  RunUpdates();
  // Removal follows the updates, and the scene change comes last, so the objects of a new scene
  // get their first Start and Update in the next frame.
  FlushDestroyed();
  if (pendingScene_) DoLoadScene();
}

void Engine::Advance(double seconds, double fps) {
  if (clock_.kind() == ClockKind::Real) {
    // The end is fixed up front and the rest is measured anew for each frame, so frames that run
    // long do not add up to a longer wait.
    const double end = ClockSeconds() + seconds;
    for (double left = seconds; left > 1e-9 && !quit_; left = end - ClockSeconds())
      Frame(clock_.NextFrame(std::min(left, kLongestFrame)));
    return;
  }
  const double dt = 1.0 / fps;
  // Whole frames; the remainder (if any) runs as one short frame.
  long frames = static_cast<long>(seconds * fps + 1e-6);
  // 0.51 s at 60 fps gives 30 whole frames and a last one of 0.01 s. The 1e-6 in the count keeps a
  // product such as 29.9999999 from being cut to 29.
  for (long i = 0; i < frames && !quit_; ++i) Frame(dt);
  double rest = seconds - frames * dt;
  // The rest can come out slightly below zero through that allowance or through rounding; the test
  // drops it.
  if (rest > 1e-9 && !quit_) Frame(rest);
}

void Engine::RunFrame() { Frame(clock_.NextFrame(kLongestFrame)); }

// A negative scale becomes 0, so game time can stand still but not run backwards.
void Engine::SetTimeScale(double scale) { time_.timeScale = std::max(0.0, scale); }

// Frame runs the hooks added with `everyFrame`; Settle runs both lists, so the others wait for an
// explicit request.
void Engine::AddSettleHook(std::function<void()> hook, bool everyFrame) {
  (everyFrame ? settleHooks_ : onRequestSettleHooks_).push_back(std::move(hook));
}

void Engine::Settle() {
  for (auto& hook : settleHooks_) hook();
  for (auto& hook : onRequestSettleHooks_) hook();
  // Drained after the hooks, so that work they have queued is done before Settle returns. No frame
  // passes and time does not move.
  queue_.Drain();
}

// ---------------------------------------------------------------- frame clock

namespace {
double WallSeconds() {
  using namespace std::chrono;
  // The steady clock is not affected when the system time is set, so frame lengths cannot turn
  // negative.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

FrameClock::FrameClock(ClockKind kind, double fps) : kind_(kind), frameSeconds_(1.0 / fps) {}

double FrameClock::NextFrame(double most) {
  most = std::max(0.0, most);
  if (kind_ == ClockKind::Simulated) return std::min(frameSeconds_, most);
  double now = WallSeconds();
  // The first call pretends that the last frame was one frame length ago, so it neither sleeps nor
  // reports a huge step.
  if (lastReal_ < 0) lastReal_ = now - frameSeconds_;
  const double due = lastReal_ + std::min(frameSeconds_, most);
  if (now < due) {
    std::this_thread::sleep_for(std::chrono::duration<double>(due - now));
    now = WallSeconds();
  }
  // Time beyond `most` is dropped, not caught up: after a stall of 2 s with a limit of 0.25 the
  // frame counts as 0.25 s and the next one is measured from now.
  const double dt = std::min(now - lastReal_, most);
  lastReal_ = now;
  return dt;
}

double Engine::ClockSeconds() const {
  // Unscaled on the simulated clock, so a time limit measured with it still runs out while the
  // game is paused by a time scale of 0.
  return clock_.kind() == ClockKind::Real ? WallSeconds() : time_.unscaledTime;
}

void Engine::SetFocus(bool focused) {
  focused_ = focused;
  std::vector<std::shared_ptr<Component>> active;
  ForEachObject([&](GameObject& g) {
    if (!g.activeInHierarchy()) return;
    for (auto& c : g.components_)
      if (c->enabled) active.push_back(c);
  });
  for (auto& c : active)
    if (!c->IsDestroyed()) c->OnApplicationFocus(focused);
}

// ---------------------------------------------------------------- services

void Engine::Seed(uint64_t seed) { rng_.seed(seed); }

int Engine::RandomRange(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // The distribution includes both its ends, hence the minus one: RandomRange(1, 4) gives 1, 2 or
  // 3.
  std::uniform_int_distribution<int> d(min, maxExclusive - 1);
  return d(rng_);
}

float Engine::RandomRange(float min, float max) {
  if (max <= min) return min;
  // Inclusive of both ends: draw on a fine integer grid.
  std::uniform_int_distribution<uint32_t> d(0, 1u << 24);
  // A float holds whole numbers up to 2^24 exactly, so the fraction reaches both 0 and 1; a draw
  // of 2^23 gives the middle of the range.
  return min + (max - min) * (static_cast<float>(d(rng_)) / static_cast<float>(1u << 24));
}

void Engine::SetResourceFolders(std::vector<std::filesystem::path> folders) {
  resourceFolders_ = std::move(folders);
}

std::optional<std::string> Engine::LoadTextResource(std::string_view name) const {
  // Names are plain resource names; nothing may climb out of a resource folder.
  if (name.empty() || name.find("..") != std::string_view::npos || name.front() == '/') return std::nullopt;
  for (auto& folder : resourceFolders_) {
    // The bare name is tried before the two extensions, and a folder is finished before the next
    // one is looked at, so earlier folders win.
    for (const char* ext : {"", ".json", ".txt"}) {
      auto p = folder / (std::string(name) + ext);
      std::error_code ec;
      if (!std::filesystem::is_regular_file(p, ec)) continue;
      std::ifstream in(p, std::ios::binary);
      if (!in) continue;
      std::ostringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }
  }
  return std::nullopt;
}

void Engine::SetDataFolder(std::filesystem::path dir) {
  dataFolder_ = std::move(dir);
  // The new folder is created at the next call of DataFolder, not here.
  dataFolderReady_ = false;
}

std::filesystem::path Engine::DefaultDataFolder() {
  // A variable that is set but empty counts as not set.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "harfiyen";
  if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/harfiyen";
  return std::filesystem::temp_directory_path() / "harfiyen";
}

const std::filesystem::path& Engine::DataFolder() {
  if (dataFolder_.empty()) dataFolder_ = DefaultDataFolder();
  if (!dataFolderReady_) {
    std::error_code ec;
    std::filesystem::create_directories(dataFolder_, ec);
    if (ec) log::Error("Cannot create the data folder " + dataFolder_.string() + ": " + ec.message());
    // Replaces the permissions of a folder that already existed too, so that only its owner can
    // enter it.
    std::filesystem::permissions(dataFolder_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    // Set even after a failure, so the attempt and its error message are not repeated on later
    // calls.
    dataFolderReady_ = true;
  }
  return dataFolder_;
}

void Engine::OpenURL(const std::string& url) {
  // Recorded before the switch is tested, so a run with the opener turned off still shows what
  // would have been opened.
  openedUrls_.push_back(url);
  log::Info("Open address: " + url);
  if (!openerEnabled) return;
  // Only web addresses, handed over as one argument: never through a shell.
  if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
    log::Warning("Refused to open a non-web address");
    return;
  }
  pid_t pid;
  std::string prog = "xdg-open";
  // The list has to end with a null pointer. The cast is needed because the interface takes plain
  // char pointers, although it does not change the texts.
  char* argv[] = {prog.data(), const_cast<char*>(url.c_str()), nullptr};
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0) {
    // The child has to be waited for or it would stay behind as a zombie; a detached thread does
    // that without holding up the frame.
    std::thread([pid] {
      int st;
      waitpid(pid, &st, 0);
    }).detach();
  } else {
    log::Warning("No opener for addresses on this system");
  }
}

void Engine::Back() {
  // A copy: the handler may replace itself (a scene load).
  const std::function<bool()> handler = backHandler_;
  // A handler that returns true has dealt with the key; without a handler, or when it returns
  // false, the game quits.
  if (handler && handler()) return;
  Quit();
}

void Engine::Quit() {
  // Just a flag: the current frame still runs to its end, and Advance starts no further one.
  quit_ = true;
  log::Info("Quit requested");
}

void Engine::Shutdown() {
  if (shutDown_) return;
  // Set before the work, so a hook that calls Shutdown, and the destructor after an explicit call,
  // return at once.
  shutDown_ = true;
  pendingScene_.reset();
  for (auto* r : std::vector<GameObject*>(roots_)) Destroy(r);
  FlushDestroyed();
  // The flush has stopped the routines of destroyed components; this frees what is left, such as
  // one started from an OnDestroy hook.
  for (auto& [id, r] : routines_) r.handle.destroy();
  routines_.clear();
  invokes_.clear();
}

}  // namespace hf::engine
