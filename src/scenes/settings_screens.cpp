#include "scenes/settings_screens.hpp"

#include <functional>
#include <string>
#include <vector>

#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/strings.hpp"
#include "scenes/menu_screens.hpp"
#include "scenes/widgets.hpp"
#include "ui/prompts.hpp"
#include "ui/screen_utilities.hpp"
#include "ui/settings_manager.hpp"

namespace hf::scenes {
namespace {

std::string Idx(const std::string& field, int i) { return field + "[" + std::to_string(i) + "]"; }

// A hidden modal window: it pops in when shown (an animation moment) and its
// corner control closes it.
struct Window {
  GameObject* root = nullptr;
  GameObject* card = nullptr;
};

Window MakeWindow(GameObject* stage, const std::string& name, Vec2 size) {
  Modal m = MakeModal(stage, name, size);
  m.root->tag = "ClosePanel";  // a duel starting closes it
  auto* anim = m.root->AddComponent<AnimController>();
  anim->go = m.window;
  anim->anim = "SablonAcil";
  engine::Ref<AnimController> a(anim);
  m.root->AddComponent<OnShown>()->action = [a] {
    if (a) a->AnimTek();
  };
  auto* close = MakeButton(m.window, name + "Close", {size.x / 2 - 56, size.y / 2 - 56}, {76, 76}, "", {},
                           palette::PanelLight);
  MakeImage(close->gameObject(), "Icon", {0, 0}, {44, 44}, "close");
  auto* hide = close->gameObject()->AddComponent<GoDeactiveTek>();
  hide->go = m.root;
  engine::Ref<GoDeactiveTek> h(hide);
  close->onClick.AddListener([h] {
    if (h) h->click();
  });
  return {m.root, m.window};
}

// A button that runs its action, then hides `root`; with a `link`, the
// address opens first.
engine::Button* Closing(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& label,
                        GameObject* root, std::function<void()> action, Color color = palette::Accent,
                        const std::string& link = {}) {
  auto* b = MakeButton(parent, name, pos, size, label, {}, color);
  engine::Ref<LinkAc> l;
  if (!link.empty()) {
    auto* opener = b->gameObject()->AddComponent<LinkAc>();
    opener->link = link;
    l = opener;
  }
  auto* hide = b->gameObject()->AddComponent<GoDeactiveTek>();
  hide->go = root;
  engine::Ref<GoDeactiveTek> h(hide);
  b->onClick.AddListener([action = std::move(action), l, h] {
    if (l) l->Click();
    if (action) action();
    if (h) h->click();
  });
  return b;
}

// ----- the settings panel

constexpr float kLabelX = -290;  // centre of the label column
constexpr float kLabelW = 340;
constexpr float kControlX = 190;  // centre of the control column
constexpr float kSliderW = 540;
constexpr float kRowH = 64;

engine::Text* RowLabel(GameObject* card, const std::string& name, float y, const std::string& text) {
  return MakeText(card, name, {kLabelX, y}, {kLabelW, kRowH}, text, 32, palette::Text, engine::TextAnchor::MiddleLeft);
}

GameObject* LevelSlider(GameObject* card, const std::string& name, float y, engine::Ref<SettingsManager> sm,
                        void (SettingsManager::*set)(float)) {
  GameObject* g = MakeObject(card, name, {kControlX, y}, {kSliderW, 56});
  auto* s = g->AddComponent<engine::Slider>();
  s->minValue = kMinLevel;
  s->maxValue = kMaxLevel;
  s->SetValueWithoutNotify(kMaxLevel);
  s->onValueChanged.AddListener([sm, set](float v) {
    if (sm) (sm.get()->*set)(v);
  });
  return g;
}

GameObject* BuildSettingsPanel(GameObject* stage, LoginManager* lm, MenuController* menu, bool turkish,
                               GameObject* houseAdverts) {
  auto S = [turkish](const std::string& key) { return Str(key, turkish); };
  Window w = MakeWindow(stage, "SettingsPanel", {1080, 680});
  auto* sm = w.root->AddComponent<SettingsManager>();
  engine::Ref<SettingsManager> s(sm);
  sm->audioM = &engine::AudioMixer::Main();
  GameObject* card = w.card;
  MakeText(card, "SettingsTitle", {0, 272}, {700, 70}, S("settings.title"), 50, palette::Accent)->bold = true;

  // Sound effects and music levels.
  RowLabel(card, "sesLabelText", 186, S("settings.sound_effects"));
  lm->sliderSes = LevelSlider(card, "sliderSes", 186, s, &SettingsManager::ses);
  RowLabel(card, "musicLabelText", 108, S("settings.music"));
  lm->sliderMusic = LevelSlider(card, "sliderMusic", 108, s, &SettingsManager::music);

  // All sound on or off.
  RowLabel(card, "soundLabelText", 30, S("settings.all_sound"));
  auto* sound = MakeButton(card, "sesButon", {kControlX, 30}, {220, kRowH}, "", {}, palette::PanelLight);
  sm->sesIcon = MakeImage(sound->gameObject(), "Icon", {-68, 0}, {44, 44}, "sound/on")->gameObject();
  sm->sesLabel = MakeText(sound->gameObject(), "Text", {28, 0}, {130, kRowH - 12}, "", ButtonFontSize(kRowH));
  sm->sesLabel->bold = true;
  sm->sesLabel->bestFit = true;
  sound->onClick.AddListener([s] {
    if (s) s->clickSounds();
  });

  // Duel invitations: the switch drawn as off or as on.
  RowLabel(card, "inviteLabelText", -48, S("settings.duel_invitations"));
  auto* off = MakeButton(card, "duelb1", {kControlX, -48}, {220, kRowH}, S("settings.off"), {}, palette::Panel);
  off->onClick.AddListener([s] {
    if (s) s->SetInvitations(true);
  });
  auto* on = MakeButton(card, "duelb2", {kControlX, -48}, {220, kRowH}, S("settings.on"), {}, palette::Good);
  on->onClick.AddListener([s] {
    if (s) s->SetInvitations(false);
  });
  sm->duelb1 = off->gameObject();
  sm->duelb2 = on->gameObject();

  // The language: the other main scene.
  RowLabel(card, "languageLabelText", -126, S("settings.language"));
  auto* trB = MakeButton(card, "TurkishButton", {0, -126}, {200, kRowH}, S("settings.turkish"), {},
                         turkish ? palette::Accent : palette::PanelLight);
  trB->onClick.AddListener([s] {
    if (s) s->PlayTurkish();
  });
  auto* enB = MakeButton(card, "EnglishButton", {0, -126}, {200, kRowH}, S("settings.english"), {},
                         turkish ? palette::PanelLight : palette::Accent);
  enB->onClick.AddListener([s] {
    if (s) s->PlayEnglish();
  });
  UniformRow({trB, enB}, {kControlX, -126}, 24);

  // The version line and whether it is the published one.
  sm->version = MakeText(card, "version", {kLabelX, -204}, {kLabelW, kRowH}, "", 30, palette::Muted,
                         engine::TextAnchor::MiddleLeft);
  GameObject* upToDate = MakePanel(card, "guncel", {kControlX, -204}, {320, 56}, palette::Good);
  MakeText(upToDate, "Text", {0, 0}, {300, 50}, S("settings.up_to_date"), 28)->bestFit = true;
  GameObject* outdated = MakePanel(card, "guncelDegil", {kControlX, -204}, {320, 56}, palette::Bad);
  MakeText(outdated, "Text", {0, 0}, {300, 50}, S("settings.update_available"), 28)->bestFit = true;
  sm->guncel = upToDate;
  sm->guncelDegil = outdated;

  // More from the game, and leaving it.
  auto* fromUs = MakeButton(card, "AltRekButton", {0, -282}, {260, 70}, S("settings.from_us"), {},
                            palette::PanelLight);
  if (houseAdverts) {
    auto* show = fromUs->gameObject()->AddComponent<GoActiveTek>();
    show->go = houseAdverts;
    engine::Ref<GoActiveTek> sh(show);
    fromUs->onClick.AddListener([sh] {
      if (sh) sh->click();
    });
  }
  // Quitting asks first, with the main menu's question.
  auto* quit = MakeButton(card, "QuitButton", {0, -282}, {260, 70}, S("settings.quit"), {}, palette::Bad);
  engine::Ref<MenuController> mc(menu);
  quit->onClick.AddListener([mc] {
    if (mc) mc->AskQuit();
  });
  UniformRow({fromUs, quit}, {0, -282}, 32);

  // The stored levels go onto the sliders now that they exist.
  lm->muzikAyar();
  w.root->SetActive(false);
  return w.root;
}

// ----- the start-up promotions

// A promotion's texts are the keys `key` + ".title", ".body" and ".go".
struct Promotion {
  const char* icon;
  std::string key;
};

// Promotional panel i; its main control runs `go` (or opens `link`), then
// the panel closes.
GameObject* BuildPromotion(GameObject* stage, int i, const Promotion& p, bool turkish, std::function<void()> go,
                           const std::string& link = {}) {
  auto S = [turkish](const std::string& key) { return Str(key, turkish); };
  constexpr Vec2 kCard{940, 520};
  Window w = MakeWindow(stage, Idx("girisRekPanels", i), kCard);
  MakeImage(w.card, "Icon", {0, 150}, {130, 130}, p.icon);
  MakeText(w.card, "Title", {0, 40}, {860, 70}, S(p.key + ".title"), 50, palette::Accent)->bold = true;
  MakeText(w.card, "Body", {0, -52}, {860, 100}, S(p.key + ".body"), 30, palette::Text);
  auto* goB = Closing(w.card, Idx("PromoGo", i), {0, -180}, {300, 88}, S(p.key + ".go"), w.root, std::move(go),
                      palette::Accent, link);
  auto* close =
      Closing(w.card, Idx("PromoClose", i), {0, -180}, {300, 88}, S("promo.close"), w.root, {}, palette::PanelLight);
  // Inside the card, with its margin, whatever the labels' lengths.
  UniformRow({goB, close}, {0, -180}, 32, kCard.x - 2 * 48);
  w.root->SetActive(false);
  return w.root;
}

void BuildPromotions(GameObject* stage, LoginManager* lm, MenuController* menu, bool turkish) {
  engine::Ref<MenuController> m(menu);
  auto openMode = [m](void (MenuController::*open)()) -> std::function<void()> {
    return [m, open] {
      if (m) (m.get()->*open)();
    };
  };
  const Promotion marathon{"clock", "promo.marathon"};
  const Promotion duels{"trophy", "promo.duels"};
  const Promotion invite{"star", "promo.invite"};
  lm->girisRekPanels.clear();
  lm->girisRekPanels.emplace_back(
      BuildPromotion(stage, 0, marathon, turkish, openMode(&MenuController::OpenMarathonOrLevels)));
  lm->girisRekPanels.emplace_back(BuildPromotion(stage, 1, duels, turkish, openMode(&MenuController::OpenDuelsOrLevels)));
  lm->girisRekPanels.emplace_back(BuildPromotion(stage, 2, invite, turkish, {}, links::kInvite));
}

// ----- the rating prompt

void BuildRatePrompt(GameObject* stage, LoginManager* lm, bool turkish) {
  auto S = [turkish](const std::string& key) { return Str(key, turkish); };
  Window w = MakeWindow(stage, "ratePanel", {900, 520});
  std::vector<GameObject*> stars;
  for (int i = 0; i < 5; ++i)
    stars.push_back(MakeImage(w.card, Idx("Star", i), {0, 172}, {72, 72}, "star", palette::Accent)->gameObject());
  LayoutRow(stars, {0, 172}, 14);
  MakeText(w.card, "Title", {0, 92}, {820, 66}, S("rate.title"), 46,
           palette::Text)
      ->bold = true;
  MakeText(w.card, "Body", {0, 16}, {820, 80},
           S("rate.body"),
           30, palette::Muted);
  engine::Ref<LoginManager> ctl(lm);
  auto rate = [ctl](int n) -> std::function<void()> {
    return [ctl, n] {
      if (ctl) ctl->RateGame(n);
    };
  };
  // Rated or refused for good: a count of 100 ends the asking. Later: the
  // count starts over and the prompt comes back on a later start.
  Closing(w.card, "RateNow", {0, -92}, {420, 84}, S("rate.now"), w.root, rate(100),
          palette::Accent, links::kRate);
  auto* later = Closing(w.card, "RateLater", {0, -190}, {240, 70}, S("rate.later"), w.root, rate(0),
                        palette::PanelLight);
  auto* never = Closing(w.card, "RateNever", {0, -190}, {240, 70}, S("rate.never"), w.root,
                        rate(100), palette::Panel);
  UniformRow({later, never}, {0, -190}, 24);
  lm->ratePanel = w.root;
  w.root->SetActive(false);
}

// ----- the house adverts

GameObject* BuildHouseAdverts(GameObject* stage, LoginManager* lm, bool turkish) {
  auto S = [turkish](const std::string& key) { return Str(key, turkish); };
  Window w = MakeWindow(stage, "altRekPanel", {940, 500});
  auto* mgr = w.root->AddComponent<AltRekManager>();
  engine::Ref<AltRekManager> mr(mgr);
  struct Advert {
    const char* icon;
    std::string key;  // texts key + ".title" and ".body"
  };
  const Advert adverts[] = {{"levelicon/2", "advert.levels"}, {"clock", "advert.marathon"}, {"trophy", "advert.titles"}};
  std::vector<GameObject*> shown;
  int i = 0;
  for (const Advert& a : adverts) {
    GameObject* g = MakeObject(w.card, Idx("gos", i++), {0, 20}, {900, 360});
    MakeImage(g, "Icon", {0, 120}, {120, 120}, a.icon);
    MakeText(g, "Title", {0, 18}, {860, 66}, S(a.key + ".title"), 44, palette::Accent)->bold = true;
    MakeText(g, "Body", {0, -62}, {860, 80}, S(a.key + ".body"), 30, palette::Text);
    g->SetActive(false);
    mgr->gos.emplace_back(g);
    shown.push_back(g);
  }
  // One advert comes up each time the panel does; closing hides them all.
  auto* pick = w.root->AddComponent<OnShown>();
  pick->action = [mr] {
    if (mr) mr->ShowAltRek();
  };
  auto* reset = w.root->AddComponent<GOActivation>();
  for (GameObject* g : shown) reset->gos.emplace_back(g);
  engine::Ref<GOActivation> rr(reset);
  Closing(w.card, "altRekOk", {0, -164}, {260, 84}, S("advert.ok"), w.root, [rr] {
    if (rr) rr->DeactiveCoklu();
  });
  // The corner control forgets the advert too.
  if (auto* corner = w.card->Find("altRekPanelClose"))
    corner->GetComponent<engine::Button>()->onClick.AddListener([rr] {
      if (rr) rr->DeactiveCoklu();
    });
  lm->altRekPanel = w.root;
  w.root->SetActive(false);
  return w.root;
}

}  // namespace

void BuildSettingsScreens(GameObject* stage, LoginManager* lm, MenuController* menu, bool turkish) {
  if (!stage || !lm) return;
  GameObject* adverts = BuildHouseAdverts(stage, lm, turkish);
  GameObject* settings = BuildSettingsPanel(stage, lm, menu, turkish, adverts);
  // The house adverts come up over the settings panel.
  adverts->SetAsLastSibling();
  BuildPromotions(stage, lm, menu, turkish);
  BuildRatePrompt(stage, lm, turkish);

  // The main menu's corner control opens the settings panel.
  if (GameObject* mainMenu = stage->Find("MainMenu")) {
    auto* open = MakeButton(mainMenu, "SettingsButton", {430, 290}, {96, 96}, "", {}, palette::Panel);
    MakeImage(open->gameObject(), "Icon", {0, 0}, {60, 60}, "gear");
    auto* show = open->gameObject()->AddComponent<GoActiveTek>();
    show->go = settings;
    engine::Ref<GoActiveTek> sh(show);
    open->onClick.AddListener([sh] {
      if (sh) sh->click();
    });
  }
}

}  // namespace hf::scenes
