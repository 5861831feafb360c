#pragma once
// Components that record what happens to them, for the engine tests.
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"

namespace hf::engine::testing {

// Shared event record; each entry is "<tag>:<event>".
inline std::vector<std::string>& Events() {
  static std::vector<std::string> e;
  return e;
}

class Recorder : public ComponentOf<Recorder> {
 public:
  HF_COMPONENT_NAME(Recorder)
  Recorder() {
    Operation("Ping", [this] { Events().push_back(label + ":Ping"); });
    Operation("Pong", [this] { Events().push_back(label + ":Pong"); });
  }
  Recorder(const Recorder& o) : ComponentOf<Recorder>(o), label(o.label) {
    Operation("Ping", [this] { Events().push_back(label + ":Ping"); });
    Operation("Pong", [this] { Events().push_back(label + ":Pong"); });
  }
  std::string label = "r";
  void Awake() override { Events().push_back(label + ":Awake"); }
  void OnEnable() override { Events().push_back(label + ":OnEnable"); }
  void Start() override { Events().push_back(label + ":Start"); }
  void Update() override { Events().push_back(label + ":Update"); }
  void OnDisable() override { Events().push_back(label + ":OnDisable"); }
  void OnDestroy() override { Events().push_back(label + ":OnDestroy"); }
  void OnApplicationFocus(bool f) override { Events().push_back(label + (f ? ":Focus" : ":Blur")); }
};

}  // namespace hf::engine::testing
