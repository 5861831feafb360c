#pragma once
// Small components that let a screen show, hide and animate its objects from
// a control or an animation moment, without code of their own. Each holds the
// objects it was configured with; the delayed actions are deferred calls on
// the game clock (a paused clock holds them). A copy made from a template
// keeps the references and answers to the same actions.
#include <optional>
#include <string>
#include <vector>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class GOActivation : public engine::ComponentOf<GOActivation> {
 public:
  HF_COMPONENT_NAME(GOActivation)
  GOActivation() { Bind(); }
  GOActivation(const GOActivation& o) : ComponentOf(o), go(o.go), gos(o.gos) { Bind(); }
  ObjRef go;
  std::vector<ObjRef> gos;
  void ActiveTek();
  void DeactiveTek();
  void ActiveCoklu();
  void DeactiveCoklu();
  void ActiveTek05();
  void DeactiveTek05();
  void DeactiveCoklu05();

 private:
  void Bind();
};

class GoActiveCoklu : public engine::ComponentOf<GoActiveCoklu> {
 public:
  HF_COMPONENT_NAME(GoActiveCoklu)
  GoActiveCoklu() { Bind(); }
  GoActiveCoklu(const GoActiveCoklu& o) : ComponentOf(o), gos(o.gos) { Bind(); }
  std::vector<ObjRef> gos;
  void click();

 private:
  void Bind();
};

class GoActiveTek : public engine::ComponentOf<GoActiveTek> {
 public:
  HF_COMPONENT_NAME(GoActiveTek)
  GoActiveTek() { Bind(); }
  GoActiveTek(const GoActiveTek& o) : ComponentOf(o), go(o.go) { Bind(); }
  ObjRef go;
  void click();

 private:
  void Bind();
};

class GoDeactiveTek : public engine::ComponentOf<GoDeactiveTek> {
 public:
  HF_COMPONENT_NAME(GoDeactiveTek)
  GoDeactiveTek() { Bind(); }
  GoDeactiveTek(const GoDeactiveTek& o) : ComponentOf(o), go(o.go) { Bind(); }
  ObjRef go;
  void click();

 private:
  void Bind();
};

// Plays named animations: `anim` on `go`, and `anims[i]` on `gos[i]`.
// `anims` needs an entry for every entry of `gos`; CheckConfiguration says
// when it has not (the screens are checked as they are built), and AnimCoklu
// then plays only the objects that have a name.
class AnimController : public engine::ComponentOf<AnimController> {
 public:
  HF_COMPONENT_NAME(AnimController)
  AnimController() { Bind(); }
  AnimController(const AnimController& o)
      : ComponentOf(o), go(o.go), gos(o.gos), anim(o.anim), anims(o.anims) {
    Bind();
  }
  ObjRef go;
  std::vector<ObjRef> gos;
  std::string anim;
  std::vector<std::string> anims;
  void AnimTek();
  void AnimCoklu();
  void AnimCoklu05();
  // The configuration fault, if any, naming the object the controller is on.
  std::optional<std::string> CheckConfiguration() const;

 private:
  void Bind();
};

// Logs (as errors) the configuration faults of every screen-utility component
// under `root`, shown or hidden; returns them.
std::vector<std::string> ReportConfigurationErrors(const engine::GameObject& root);

}  // namespace hf
