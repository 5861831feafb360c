#include "scenes/achievements_screen.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/screen.hpp"
#include "core/strings.hpp"
#include "scenes/widgets.hpp"
#include "social/achievements.hpp"

namespace hf::scenes {
namespace {

// The rows of one page, top to bottom.
constexpr std::array<float, 3> kRowY{110, -20, -150};
constexpr Vec2 kRowSize{1040, 110};
constexpr float kBarWidth = 980;

// One achievement's row: its line above its progress bar.
void BuildRow(GameObject* page, AchievesManager* am, int index, ObjRef* text) {
  const std::string n = "s" + std::to_string(index + 1);
  GameObject* row = MakePanel(page, n + "Row", {0, kRowY[index % 3]}, kRowSize, palette::PanelLight);
  *text = MakeText(row, n, {0, 18}, {kRowSize.x - 60, 50}, "", 32, palette::Text)->gameObject();
  MakePanel(row, n + "Track", {0, -32}, {kBarWidth, 16}, palette::Panel);
  // Anchored at its left end: the component sets its width to the share of
  // the goal reached.
  GameObject* bar = MakePanel(row, n + "Bar", {-kBarWidth / 2, -32}, {kBarWidth, 16}, palette::Accent);
  bar->rect.pivot = {0, 0.5f};
  am->bars[index] = bar;
}

GameObject* BuildPage(GameObject* panel, AchievesManager* am, const std::string& name, int first) {
  GameObject* page = MakeObject(panel, name, {0, 0}, {1100, 460});
  const std::array<ObjRef*, social::kAchievements> texts{&am->s1, &am->s2, &am->s3, &am->s4, &am->s5, &am->s6};
  for (int i = first; i < first + 3; ++i) BuildRow(page, am, i, texts[i]);
  return page;
}

}  // namespace

GameObject* BuildAchievements(GameObject* stage, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* panel = MakeFullPanel(stage, "AchievementsPanel", palette::Background);
  panel->AddComponent<engine::Button>();  // the profile below takes no taps
  MakeScreenBackground(panel, "AchievementsPanelBackground", "bg/profile");
  auto* back = MakeButton(panel, "AchievementsPanelBack", {-680, 305}, {90, 80}, "", {}, palette::Panel);
  MakeImage(back->gameObject(), "Icon", {0, 0}, {56, 56}, "back");
  back->onClick.AddListener([panel] { panel->SetActive(false); });
  panel->AddComponent<BackClosable>();  // the back key is its back control
  MakeText(panel, "AchievementsTitle", {0, 305}, {900, 64}, S("achievements.view_title"), 46, palette::Accent)->bold =
      true;

  auto* am = panel->AddComponent<AchievesManager>();
  engine::Ref<AchievesManager> a(am);
  auto* game = MakeButton(panel, "hafButton", {0, 228}, {300, 72}, S("achievements.game_page"), [a] {
    if (a) a->ShowPage(0);
  }, palette::PanelLight);
  auto* duels = MakeButton(panel, "cmButton", {0, 228}, {300, 72}, S("achievements.duel_page"), [a] {
    if (a) a->ShowPage(1);
  }, palette::PanelLight);
  UniformRow({game, duels}, {0, 228}, 24);
  MakeTab(game);
  MakeTab(duels);
  am->hafButton = game->gameObject();
  am->cmButton = duels->gameObject();
  am->hafText = game->gameObject()->Find("Text");
  am->cmText = duels->gameObject()->Find("Text");

  am->hafPage = BuildPage(panel, am, "hafPage", 0);
  am->cmPage = BuildPage(panel, am, "cmPage", 3);
  am->puanText = MakeText(panel, "puanText", {0, -275}, {1040, 60}, "", 36, palette::Accent)->gameObject();
  TextOf(am->puanText)->bold = true;
  panel->SetActive(false);
  return panel;
}

}  // namespace hf::scenes
