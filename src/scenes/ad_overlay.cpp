#include "scenes/ad_overlay.hpp"

#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "platform/ads/built_in_ads.hpp"
#include "platform/engine/inspect.hpp"
#include "scenes/widgets.hpp"

namespace hf::scenes {

void AdOverlay::Update() {
  if (!provider) return;
  provider->Update(engine::engine().time().unscaledDeltaTime);
  // Hidden (nearly always): nothing to copy or draw.
  if (!provider->OverlayShown()) {
    SetActive(panel, false);
    return;
  }
  const ads::Overlay o = provider->CurrentOverlay();
  SetActive(panel, o.visible);
  if (!o.visible) return;
  const bool tr = !LoginManager::instance || LoginManager::instance->languageIndex != 0;
  SetText(title, tr ? o.advert.title_tr : o.advert.title_en);
  SetText(body, tr ? o.advert.text_tr : o.advert.text_en);
  SetText(label, Str("advert.label", tr));
  SetText(closeLabel, Str("advert.close", tr));
  SetText(countdown, o.countdown > 0 ? std::to_string(o.countdown) : "");
  SetInteractable(closeButton, o.close_enabled);
}

void AdOverlay::Close() {
  if (provider) provider->Close();
}

void AdOverlay::Inspect(engine::Inspector& out) const {
  const ads::Overlay o = provider ? provider->CurrentOverlay() : ads::Overlay{};
  out.Field("visible", o.visible);
  out.Field("countdown", o.countdown);
  out.Field("closeEnabled", o.close_enabled);
}

AdOverlay* BuildAdOverlay(engine::Engine& e, ads::BuiltInAds* provider) {
  GameObject* canvas = MakeCanvas(e, "AdCanvas");
  canvas->GetComponent<engine::Canvas>()->sortingOrder = 100;
  e.DontDestroyOnLoad(canvas);
  auto* overlay = canvas->AddComponent<AdOverlay>();
  overlay->provider = provider;
  GameObject* shade = MakeFullPanel(canvas, "AdPanel", Color{0, 0, 0, 0.75f});
  // Its canvas keeps the stage's shape: the shade reaches past it on every
  // side, so that the bands of a window of another shape are dimmed too.
  shade->rect.sizeDelta = {1400, 700};
  overlay->panel = shade;
  GameObject* card = MakePanel(shade, "AdCard", {0, 0}, {1000, 520}, palette::PanelLight);
  overlay->label = MakeText(card, "AdLabel", {-400, 220}, {160, 40}, "", 24, palette::Muted)->gameObject();
  overlay->title = MakeText(card, "AdTitle", {0, 120}, {900, 90}, "", 54, palette::Accent)->gameObject();
  overlay->body = MakeText(card, "AdText", {0, 0}, {900, 120}, "", 34, palette::Text)->gameObject();
  overlay->countdown = MakeText(card, "AdCountdown", {420, 220}, {100, 60}, "", 40, palette::Text)->gameObject();
  engine::Ref<AdOverlay> self(overlay);
  overlay->closeButton = MakeButton(card, "AdClose", {0, -180}, {320, 90}, Str("advert.close", true), [self] {
                           if (self) self->Close();
                         })->gameObject();
  overlay->closeLabel = ObjRef(overlay->closeButton->FindDeep("Text"));
  shade->SetActive(false);
  return overlay;
}

}  // namespace hf::scenes
