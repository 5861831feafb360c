// Automation script lines on an engine with a few objects: every line ends
// in a result or an error text, never an abort. Lines that let the clock run
// (wait, until, settle) are left out: they only cost time.
#include <cstdint>
#include <sstream>
#include <string>

#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"

namespace {

class Counter : public hf::engine::ComponentOf<Counter> {
 public:
  HF_COMPONENT_NAME(Counter)
  Counter() {
    Operation("Add", [this](const hf::engine::Args& a) { count += a.empty() ? 1 : std::stoi(a[0]); });
  }
  int count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (hf::log::SetQuiet(true), true);
  (void)quiet;
  hf::engine::Engine e;
  hf::engine::GameObject* panel = e.CreateObject("Panel");
  panel->AddComponent<Counter>();
  e.CreateObject("Button", panel)->AddComponent<hf::engine::Button>();
  e.CreateObject("Title", panel)->AddComponent<hf::engine::Text>()->text = "Merhaba";
  e.CreateObject("Name")->AddComponent<hf::engine::InputField>();
  std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
  std::string script;
  for (std::string line; std::getline(lines, line);) {
    const size_t start = line.find_first_not_of(" \t");
    const std::string head = start == std::string::npos ? "" : line.substr(start, 6);
    if (head.rfind("wait", 0) == 0 || head.rfind("until", 0) == 0 || head.rfind("settle", 0) == 0) continue;
    script += line + "\n";
  }
  std::ostringstream out, err;
  hf::engine::Automation automation(e, out, err);
  std::istringstream in(script);
  (void)automation.Run(in);
  return 0;
}
