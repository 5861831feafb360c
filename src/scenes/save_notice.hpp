#pragma once
// A line above every screen while changes cannot be saved (a full disk): the
// player is told that play goes on and that the changes are saved again as
// soon as they can be. It goes away once everything is on disk. It survives
// scene loads.
#include <functional>
#include <string>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf::scenes {

class SaveNotice : public engine::ComponentOf<SaveNotice> {
 public:
  HF_COMPONENT_NAME(SaveNotice)
  // Why changes wait to be saved; empty when everything is saved.
  std::function<std::string()> problem;
  ObjRef panel, text;
  void Update() override;
};

// Creates the notice as its own canvas, drawn above the scenes (below the
// adverts).
SaveNotice* BuildSaveNotice(engine::Engine& e, std::function<std::string()> problem);

}  // namespace hf::scenes
