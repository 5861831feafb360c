#include "ui/screen_utilities.hpp"

#include <algorithm>

#include "core/deferred.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

void SetAll(const std::vector<ObjRef>& objects, bool on) {
  for (const ObjRef& o : objects) SetActive(o, on);
}

}  // namespace

void GOActivation::Bind() {
  Operation("ActiveTek", [this] { ActiveTek(); });
  Operation("DeactiveTek", [this] { DeactiveTek(); });
  Operation("ActiveCoklu", [this] { ActiveCoklu(); });
  Operation("DeactiveCoklu", [this] { DeactiveCoklu(); });
  Operation("ActiveTek05", [this] { ActiveTek05(); });
  Operation("DeactiveTek05", [this] { DeactiveTek05(); });
  Operation("DeactiveCoklu05", [this] { DeactiveCoklu05(); });
}

void GOActivation::ActiveTek() { SetActive(go, true); }
void GOActivation::DeactiveTek() { SetActive(go, false); }
void GOActivation::ActiveCoklu() { SetAll(gos, true); }
void GOActivation::DeactiveCoklu() { SetAll(gos, false); }
void GOActivation::ActiveTek05() { Defer<&GOActivation::ActiveTek>(this, 0.5); }
void GOActivation::DeactiveTek05() { Defer<&GOActivation::DeactiveTek>(this, 0.5); }
void GOActivation::DeactiveCoklu05() { Defer<&GOActivation::DeactiveCoklu>(this, 0.5); }

void GoActiveCoklu::Bind() { Operation("click", [this] { click(); }); }
void GoActiveCoklu::click() { SetAll(gos, true); }

void GoActiveTek::Bind() { Operation("click", [this] { click(); }); }
void GoActiveTek::click() { SetActive(go, true); }

void GoDeactiveTek::Bind() { Operation("click", [this] { click(); }); }
void GoDeactiveTek::click() { SetActive(go, false); }

void AnimController::Bind() {
  Operation("AnimTek", [this] { AnimTek(); });
  Operation("AnimCoklu", [this] { AnimCoklu(); });
  Operation("AnimCoklu05", [this] { AnimCoklu05(); });
  // A second name for AnimCoklu, the one AnimCoklu05 defers; renaming it here alone would leave
  // the delayed call without its target.
  Operation("Anim2", [this] { AnimCoklu(); });
}

void AnimController::AnimTek() { PlayAnimation(go, anim); }

void AnimController::AnimCoklu() {
  // Stops at the shorter list, so neither index runs past its end: three objects with two names
  // play only entries 0 and 1.
  const size_t n = std::min(gos.size(), anims.size());
  for (size_t i = 0; i < n; ++i) PlayAnimation(gos[i], anims[i]);
}

void AnimController::AnimCoklu05() { Defer<&AnimController::AnimCoklu>(this, 0.5); }

std::optional<std::string> AnimController::CheckConfiguration() const {
  // Surplus names are no fault, as AnimCoklu leaves them unread; two empty lists pass too.
  if (anims.size() >= gos.size()) return std::nullopt;
  const std::string where = gameObject() ? gameObject()->Path() : std::string("(no object)");
  return "AnimController on " + where + ": " + std::to_string(gos.size()) + " objects in gos but " +
         std::to_string(anims.size()) + " animation names in anims (one is needed for each object)";
}

std::vector<std::string> ReportConfigurationErrors(const engine::GameObject& root) {
  std::vector<std::string> faults;
  for (AnimController* a : root.GetComponentsInChildren<AnimController>(true)) {
    if (auto fault = a->CheckConfiguration()) {
      // Logged before the move below, which leaves the string's content unspecified.
      log::Error(*fault);
      faults.push_back(std::move(*fault));
    }
  }
  return faults;
}

}  // namespace hf
