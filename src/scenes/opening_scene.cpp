#include "scenes/opening_scene.hpp"

#include "core/screen_fit.hpp"
#include "core/strings.hpp"
#include "platform/engine/inspect.hpp"
#include "scenes/game.hpp"
#include "scenes/widgets.hpp"

namespace hf {

ConnectionCheck::ConnectionCheck() { Operation("CheckConnection", [this] { CheckConnection(); }); }

void ConnectionCheck::Start() { CheckConnection(); }

// Hides the offline panel before testing, so it is up after a check only when that check found no
// network. A reachable network of whatever kind loads mainScene; without one and without a panel,
// nothing more happens.
void ConnectionCheck::CheckConnection() {
  auto& e = engine::engine();
  FitCanvas(canvas.get());
  if (deviceOffPanelTR) deviceOffPanelTR->SetActive(false);
  if (e.internetReachability != engine::Reachability::NotReachable) {
    e.LoadScene(mainScene);
  } else if (deviceOffPanelTR) {
    deviceOffPanelTR->SetActive(true);
  }
}

void ConnectionCheck::Inspect(engine::Inspector& out) const {
  out.Field("deviceOffPanelTR", deviceOffPanelTR.get());
}

namespace scenes {

void BuildOpeningScene(engine::Engine& e) {
  // The language the main scene will open in.
  const bool turkish = ConnectionCheck::mainScene != kMainSceneEn;
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* canvas = MakeCanvas(e, "Canvas");
  MakeFullPanel(canvas, "Background", palette::Background);
  MakeText(canvas, "Title", {0, 60}, {900, 140}, "Harfiyen", 96, palette::Accent);
  MakeText(canvas, "Subtitle", {0, -40}, {900, 60}, S("opening.tagline"), 36, palette::Muted);

  GameObject* off = MakePanel(canvas, "deviceOffPanelTR", {0, 0}, {820, 420}, palette::Panel);
  MakeText(off, "Text", {0, 70}, {740, 160},
           S("opening.offline"), 38, palette::Text);
  auto* retry = MakeButton(off, "RetryButton", {0, -120}, {320, 90}, S("opening.retry"));

  GameObject* holder = e.CreateObject("ConnectionCheck");
  auto* check = holder->AddComponent<ConnectionCheck>();
  check->deviceOffPanelTR = off;
  check->canvas = canvas;
  retry->onClick.AddListener([check] { check->CheckConnection(); });
}

}  // namespace scenes
}  // namespace hf
