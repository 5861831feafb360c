#include "scenes/menu_screens.hpp"

#include <iterator>

#include "core/login_manager.hpp"
#include "core/rank.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "levels/hearts.hpp"
#include "levels/level_handler.hpp"
#include "platform/engine/inspect.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/widgets.hpp"
#include "social/marathon_panel.hpp"
#include "social/profile.hpp"
#include "ui/prompts.hpp"

namespace hf::scenes {
namespace {

// Page colours of the level map, one per page.
std::vector<Color> PageColours() {
  // The order is the page order. There are fifteen entries, matching the 15 pages named on the
  // levels card, with ten level buttons to a page; a change to the number of pages needs a change
  // here too.
  return {Color::Rgb(0x3A, 0x86, 0xFF), Color::Rgb(0x8E, 0x44, 0xAD), Color::Rgb(0x16, 0xA0, 0x85),
          Color::Rgb(0xE6, 0x7E, 0x22), Color::Rgb(0xC0, 0x39, 0x2B), Color::Rgb(0x27, 0xAE, 0x60),
          Color::Rgb(0x29, 0x80, 0xB9), Color::Rgb(0xD3, 0x54, 0x00), Color::Rgb(0x6C, 0x5C, 0xE7),
          Color::Rgb(0x00, 0x98, 0x8D), Color::Rgb(0xB7, 0x1C, 0x6B), Color::Rgb(0x5D, 0x6D, 0x7E),
          Color::Rgb(0x1A, 0x73, 0x7A), Color::Rgb(0x7B, 0x3F, 0x00), Color::Rgb(0x2C, 0x3E, 0x50)};
}

// A button bound to an operation of the controller.
engine::Button* Control(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, const std::string& label,
                        engine::Ref<MenuController> ctl, void (MenuController::*op)(), Color color = palette::Accent) {
  // The operation is a member function pointer, so one helper serves all the plain navigation
  // buttons. The click captures the Ref rather than a raw pointer and tests it first, so a click
  // without a controller does nothing.
  return MakeButton(
      parent, name, pos, size, label,
      [ctl, op] {
        if (ctl) (ctl.get()->*op)();
      },
      color);
}

// A mode card of the main menu: a big button with an icon and a label.
engine::Button* ModeCard(GameObject* parent, const std::string& name, float x, const std::string& icon,
                         const std::string& label, const std::string& note, Color colour) {
  // The card is made with an empty click callback; the caller adds its own listener to onClick.
  // Cards are 380 wide and the menu places them at x -420, 0 and 420, which leaves gaps of 40.
  auto* b = MakeButton(parent, name, {x, -40}, {380, 320}, "", {}, colour);
  MakeImage(b->gameObject(), "Icon", {0, 50}, {150, 150}, icon);
  auto* t = MakeText(b->gameObject(), "Label", {0, -70}, {340, 70}, label, 46, palette::Text);
  t->bold = true;
  MakeText(b->gameObject(), "Note", {0, -120}, {340, 44}, note, 26, palette::Text);
  return b;
}

// A lock cover over a mode card: it takes the taps while the mode is locked.
// It hides the card whole and carries the mode's name and the condition on
// rows of their own, so no text of the card shows through under its own.
GameObject* LockCover(GameObject* parent, const std::string& name, float x, const std::string& mode,
                      const std::string& text) {
  // Position and size repeat those of ModeCard, so the cover fits the card exactly when both get
  // the same x. Moving or resizing one means changing the other. The alpha of 1 is what keeps the
  // card from showing through.
  GameObject* cover = MakePanel(parent, name, {x, -40}, {380, 320}, Color{0.09f, 0.11f, 0.20f, 1.0f});
  cover->AddComponent<engine::Button>();  // swallows taps on the card below
  MakeImage(cover, "Lock", {0, 50}, {120, 120}, "lock");
  MakeText(cover, "Mode", {0, -50}, {340, 56}, mode, 40, palette::Muted)->bold = true;
  MakeText(cover, "Text", {0, -110}, {340, 44}, text, 28, palette::Text);
  return cover;
}

// Fills the failure panel as it opens: the level's restart texts, and what
// a retry plays (the other five words, or a new draw).
class FailureTexts : public engine::ComponentOf<FailureTexts> {
 public:
  HF_COMPONENT_NAME(FailureTexts)
  engine::Ref<MenuController> menu;
  ObjRef message;
  void OnEnable() override {
    MenuController* m = menu.get();
    if (!m || !m->puzzle) return;
    if (m->levels) m->levels->LevelDataRes();
    SetText(message, m->puzzle->RetryPlaysOtherHalf()
                         ? Str("menu.try_the_level_other_words", m->turkish)
                         : Str("menu.try_the_level_anew", m->turkish));
  }
};

// The success panel celebrates as it opens: the star pops in with the win
// sound, and a line says the heart came back and what the level unlocked.
class LevelEndNotes : public engine::ComponentOf<LevelEndNotes> {
 public:
  HF_COMPONENT_NAME(LevelEndNotes)
  bool turkish = true;
  ObjRef notes, star;
  engine::Ref<engine::AudioSource> sound;
  void OnEnable() override {
    UserData* u = UserData::Instance();
    const int32_t level = u ? u->level : 0;
    std::string line = Str("menu.heart_back", turkish);
    if (level == 5) line += "   " + Str("menu.marathon_open", turkish);
    if (level == 10) line += "   " + Str("menu.duels_open", turkish);
    SetText(notes, line);
    PlayAnimation(star, "SablonAcil");
    if (sound) sound->Play();
  }
};

// A question over the running puzzle holds its countdown while it is shown.
// A duel is not held: its 100 seconds run against an opponent who is playing
// and waiting for this side's result.
class HoldsPuzzle : public engine::ComponentOf<HoldsPuzzle> {
 public:
  HF_COMPONENT_NAME(HoldsPuzzle)
  WordScramble* puzzle = nullptr;
  void OnEnable() override {
    if (puzzle && IsActive(puzzle->quizPanel) && puzzle->quizType != QuizType::Duel) {
      puzzle->HoldCountdown(true);
      holding_ = true;
    }
  }
  void OnDisable() override {
    if (holding_ && WordScramble::main) WordScramble::main->HoldCountdown(false);
    holding_ = false;
  }
  // The puzzle ended under the question (a solve made just before it came
  // up completed the level): there is nothing left to leave.
  void Update() override {
    if (!puzzle) return;
    const bool ended = !IsActive(puzzle->quizPanel) || IsActive(puzzle->başarıPanel) ||
                       IsActive(puzzle->failedPanel) || IsActive(puzzle->oyunSonuDuel);
    if (ended) gameObject()->SetActive(false);
  }

