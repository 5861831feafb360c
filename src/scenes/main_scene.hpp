#pragma once
namespace hf::engine {
class Engine;
}

namespace hf::scenes {

// The main scene in one of its two language variants.
void BuildMainScene(engine::Engine& e, bool turkish);

}  // namespace hf::scenes
