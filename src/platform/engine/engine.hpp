#pragma once
// The component runtime: objects, scenes, the frame loop, the game clock,
// deferred calls and timed routines, and the small platform services the
// game reaches through the engine (random numbers, text resources, the data
// folder, reachability, opening an address, quitting).
//
// Order inside one frame:
//   1. per-frame settle hooks (headless runs of the embedded services on the
//      simulated clock: wait for the services' work in flight)
//   2. drain the frame-thread queue
//   3. run due deferred calls, oldest due first
//   4. resume due routines
//   5. Start (first frame of a component), then Update of active components
//   6. destroy what was marked, then load a requested scene
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/frame_queue.hpp"
#include "platform/engine/object.hpp"

namespace hf::engine {

// The game clock as components read it.
struct Time {
  double deltaTime = 0;          // game seconds of this frame (scaled)
  double unscaledDeltaTime = 0;  // real seconds of this frame
  double time = 0;               // game seconds since start (scaled)
  double unscaledTime = 0;
  double timeScale = 1;
  int64_t frameCount = 0;
};

enum class Reachability { NotReachable, ViaCarrier, ViaLocalArea };

// ----- frame clock
// Where frames get their durations. The simulated clock runs 60 frames a
// second of game time as fast as the machine goes (tests, scripts on the
// embedded services); the real clock follows the wall clock and keeps to 60
// frames a second (the window, and headless runs that talk to a server, which
// cannot outrun the network).
enum class ClockKind { Simulated, Real };

class FrameClock {
 public:
  explicit FrameClock(ClockKind kind = ClockKind::Simulated, double fps = 60);
  ClockKind kind() const { return kind_; }
  // The duration of the next frame in real seconds, at most `most`. The
  // simulated clock answers at once with one frame; the real clock first
  // waits until a frame's time after the last frame began, and answers the
  // time since then.
  double NextFrame(double most);

 private:
  ClockKind kind_;
  double frameSeconds_;
  double lastReal_ = -1;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine the game runs on: the one made last and not yet gone. One at
  // a time; the game's main and each test make theirs. Without one it throws
  // std::logic_error.
  static Engine& Current();
  static bool HasCurrent();

  // ----- objects
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr);
  // Deep copy of `templ` and its children, components included, placed under
  // `parent` (nullptr: root). The copy is active as the template is.
  GameObject* Instantiate(const GameObject& templ, GameObject* parent = nullptr);
  // Marks the object and its children; they go at the end of the frame.
  void Destroy(GameObject* obj);
  void DontDestroyOnLoad(GameObject* obj);
  const std::vector<GameObject*>& Roots() const { return roots_; }
  size_t ObjectCount() const { return objects_.size(); }

  // Active object by name, or by path "Panel/child" from a root or any object.
  GameObject* Find(std::string_view nameOrPath) const;
  // Any object, active or not.
  GameObject* FindIncludingInactive(std::string_view nameOrPath) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  Component* FindComponentByName(std::string_view typeName, bool includeInactive = true) const;
  // Calls `fn` on every live object, roots first, children in drawing order.
  void ForEachObject(const std::function<void(GameObject&)>& fn) const;

  // ----- scenes
  using SceneBuilder = std::function<void(Engine&)>;
  void RegisterScene(const std::string& name, SceneBuilder builder);
  bool HasScene(const std::string& name) const;
  // Takes effect at the end of the current frame (or of the next one when
  // called between frames): every object not kept is destroyed, then the
  // scene's builder runs.
  void LoadScene(const std::string& name);
  const std::string& ActiveScene() const { return activeScene_; }

  // ----- frame loop
  void Frame(double realSeconds);
  // Runs frames for `seconds`: on the simulated clock frames of 1/fps
  // seconds, at once; on the real clock frames as the wall clock gives them,
  // until `seconds` have passed.
  void Advance(double seconds, double fps = 60);
  // Waits for the frame clock's next frame and runs it (the window loop).
  void RunFrame();
  void SetClock(ClockKind kind) { clock_ = FrameClock(kind); }
  ClockKind clockKind() const { return clock_.kind(); }
  // Seconds on the frame clock: unscaled game time on the simulated clock,
  // the wall clock's on the real one.
  double ClockSeconds() const;
  const Time& time() const { return time_; }
  void SetTimeScale(double scale);
  FrameQueue& Queue() { return queue_; }
  // Hooks that wait for the services' work in flight. Every-frame hooks run at
  // the start of each frame before the queue is drained (headless runs of the
  // embedded services on the simulated clock); all hooks run on Settle (the
  // script's `settle`).
  void AddSettleHook(std::function<void()> hook, bool everyFrame = true);
  void Settle();
  // The window gained or lost the focus (a script's `focus`): every active
  // component hears it through OnApplicationFocus. HasFocus is the last one
  // told; a run starts focused.
  void SetFocus(bool focused);
  bool HasFocus() const { return focused_; }
  bool IsFrameThread() const;

  // ----- small platform services
  void Seed(uint64_t seed);
  // Uniform integer in [min, maxExclusive); min when the range is empty.
  int RandomRange(int min, int maxExclusive);
  // Uniform float in [min, max].
  float RandomRange(float min, float max);

  // Text resources by name, searched in the resource folders in order as
  // <folder>/<name>, <folder>/<name>.json, <folder>/<name>.txt.
  void SetResourceFolders(std::vector<std::filesystem::path> folders);
  std::optional<std::string> LoadTextResource(std::string_view name) const;