 private:
  bool holding_ = false;
};

// The same control pressed again once an advert shown first has closed.
std::function<void()> Again(MenuController* menu, void (MenuController::*step)()) {
  engine::Ref<MenuController> self(menu);
  return [self, step] {
    if (self) (self.get()->*step)();
  };
}

}  // namespace

MenuController::MenuController() {
  Operation("OpenLevels", [this] { OpenLevels(); });
  Operation("OpenLevelPanel", [this] { OpenLevelPanel(); });
  Operation("PlayLevel", [this] { PlayLevel(); });
  Operation("RetryLevel", [this] { RetryLevel(); });
  Operation("OpenMarathon", [this] { OpenMarathon(); });
  Operation("PlayMarathon", [this] { PlayMarathon(); });
  Operation("OpenHearts", [this] { OpenHearts(); });
  Operation("OpenDuels", [this] { OpenDuels(); });
  Operation("BackToMenu", [this] { BackToMenu(); });
  Operation("BackToMap", [this] { BackToMap(); });
  Operation("LeaveQuiz", [this] { LeaveQuiz(); });
  Operation("HideAll", [this] { HideAll(); });
  Operation("Back", [this] { Back(); });
  Operation("AskLeave", [this] { AskLeave(); });
  Operation("AskQuit", [this] { AskQuit(); });
}

bool MenuController::Back() {
  // An advert on screen closes by its own control.
  if (GameObject* ad = engine::engine().FindIncludingInactive("AdPanel"); ad && ad->activeInHierarchy()) return true;
  if (BackClosable* top = BackClosable::Top()) {
    top->Close();
    return true;
  }
  if (puzzle && IsActive(puzzle->quizPanel)) {
    AskLeave();
    return true;
  }
  if (IsActive(mainMenu)) {
    AskQuit();
    return true;
  }
  // The map, the marathon screen, or any screen without a way back of its
  // own: back to the main menu, never out of the game.
  BackToMenu();
  return true;
}

void MenuController::AskLeave() {
  if (!puzzle || !IsActive(puzzle->quizPanel)) return;
  const QuizType mode = puzzle->quizType;
  SetText(leaveText, mode == QuizType::Review
                         ? Str("menu.leave_the_review", turkish)
                     : mode == QuizType::Marathon ? Str("menu.leave_the_marathon_this", turkish)
                     : mode == QuizType::Level    ? Str("menu.leave_the_level_this", turkish)
                                 : Str("menu.leave_the_duel_this", turkish));
  SetActive(leaveConfirm, true);
}

void MenuController::AskQuit() { SetActive(quitConfirm, true); }

void MenuController::QuestionsToFront() {
  for (ObjRef* q : {&leaveConfirm, &quitConfirm})
    if (GameObject* g = q->get()) g->SetAsLastSibling();
}

// Replaces the handler installed at the end of the builder with an empty one, so the engine does
// not keep calling into a controller that is gone.
void MenuController::OnDestroy() { engine::engine().SetBackHandler({}); }

bool MenuController::ResultShown() const {
  if (puzzle && (IsActive(puzzle->başarıPanel) || IsActive(puzzle->failedPanel))) return true;
  return marathon && IsActive(marathon->son) && IsActive(marathonPanel);
}

bool MenuController::AdvertBeforeLeaving(std::function<void()> next) {
  LoginManager* lm = LoginManager::instance;
  if (!lm || !lm->interstitialDue || !ResultShown()) return false;
  return lm->ShowDueInterstitial(std::move(next));
}

// Without user data the answer is no, so the play methods open the heart panel instead of starting
// a game.
bool MenuController::HasHearts() const {
  UserData* u = UserData::Instance();
  return u && u->hak > 0;
}

// Clears the menu screens and both level result panels. It leaves the quiz panel, the heart panel
// and the two questions alone, so a caller that wants those gone has to hide them itself, as
// BackToMenu and BackToMap do with the quiz panel.
void MenuController::HideAll() {
  for (auto* o : {&mainMenu, &levelMap, &levelPanel, &marathonPanel, &infoPanel}) SetActive(*o, false);
  if (puzzle) {
    SetActive(puzzle->başarıPanel, false);
    SetActive(puzzle->failedPanel, false);
  }
}

// The map is shown before Basla is called on its handler, and HideAll runs first because it would
// hide the map again.
void MenuController::OpenLevels() {
  HideAll();
  SetActive(levelMap, true);
  if (levels) levels->Basla();
}

// The level's data and icon are refreshed before the panel is shown, so it does not open with the
// texts of an earlier level. The map stays active underneath, as HideAll is not called.
void MenuController::OpenLevelPanel() {
  if (levels) levels->LevelData();
  if (levelIcon) levelIcon->Beginicon();
  SetActive(levelPanel, true);
}

void MenuController::PlayLevel() {
  if (AdvertBeforeLeaving(Again(this, &MenuController::PlayLevel))) return;
  // Every level done: the map shows the final view, nothing is started.
  if (UserData* u = UserData::Instance(); u && u->level >= WordScramble::kLevelCount) {
    BackToMap();
    return;
  }
  if (!HasHearts()) {
    OpenHearts();
    return;
  }
  HideAll();
  if (!puzzle) return;
  SetActive(puzzle->quizPanel, true);
  puzzle->StartLevel();
}

void MenuController::RetryLevel() {
  if (!puzzle) return;
  if (!HasHearts()) {
    OpenHearts();
    return;
  }
  if (AdvertBeforeLeaving(Again(this, &MenuController::RetryLevel))) return;
  SetActive(puzzle->failedPanel, false);
  if (levels) levels->LevelDataRes();
  // After a second failure the retry is a new first attempt.
  if (puzzle->RetryPlaysOtherHalf())
    puzzle->RestartLevel();
  else
    puzzle->StartLevel();
}

// Passes today's result from the user data to the panel, or 0 when there is no user data.
void MenuController::OpenMarathon() {
  HideAll();
  SetActive(marathonPanel, true);
  UserData* u = UserData::Instance();
  if (marathon) marathon->GirisInfo(u ? u->todayR : 0);
}

void MenuController::PlayMarathon() {
  if (AdvertBeforeLeaving(Again(this, &MenuController::PlayMarathon))) return;
  if (!HasHearts()) {
    OpenHearts();
    return;
  }
  HideAll();
  if (!puzzle) return;
  SetActive(puzzle->quizPanel, true);
  // A marathon has no question marks: the last level's marks go.
  for (auto& m : puzzle->besliIcons) SetActive(m, false);
  for (auto& m : puzzle->onluIcons) SetActive(m, false);
  puzzle->StartMarathon(1.0f);
  // The meaning box shows in a marathon as in a level: each word's header
  // step writes its meaning into it.
  SetActive(puzzle->katGO, true);
}

// Opens over the present screen without HideAll, so closing it brings the player back to where the
// hearts ran out.
void MenuController::OpenHearts() { SetActive(heartPanel, true); }

// The lobby panel belongs to LoginManager. Its presence is tested before HideAll, since hiding
// first and then giving up would leave an empty stage.
void MenuController::OpenDuels() {
  LoginManager* lm = LoginManager::instance;
  if (!lm || !lm->lobbyPanel) return;
  HideAll();
  SetActive(lm->lobbyPanel, true);
  lm->VsAc();
}

void MenuController::OpenMarathonOrLevels() {
  LoginManager* lm = LoginManager::instance;
  if (lm && IsActive(lm->maratButon2))
    OpenLevels();
  else
    OpenMarathon();
}

void MenuController::OpenDuelsOrLevels() {
  LoginManager* lm = LoginManager::instance;
  if (lm && IsActive(lm->duelButon2))
    OpenLevels();
  else
    OpenDuels();
}

void MenuController::BackToMenu() {
  if (AdvertBeforeLeaving(Again(this, &MenuController::BackToMenu))) return;
  HideAll();
  if (puzzle) SetActive(puzzle->quizPanel, false);
  SetActive(mainMenu, true);
  if (UserData* u = UserData::Instance()) u->gameState = GameState::MainScene;
  Update();  // the player strip is current from the first frame on
}

void MenuController::BackToMap() {
  if (AdvertBeforeLeaving(Again(this, &MenuController::BackToMap))) return;
  if (puzzle) SetActive(puzzle->quizPanel, false);
  OpenLevels();
}

void MenuController::LeaveQuiz() {
  if (!puzzle) return;
  // Leaving a running duel is the duel's own leave (the room is told).
  if (puzzle->quizType == QuizType::Duel) {
    puzzle->DuelLeft();
    SetActive(puzzle->quizPanel, false);
    BackToMenu();
    return;
  }
  // A word solved just before counts: the last one completes its level.
  puzzle->FinishPendingSolve();
  puzzle->StopAllRoutines();
  puzzle->CancelInvoke();
  puzzle->updt = false;
  const bool level = puzzle->quizType == QuizType::Level;
  SetActive(puzzle->quizPanel, false);
  if (UserData* u = UserData::Instance()) u->gameState = GameState::MainScene;
  if (level)
    BackToMap();
  else
    BackToMenu();
}

// Keeps the menu in step with the user data without being told of changes. The lock covers are
// refreshed only when the level differs from the last one seen: going from 4 to 5 refreshes them
// once. While LoginManager is absent lastLevel_ is left as it was, so the refresh is tried again
// later and not lost.
void MenuController::Update() {
  UserData* u = UserData::Instance();
  if (!u) return;
  if (u->level != lastLevel_ && LoginManager::instance) {
    LoginManager::instance->UpdateLockCovers();
    lastLevel_ = u->level;
  }
  // The same limit as in PlayLevel: at kLevelCount there is no next level to offer, so the button
  // goes.
  SetActive(nextLevelButton, u->level < WordScramble::kLevelCount);
  ShowPlayer();
}

void MenuController::ShowPlayer() {
  UserData* u = UserData::Instance();
  if (!u || !IsActive(mainMenu)) return;
  SetText(playerName, u->username.empty() ? Str("menu.guest", turkish) : u->username);
  SetText(playerLevel, Str("levels.level_n", turkish, {std::to_string(u->level)}) + "  <color=yellow>" + RankTitle(RankIndex(u->level)) +
                           "</color>");
  SetSprite(playerPic, SpawnManagerConfig::Default().Avatar(u->profilePic));
  SetText(heartCount, std::to_string(u->hak) + "/10");
}

void MenuController::Inspect(engine::Inspector& out) const { out.Field("turkish", turkish); }

namespace {

// Two choices side by side on a result panel: each as wide as its label
// needs (340 at least), 60 apart, the pair centred on its card.
constexpr float kPairGap = 60;

// What every panel's builder works with: the canvas the panels go under, the
// controller their buttons call and the puzzle they are wired to.
struct MenuBuild {
  GameObject* canvas = nullptr;
  WordScramble* puzzle = nullptr;
  // The application controller, which holds the lock covers and the heart
  // panel for the subsystems that show and hide them; may be null.
  LoginManager* lm = nullptr;
  MenuController* ctl = nullptr;
  engine::Ref<MenuController> c;
  bool turkish = true;
  // The menu's popups: a card on a black shade, hidden until shown.
  ModalLook popup = CardPopup(Color{0, 0, 0, 0.55f});
  std::string S(const char* key) const { return Str(key, turkish); }
};

void BuildMainMenu(const MenuBuild& b) {
  MenuController* ctl = b.ctl;
  const engine::Ref<MenuController>& c = b.c;
  GameObject* menu = MakeObject(b.canvas, "MainMenu", {0, 0}, b.canvas->rect.sizeDelta);
  menu->rect.Stretch();
  ctl->mainMenu = menu;
  MakeScreenBackground(menu, "MenuBackground", "bg/main");
  MakeText(menu, "Title", {0, 255}, {900, 110}, "Harfiyen", 84, palette::Accent)->bold = true;
  MakeText(menu, "Subtitle", {0, 185}, {1000, 50},
           b.S("menu.learn_english_words_letter"), 32, palette::Muted);
  GameObject* strip = MakePanel(menu, "PlayerStrip", {-520, 290}, {420, 110}, palette::Panel);
  strip->AddComponent<ProfilStrip>();  // the title and the duel room follow it being shown
  ctl->playerPic = MakeImage(strip, "playerPic", {-150, 0}, {86, 86}, "avatar/15")->gameObject();
  ctl->playerName = MakeText(strip, "playerName", {50, 20}, {290, 44}, "", 32, palette::Text,
                             engine::TextAnchor::MiddleLeft)->gameObject();
  ctl->playerLevel = MakeText(strip, "playerLevel", {50, -22}, {290, 40}, "", 26, palette::Muted,
                              engine::TextAnchor::MiddleLeft)->gameObject();
  auto* hearts = Control(menu, "HeartsButton", {610, 290}, {240, 96}, "", c, &MenuController::OpenHearts,
                         palette::Panel);
  MakeImage(hearts->gameObject(), "Heart", {-70, 0}, {70, 70}, "heart", palette::Bad);
  ctl->heartCount = MakeText(hearts->gameObject(), "heartCount", {30, 0}, {130, 70}, "", 40, palette::Text)
                        ->gameObject();

  // The three mode cards side by side, the later two under lock covers until
  // their level.
  const struct {
    const char *name, *icon, *label, *note;
    Color colour;
    void (MenuController::*open)();
  } cards[] = {
      {"LevelsButton", "levelicon/2", "menu.levels", "menu.150_levels_15_pages", Color::Rgb(0x3A, 0x86, 0xFF),
       &MenuController::OpenLevels},
      {"MarathonButton", "clock", "menu.marathon", "menu.beat_todays_best", Color::Rgb(0x16, 0xA0, 0x85),
       &MenuController::OpenMarathon},
      {"DuelButton", "trophy", "menu.duel", "menu.one_against_one", Color::Rgb(0xC0, 0x39, 0x2B),
       &MenuController::OpenDuels},
  };
  constexpr float kCardStep = 420;
  for (size_t i = 0; i < std::size(cards); ++i) {
    const auto& card = cards[i];
    const float x = kCardStep * (static_cast<float>(i) - 1);
    ModeCard(menu, card.name, x, card.icon, b.S(card.label), b.S(card.note), card.colour)
        ->onClick.AddListener([c, open = card.open] {
          if (c) (c.get()->*open)();
        });
  }
  GameObject* maratLock = LockCover(menu, "maratButon2", 0, b.S("menu.marathon"), b.S("menu.opens_at_level_5"));
  GameObject* duelLock = LockCover(menu, "duelButon2", kCardStep, b.S("menu.duel"), b.S("menu.opens_at_level_10"));
  if (LoginManager* lm = b.lm) {
    lm->maratButon2 = maratLock;
    lm->duelButon2 = duelLock;
  }
}

LevelHandler* BuildLevelMap(const MenuBuild& b) {
  auto& e = engine::engine();
  const engine::Ref<MenuController>& c = b.c;
  GameObject* map = MakeFullPanel(b.canvas, "LevelMap", palette::Background);
  b.ctl->levelMap = map;
  auto* lh = map->AddComponent<LevelHandler>();
  b.ctl->levels = lh;
  lh->colors = PageColours();
  GameObject* header = MakePanel(map, "header", {0, 300}, {1420, 100}, palette::PanelLight);
  lh->header = header;
  lh->headerText = MakeText(header, "headerText", {-300, 0}, {700, 80}, "", 52, palette::Text)->gameObject();
  lh->headerLevel = MakeText(header, "headerLevel", {380, 0}, {500, 70}, "", 34, palette::Text)->gameObject();
  Control(header, "MapBack", {-640, 0}, {90, 80}, "", c, &MenuController::BackToMenu, palette::Panel);
  MakeImage(e.Find("LevelMap/header/MapBack"), "Icon", {0, 0}, {56, 56}, "back");
  // The page's ten levels in two rows of five.
  constexpr int kColumns = 5;
  // The labels keep a margin inside the tile: a long name shrinks, never
  // reaching the tile's edges.
  constexpr Vec2 kTile{244, 210};
  constexpr float kTileLabelWidth = kTile.x - 2 * 28;
  std::vector<GameObject*> tiles;
  for (int i = 0; i < 2 * kColumns; ++i) {
    const std::string k = "[" + std::to_string(i) + "]";
    GameObject* button = MakePanel(map, "levelButtons" + k, {0, 0}, kTile, palette::PanelLight);
    tiles.push_back(button);
    lh->levelButtons.emplace_back(button);
    lh->levelNo.emplace_back(MakeText(button, "levelNo" + k, {0, 38}, {200, 100}, "", 76, palette::Text)->gameObject());
    // One line each: a long name is shrunk, never broken inside a word.
    engine::Text* name = MakeText(button, "levelInfo" + k, {0, -45}, {kTileLabelWidth, 44}, "", 28, palette::Text);
    name->wrap = false;
    lh->levelInfo.emplace_back(name->gameObject());
    engine::Text* local = MakeText(button, "levelInfo2" + k, {0, -82}, {kTileLabelWidth, 36}, "", 22, palette::Muted);
    local->wrap = false;
    lh->levelInfo2.emplace_back(local->gameObject());
    lh->doneImages.emplace_back(MakeImage(button, "doneImages" + k, {0, 38}, {96, 96}, "mark/right")->gameObject());
    lh->lockImages.emplace_back(MakeImage(button, "lockImages" + k, {0, 38}, {84, 84}, "lock")->gameObject());
  }
  // Rows 235 apart, columns 270 apart; the rows' middle a little above the centre.
  LayoutGrid(tiles, {0, 2.5f}, kColumns, kTile, {26, 25});
  auto arrow = [&](const std::string& name, float x, int step, const std::string& icon) {
    // Between the outer level buttons (edge at 662) and the stage's edge (750).
    auto* a = MakeButton(map, name, {x, 0}, {68, 150}, "", {}, palette::Panel);
    MakeImage(a->gameObject(), "Icon", {0, 0}, {56, 56}, icon);
    engine::Ref<LevelHandler> h(lh);
    a->onClick.AddListener([h, step] {
      if (h) h->NextLevel(step);
    });
    return a->gameObject();
  };
  lh->buttonLeft = arrow("buttonLeft", -706, -1, "arrow/left");
  lh->buttonRight = arrow("buttonRight", 706, 1, "arrow/right");
  lh->baslaButon = Control(map, "baslaButon", {0, -295}, {380, 96}, b.S("menu.start_level"), c,
                           &MenuController::OpenLevelPanel)->gameObject();
  lh->sonLevel = MakeText(map, "sonLevel", {0, -295}, {900, 80}, b.S("menu.every_level_done_well"), 40,
                          palette::Accent)->gameObject();
  lh->sonLevel->SetActive(false);
  map->SetActive(false);
  return lh;
}

void BuildLevelPanel(const MenuBuild& b, LevelHandler* lh) {
  const engine::Ref<MenuController>& c = b.c;
  Modal m = MakeModal(b.canvas, "LevelPanel", {940, 560}, b.popup);
  GameObject* lp = m.root;
  GameObject* card = m.window;
  b.ctl->levelPanel = lp;
  // The map's start button would show below the panel's card.
  lp->AddComponent<HidesWhileShown>()->hidden.emplace_back(lh->baslaButon.get());
  auto* li = card->AddComponent<Levelicon>();
  b.ctl->levelIcon = li;
  li->levelGO = lp;
  li->icon.emplace_back(MakeImage(card, "icon[0]", {-330, 150}, {150, 150}, "levelicon/0")->gameObject());
  li->icon.emplace_back(MakeImage(card, "icon[1]", {330, 150}, {150, 150}, "levelicon/0")->gameObject());
  lh->levelHeader = MakeText(card, "levelHeader", {0, 40}, {860, 90}, "", 42, palette::Text)->gameObject();
  lh->levelTimeInfo = MakeText(card, "levelTimeInfo", {0, -50}, {860, 70}, "", 36, palette::Muted)->gameObject();
  // One row: play, or at 0 hearts "get hearts" in its place, then close.
  li->playButon = Control(card, "PlayButton", {0, 0}, {300, 96}, b.S("menu.play_level"), c,
                          &MenuController::PlayLevel)->gameObject();
  li->hakButon = Control(card, "hakButon", {0, 0}, {300, 96}, b.S("menu.get_hearts"), c,
                         &MenuController::OpenHearts, palette::Bad)->gameObject();
  auto* close = MakeButton(card, "LevelPanelClose", {0, 0}, {300, 96}, b.S("menu.close"), {}, palette::PanelLight);
  close->onClick.AddListener([lp] { lp->SetActive(false); });
  MakeCentredRow(card, {li->playButon.get(), li->hakButon.get(), close->gameObject()}, {0, -190}, 40);
}

// The success panel (the puzzle controller shows it): the star, the notes,
// and either the next level or, after the last, the way home.
void BuildSuccessPanel(const MenuBuild& b) {
  const engine::Ref<MenuController>& c = b.c;
  Modal m = MakeModal(b.canvas, "başarıPanel", {900, 520}, b.popup);
  GameObject* win = m.root;
  GameObject* winCard = m.window;
  win->GetComponent<BackClosable>()->onBack = [c] {
    if (c) c->BackToMap();
  };
  GameObject* star = MakeImage(winCard, "Star", {0, 170}, {140, 140}, "star")->gameObject();
  star->AddComponent<engine::Animation>();
  MakeText(winCard, "Title", {0, 62}, {820, 76}, b.S("menu.well_done"), 58, palette::Accent)->bold = true;
  auto* notes = win->AddComponent<LevelEndNotes>();
  notes->turkish = b.turkish;
  notes->star = star;
  notes->notes = MakeText(winCard, "LevelEndNotes", {0, 4}, {820, 44}, "", 30, palette::Text)->gameObject();
  GameObject* s = engine::engine().CreateObject("winSound", win);
  auto* a = s->AddComponent<engine::AudioSource>();
  a->clip = "win";
  notes->sound = a;
  GameObject* devam = MakeObject(winCard, "basariDevam", {0, -110}, {860, 240});
  MakeText(devam, "Text", {0, 50}, {820, 60}, b.S("menu.level_complete"), 36, palette::Text);
  auto* next = Control(devam, "NextLevelButton", {0, -60}, {340, 96}, b.S("menu.next_level"), c,
                       &MenuController::PlayLevel);
  b.ctl->nextLevelButton = next->gameObject();
  auto* toMap = Control(devam, "WinMapButton", {0, -60}, {340, 96}, b.S("menu.map"), c, &MenuController::BackToMap,
                        palette::PanelLight);
  LayoutRow({next->gameObject(), toMap->gameObject()}, {0, -60}, kPairGap);
  GameObject* son = MakeObject(winCard, "basariSon", {0, -110}, {860, 240});
  MakeText(son, "Text", {0, 50}, {820, 60}, b.S("menu.100_levels_you_are"), 36, palette::Good);
  Control(son, "WinMenuButton", {0, -60}, {340, 96}, b.S("menu.main_menu"), c, &MenuController::BackToMenu);
  son->SetActive(false);
  if (b.puzzle) {
    b.puzzle->başarıPanel = win;
    b.puzzle->basariDevam = devam;
    b.puzzle->basariSon = son;
  }
}

// The failure panel (the puzzle controller shows it), with the level texts
// of a restart; and the running puzzle's leave control.
void BuildFailurePanel(const MenuBuild& b, LevelHandler* lh) {
  const engine::Ref<MenuController>& c = b.c;
  WordScramble* puzzle = b.puzzle;
  Modal m = MakeModal(b.canvas, "failedPanel", {900, 520}, b.popup);
  GameObject* lose = m.root;
  GameObject* loseCard = m.window;
  lose->GetComponent<BackClosable>()->onBack = [c] {
    if (c) c->BackToMap();
  };
  MakeImage(loseCard, "Clock", {0, 128}, {100, 100}, "clock");
  MakeText(loseCard, "Title", {0, 40}, {820, 80}, b.S("menu.time_is_up"), 56, palette::Bad)->bold = true;
  auto* failureTexts = lose->AddComponent<FailureTexts>();
  failureTexts->menu = b.ctl;
  failureTexts->message = MakeText(loseCard, "Text", {0, -30}, {820, 50}, "", 30, palette::Text)->gameObject();
  auto* retry =
      Control(loseCard, "RetryButton", {0, -170}, {340, 96}, b.S("menu.try_again"), c, &MenuController::RetryLevel);
  auto* toMap = Control(loseCard, "LoseMapButton", {0, -170}, {340, 96}, b.S("menu.map"), c,
                        &MenuController::BackToMap, palette::PanelLight);
  LayoutRow({retry->gameObject(), toMap->gameObject()}, {0, -170}, kPairGap);

  // The level texts of a restart.
  auto* info1 = MakeText(loseCard, "info1", {0, -80}, {820, 44}, "", 30, palette::Text);
  // Clear of the card's top edge.
  auto* info2 = MakeText(loseCard, "info2", {0, 205}, {820, 40}, "", 28, palette::Muted);
  lh->kategorii = puzzle ? puzzle->kategorii : engine::Ref<engine::Text>();
  lh->info1 = info1;
  lh->info2 = info2;
  if (puzzle && puzzle->quizPanel) {
    auto* leave = Control(puzzle->quizPanel.get(), "QuizLeave", {-690, -315}, {90, 80}, "", c,
                          &MenuController::AskLeave, palette::Panel);
    MakeImage(leave->gameObject(), "Icon", {0, 0}, {52, 52}, "close");
  }
  if (puzzle) {
    puzzle->info1 = info1;
    puzzle->info2 = info2;
    puzzle->failedPanel = lose;
  }
}

// The marathon screen: its rules and bests before a run ("ilk"), its score
// and bests after one ("son"). It is left shown for its info panel's button.
GameObject* BuildMarathonPanel(const MenuBuild& b) {
  const engine::Ref<MenuController>& c = b.c;
  GameObject* mp = MakeFullPanel(b.canvas, "marathonPanel", palette::Background);
  b.ctl->marathonPanel = mp;
  auto* mh = mp->AddComponent<MaratonHandler>();
  b.ctl->marathon = mh;
  MakeScreenBackground(mp, "MarathonBackground", "bg/marathon");
  Control(mp, "MarathonBack", {-680, 300}, {90, 80}, "", c, &MenuController::BackToMenu, palette::Panel);
  MakeImage(engine::engine().Find("marathonPanel/MarathonBack"), "Icon", {0, 0}, {56, 56}, "back");
  mh->puant = MakeText(mp, "puant", {0, 70}, {800, 90}, "", 64, palette::Accent)->gameObject();
  // A view with its title; its bests, the best ever on the left and today's
  // on the right, in the texts named `best` and `day`.
  auto view = [&](const char* name, const char* title) {
    GameObject* v = MakeObject(mp, name, {0, 0}, {1500, 720});
    v->rect.Stretch();
    MakeText(v, "Title", {0, 265}, {1000, 90}, b.S(title), 60, palette::Text)->bold = true;
    return v;
  };
  auto bests = [&](GameObject* v, const char* best, const char* day, ObjRef& bestText, ObjRef& dayText) {
    constexpr float kBestX = 300;
    MakeText(v, "BestLabel", {-kBestX, -40}, {500, 40}, b.S("menu.best_ever"), 28, palette::Muted);
    bestText = MakeText(v, best, {-kBestX, -90}, {560, 56}, "", 36, palette::Text)->gameObject();
    MakeText(v, "DayLabel", {kBestX, -40}, {500, 40}, b.S("menu.best_today"), 28, palette::Muted);
    dayText = MakeText(v, day, {kBestX, -90}, {560, 56}, "", 36, palette::Text)->gameObject();
  };
  GameObject* ilk = view("ilk", "menu.daily_marathon");
  // The rules end on the label of the count below them.
  MakeText(ilk, "Rules", {0, 170}, {1200, 90}, b.S("menu.you_have_30_seconds"), 32, palette::Muted);
  bests(ilk, "iBest", "iDay", mh->iBest, mh->iDay);
  Control(ilk, "MarathonStart", {0, -230}, {380, 100}, b.S("menu.start"), c, &MenuController::PlayMarathon);
  GameObject* sonView = view("son", "menu.marathon_over");
  bests(sonView, "sBest", "sDay", mh->sBest, mh->sDay);
  auto* again = Control(sonView, "MarathonAgain", {0, -230}, {340, 100}, b.S("menu.play_again"), c,
                        &MenuController::PlayMarathon);
  auto* toMenu = Control(sonView, "MarathonMenu", {0, -230}, {340, 100}, b.S("menu.main_menu"), c,
                         &MenuController::BackToMenu, palette::PanelLight);
  LayoutRow({again->gameObject(), toMenu->gameObject()}, {0, -230}, kPairGap);
  mh->ilk = ilk;
  mh->son = sonView;
  if (b.puzzle) b.puzzle->marathonPanel = mp;
  sonView->SetActive(false);
  return mp;
}

// The two-page info panel beside the marathon, opened by the marathon
// screen's "?".
void BuildInfoPanel(const MenuBuild& b, GameObject* marathon) {
  Modal m = MakeModal(b.canvas, "TecrubePanel", {1000, 520}, b.popup);
  GameObject* info = m.root;
  GameObject* infoCard = m.window;
  b.ctl->infoPanel = info;
  auto* tp = infoCard->AddComponent<TecrubePanel>();
  tp->t1 = MakeText(infoCard, "t1", {0, 60}, {900, 300}, b.S("menu.duel_info"), 32, palette::Text)->gameObject();
  tp->t2 = MakeText(infoCard, "t2", {0, 60}, {900, 300}, b.S("menu.marathon_start_with_30"), 32, palette::Text)
               ->gameObject();
  tp->t1->SetActive(false);
  engine::Ref<TecrubePanel> tpr(tp);
  auto* duelPage = MakeButton(infoCard, "DuelPage", {0, -190}, {260, 80}, b.S("menu.duel"), {}, palette::PanelLight);
  duelPage->onClick.AddListener([tpr] {
    if (tpr) tpr->Deul();
  });
  auto* marPage =
      MakeButton(infoCard, "MarathonPage", {0, -190}, {260, 80}, b.S("menu.marathon"), {}, palette::PanelLight);
  marPage->onClick.AddListener([tpr] {
    if (tpr) tpr->Marathon();
  });
  auto* infoClose = MakeButton(infoCard, "InfoClose", {0, -190}, {260, 80}, b.S("menu.close"));
  UniformRow({duelPage, marPage, infoClose}, {0, -190}, 40);
  infoClose->onClick.AddListener([info] { info->SetActive(false); });
  auto* infoOpen = MakeButton(marathon, "InfoButton", {680, 300}, {90, 80}, "?", {}, palette::Panel);
  infoOpen->onClick.AddListener([info] { info->SetActive(true); });
}

// The heart panel: the ten hearts in a row and the refill by advert.
void BuildHeartPanel(const MenuBuild& b) {
  Modal m = MakeModal(b.canvas, "HakPanel", {1000, 520}, b.popup);
  GameObject* hp = m.root;
  GameObject* hpCard = m.window;
  b.ctl->heartPanel = hp;
  auto* hak = hpCard->AddComponent<HakPanel>();
  hak->header = MakeText(hpCard, "header", {0, 190}, {920, 70}, "", 42, palette::Text)->gameObject();
  constexpr int kHearts = 10;
  constexpr float kHeartStep = 90;
  for (int i = 0; i < kHearts; ++i) {
    const float x = kHeartStep * (static_cast<float>(i) - (kHearts - 1) / 2.f);
    hak->haks.emplace_back(
        MakeImage(hpCard, "haks[" + std::to_string(i) + "]", {x, 80}, {78, 78}, "heart")->gameObject());
  }
  hak->t1 = MakeText(hpCard, "t1", {0, -30}, {900, 60}, b.S("menu.watch_a_short_advert"), 32, palette::Muted)
                ->gameObject();
  hak->t2 = MakeText(hpCard, "t2", {0, -30}, {900, 60}, b.S("menu.your_hearts_are_full"), 34, palette::Good)
                ->gameObject();
  auto* refill =
      MakeButton(hpCard, "hakAlButon", {0, -170}, {360, 96}, b.S("menu.fill_hearts"), {}, palette::Bad);
  engine::Ref<HakPanel> hr(hak);
  refill->onClick.AddListener([hr] {
    if (hr) hr->clickRewarded();
  });
  hak->hakAlButon = refill->gameObject();
  auto* hpClose =
      MakeButton(hpCard, "HakPanelClose", {0, -170}, {360, 96}, b.S("menu.close"), {}, palette::PanelLight);
  hpClose->onClick.AddListener([hp] { hp->SetActive(false); });
  // With the hearts full the refill goes and "close" stands alone, centred.
  MakeCentredRow(hpCard, {refill->gameObject(), hpClose->gameObject()}, {0, -170}, 40);
  if (LoginManager* lm = b.lm) {
    lm->HakPanel = hp;
    // An interstitial earned while a result is up waits for the player to
    // leave it.
    lm->holdInterstitial = [c = b.c] { return c && c->ResultShown(); };
  }
}

// The back key's question in a running level, marathon, review or duel.
void BuildLeaveQuestion(const MenuBuild& b) {
  const engine::Ref<MenuController>& c = b.c;
  Modal m = MakeModal(b.canvas, "LeaveConfirm", {900, 360}, b.popup);
  GameObject* leave = m.root;
  b.ctl->leaveConfirm = leave;
  leave->AddComponent<HoldsPuzzle>()->puzzle = b.puzzle;
  b.ctl->leaveText = MakeText(m.window, "Text", {0, 60}, {840, 110}, "", 36, palette::Text)->gameObject();
  auto* leaveYes = MakeButton(m.window, "LeaveConfirmYes", {0, 0}, {300, 96}, b.S("menu.leave"),
                              [c, leave] {
                                leave->SetActive(false);
                                if (c) c->LeaveQuiz();
                              },
                              palette::Bad);
  auto* leaveNo = MakeButton(m.window, "LeaveConfirmNo", {0, 0}, {300, 96}, b.S("menu.keep_playing"),
                             [leave] { leave->SetActive(false); });
  UniformRow({leaveYes, leaveNo}, {0, -90}, 40);
}

// The back key's question on the main menu.
void BuildQuitQuestion(const MenuBuild& b) {
  Modal m = MakeModal(b.canvas, "QuitConfirm", {900, 360}, b.popup);
  GameObject* quit = m.root;
  b.ctl->quitConfirm = quit;
  MakeText(m.window, "Text", {0, 60}, {840, 110}, b.S("menu.quit_the_game"), 40, palette::Text);
  // Yes is the game's one quit: what waits to be saved is written and the
  // own duel room goes first.
  auto* quitYes = MakeButton(m.window, "QuitConfirmYes", {0, 0}, {300, 96}, b.S("menu.quit"), {}, palette::Bad);
  engine::Ref<QuitGame> quitter(quitYes->gameObject()->AddComponent<QuitGame>());
  quitYes->onClick.AddListener([quitter] {
    if (quitter) quitter->click();
  });
  auto* quitNo = MakeButton(m.window, "QuitConfirmNo", {0, 0}, {300, 96}, b.S("menu.cancel"),
                            [quit] { quit->SetActive(false); });
  UniformRow({quitYes, quitNo}, {0, -90}, 40);
}

}  // namespace

MenuController* BuildMenuScreens(GameObject* canvas, WordScramble* puzzle, LoginManager* lm, bool turkish) {
  auto& e = engine::engine();
  GameObject* holder = e.CreateObject("MenuController", canvas);
  auto* ctl = holder->AddComponent<MenuController>();
  ctl->turkish = turkish;
  ctl->puzzle = puzzle;
  const MenuBuild b{canvas, puzzle, lm, ctl, engine::Ref<MenuController>(ctl), turkish};

  BuildMainMenu(b);
  LevelHandler* levels = BuildLevelMap(b);
  BuildLevelPanel(b, levels);
  BuildSuccessPanel(b);
  BuildFailurePanel(b, levels);
  GameObject* marathon = BuildMarathonPanel(b);
  BuildInfoPanel(b, marathon);
  marathon->SetActive(false);
  BuildHeartPanel(b);
  BuildLeaveQuestion(b);
  BuildQuitQuestion(b);

  e.SetBackHandler([c = b.c] { return c && c->Back(); });
  ctl->ShowPlayer();
  return ctl;
}

}  // namespace hf::scenes
