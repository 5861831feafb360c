#pragma once
#include <string>

#include "platform/engine/object.hpp"

namespace hf {

// The opening scene's component: tests the network and hands over to the
// Turkish main scene.
class ConnectionCheck : public engine::ComponentOf<ConnectionCheck> {
 public:
  HF_COMPONENT_NAME(ConnectionCheck)
  ConnectionCheck();
  engine::Ref<engine::GameObject> deviceOffPanelTR;
  engine::Ref<engine::GameObject> canvas;
  // The main scene handed over to: the Turkish one unless the run asks for
  // the other (the executable's --lang).
  static inline std::string mainScene = "MainSceneTr";
  void Start() override;
  void CheckConnection();
  void Inspect(engine::Inspector& out) const override;
};

namespace scenes {
void BuildOpeningScene(engine::Engine& e);
}

}  // namespace hf
