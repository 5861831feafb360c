#include "scenes/save_notice.hpp"

#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "scenes/widgets.hpp"

namespace hf::scenes {

void SaveNotice::Update() {
  const std::string why = problem ? problem() : std::string();
  SetActive(panel, !why.empty());
  if (why.empty()) return;
  const bool tr = !LoginManager::instance || LoginManager::instance->languageIndex != 0;
  SetText(text, Str("save.cannot_save", tr));
}

SaveNotice* BuildSaveNotice(engine::Engine& e, std::function<std::string()> problem) {
  GameObject* canvas = MakeCanvas(e, "SaveNoticeCanvas");
  canvas->GetComponent<engine::Canvas>()->sortingOrder = 90;
  e.DontDestroyOnLoad(canvas);
  auto* notice = canvas->AddComponent<SaveNotice>();
  notice->problem = std::move(problem);
  GameObject* stage = MakeStage(canvas);
  // A strip along the top edge that takes no taps: play goes on beneath it.
  GameObject* strip = MakePanel(stage, "SaveNotice", {0, kStageSize.y / 2 - 30}, {1400, 52},
                                Color{0.55f, 0.12f, 0.14f, 0.92f});
  strip->GetComponent<engine::Image>()->raycastTarget = false;
  notice->panel = strip;
  notice->text = MakeText(strip, "Text", {0, 0}, {1360, 44}, "", 24, palette::Text)->gameObject();
  strip->SetActive(false);
  return notice;
}

}  // namespace hf::scenes
