#pragma once
// The house adverts' overlay: a panel above every screen that shows what the
// built-in advert provider is showing, runs its countdown with the frame
// loop and carries its close control. It survives scene loads.
#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf::ads {
class BuiltInAds;
}

namespace hf::scenes {

class AdOverlay : public engine::ComponentOf<AdOverlay> {
 public:
  HF_COMPONENT_NAME(AdOverlay)
  AdOverlay() = default;
  AdOverlay(const AdOverlay&) = delete;
  ads::BuiltInAds* provider = nullptr;
  bool turkish = true;
  ObjRef panel, title, body, countdown, closeButton;
  ObjRef label, closeLabel;  // "advert" and the close button's text, in the scene's language
  void Update() override;
  void Close();
  void Inspect(engine::Inspector& out) const override;
};

// Creates the overlay as its own canvas, drawn above the scenes.
AdOverlay* BuildAdOverlay(engine::Engine& e, ads::BuiltInAds* provider);

}  // namespace hf::scenes