  void SetDataFolder(std::filesystem::path dir);
  // The private data folder (created on first use).
  const std::filesystem::path& DataFolder();
  // The default: $XDG_DATA_HOME/harfiyen, else ~/.local/share/harfiyen.
  static std::filesystem::path DefaultDataFolder();

  Reachability internetReachability = Reachability::ViaLocalArea;
  // The screen (window) in pixels; the front end keeps it current.
  int screenWidth = 1500;
  int screenHeight = 720;

  // Opening an address in the system browser. Recorded always; handed to the
  // desktop's opener only when `openerEnabled`.
  void OpenURL(const std::string& url);
  const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }
  bool openerEnabled = false;

  void Quit();
  bool QuitRequested() const { return quit_; }
  // The back key (Escape, the script's `back`): the handler the screens set
  // decides what it does (close the top panel, ask before leaving or
  // quitting) and returns true; without a handler, or when it returns
  // false, the game quits.
  void Back();
  void SetBackHandler(std::function<bool()> handler) { backHandler_ = std::move(handler); }
  // Keys that play the game in a window: a letter typed while no input field
  // takes it, the left and right arrows, space and enter. The handler (the
  // screen that plays) returns whether it used the key.
  enum class GameKey { Letter, Left, Right, Confirm };
  using GameKeyHandler = std::function<bool(GameKey, char32_t letter)>;
  bool GameKeyPress(GameKey key, char32_t letter = 0) {
    const GameKeyHandler handler = gameKeyHandler_;  // it may replace itself
    return handler && handler(key, letter);
  }
  void SetGameKeyHandler(GameKeyHandler handler) { gameKeyHandler_ = std::move(handler); }
  // Destroys everything (OnDisable/OnDestroy run). Called on quit.
  void Shutdown();

  // ----- internals used by Component
  struct PendingInvoke {
    std::weak_ptr<Component> owner;
    std::string name;
    double due;
    double every;  // < 0: once
    uint64_t seq;
  };
  void AddInvoke(Component* c, const std::string& name, double delay, double every);
  void CancelInvokes(Component* c, const std::string* name);
  bool HasInvoke(const Component* c, const std::string& name) const;
  RoutineId AddRoutine(Component* c, Routine r);
  void StopRoutine(RoutineId id);
  void StopRoutines(const Component* c);
  int CountRoutines(const Component* c) const;
  // Routine scheduling hooks used by the awaitables.
  void SuspendFor(Routine::Handle h, double seconds);
  void SuspendFrame(Routine::Handle h);
  void Awaken(Component* c);
  void Enable(Component* c);
  void Disable(Component* c);

 private:
  struct RoutineEntry {
    std::weak_ptr<Component> owner;
    const Component* ownerRaw;
    Routine::Handle handle;
    bool running = false;
    bool stopped = false;
  };

  void Register(std::shared_ptr<GameObject> obj, GameObject* parent);
  GameObject* CloneTree(const GameObject& src, GameObject* parent);
  void RunInvokes();
  void RunRoutines();
  void RunUpdates();
  void RebuildUpdateList();
  void FlushDestroyed();
  void DestroyNow(GameObject* obj);
  void Resume(RoutineId id);
  void DoLoadScene();
  GameObject* FindImpl(std::string_view nameOrPath, bool includeInactive) const;

  std::vector<std::shared_ptr<GameObject>> objects_;
  std::vector<GameObject*> roots_;
  std::vector<PendingInvoke> invokes_;
  uint64_t invokeSeq_ = 0;
  std::map<RoutineId, RoutineEntry> routines_;
  RoutineId nextRoutine_ = 1;
  RoutineId runningRoutine_ = 0;
  FrameQueue queue_;
  std::vector<std::function<void()>> settleHooks_;
  std::vector<std::function<void()>> onRequestSettleHooks_;
  FrameClock clock_;
  std::map<std::string, SceneBuilder> scenes_;
  std::optional<std::string> pendingScene_;
  std::string activeScene_;
  bool destroyPending_ = false;
  // The frame loop's list of components to start and update.
  std::vector<Component*> updateList_;
  std::vector<GameObject*> walkStack_;
  bool updatesDirty_ = true;
  bool unstarted_ = false;
  bool updating_ = false;
  // Objects destroyed while the frame loop runs, freed when it is done.
  std::vector<std::shared_ptr<GameObject>> released_;
  Time time_;
  std::mt19937_64 rng_;
  std::vector<std::filesystem::path> resourceFolders_;
  std::filesystem::path dataFolder_;
  bool dataFolderReady_ = false;
  std::vector<std::string> openedUrls_;
  bool quit_ = false;
  bool focused_ = true;
  std::function<bool()> backHandler_;
  GameKeyHandler gameKeyHandler_;
  bool shutDown_ = false;
  std::size_t frameThreadId_;
  Engine* previous_ = nullptr;

  friend class GameObject;
  friend class Component;
};

// Shorthand for Engine::Current().
inline Engine& engine() { return Engine::Current(); }

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
  for (auto* root : roots_) {
    if (root->IsDestroyed()) continue;
    if (auto* t = root->GetComponentInChildren<T>(includeInactive)) {
      if (!static_cast<Component*>(t)->gameObject()->IsDestroyed()) return t;
    }
  }
  return nullptr;
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  for (auto* root : roots_) {
    if (root->IsDestroyed()) continue;
    for (auto* t : root->GetComponentsInChildren<T>(includeInactive))
      if (!static_cast<Component*>(t)->gameObject()->IsDestroyed()) out.push_back(t);
  }
  return out;
}

}  // namespace hf::engine
