#include "scenes/duel_result_screens.hpp"

#include <array>
#include <functional>
#include <string>

#include "core/login_manager.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "duel/lobby.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "puzzle/word_scramble.hpp"
#include "puzzle/zaman_sayac.hpp"
#include "scenes/menu_screens.hpp"
#include "scenes/widgets.hpp"

namespace hf::scenes {
namespace {

// The duel's puzzle starts wherever the player was (an invitation can come
// in on any screen): the menu screens go when its panel comes up.
// So does the result screen of the duel before (a rematch accepted there).
class DuelPanelGuard : public engine::ComponentOf<DuelPanelGuard> {
 public:
  HF_COMPONENT_NAME(DuelPanelGuard)
  ObjRef resultScreen;
  void OnEnable() override {
    const UserData* u = UserData::Instance();
    if (!u || u->gameState != GameState::QuizDuel) return;
    if (auto* menu = engine::engine().FindObjectOfType<MenuController>(true)) menu->HideAll();
    SetActive(resultScreen, false);
  }
};

// Where the result screen's controls lead: a rematch, the lobby, the main
// menu, the question before the wait for the opponent's result is given up,
// and the back key. While this side waits for the opponent's result, the
// control that stops waiting stands where the leave controls come once the
// verdict is in; its question goes when the wait ends by itself.
class ResultWaitControls : public engine::ComponentOf<ResultWaitControls> {
 public:
  HF_COMPONENT_NAME(ResultWaitControls)
  engine::Ref<OyunSonuDuel> result;
  ObjRef stop, question;

  // A player's rematch is asked on this screen; a bot's through the lobby.
  void Rematch() {
    if (result && result->Rematch()) return;
    ToLobby(true);
  }
  // To the lobby, where a bot's rematch is asked when `rematch` is set.
  void ToLobby(bool rematch) {
    Leave();
    if (LoginManager* lm = LoginManager::instance) SetActive(lm->lobbyPanel, true);
    gameObject()->SetActive(false);
    Lobby* lobby = engine::engine().FindObjectOfType<Lobby>();
    if (!lobby) return;
    lobby->LobbyStart();
    if (rematch) lobby->ResLater();
  }
  void ToMenu() {
    Leave();
    if (LoginManager* lm = LoginManager::instance) lm->ChangeState();
    gameObject()->SetActive(false);
    if (auto* menu = engine::engine().FindObjectOfType<MenuController>(true)) menu->BackToMenu();
  }
  void AskStopWaiting() { SetActive(question, true); }
  void AnswerStopWaiting(bool stopWaiting) {
    SetActive(question, false);
    if (stopWaiting && result) result->StopWaiting();
  }
  // The back key goes where "Main Menu" goes once the result is in; while a
  // rematch asked waits, it gives that up; while the opponent's result is
  // awaited, it asks whether to stop waiting.
  void Back() {
    if (result && result->AskingRematch()) {
      result->WithdrawRematch();
    } else if (result && IsActive(result->backButons)) {
      ToMenu();
    } else if (result && result->WaitingForOpponent() && question) {
      AskStopWaiting();
    }
  }
  void Update() override {
    const bool waiting = result && result->WaitingForOpponent();
    SetActive(stop, waiting);
    if (!waiting) SetActive(question, false);
  }

 private:
  void Leave() {
    if (result) result->BackToLobby();
  }
};

engine::AudioSource* MakeSound(GameObject* parent, const std::string& name, const std::string& clip) {
  GameObject* g = engine::engine().CreateObject(name, parent);
  auto* a = g->AddComponent<engine::AudioSource>();
  a->clip = clip;
  return a;
}

// What every panel's builder of the duel result works with.
struct ResultBuild {
  GameObject* stage = nullptr;
  GameObject* panel = nullptr;  // the result screen
  OyunSonuDuel* r = nullptr;
  engine::Ref<OyunSonuDuel> self;
  engine::Ref<ResultWaitControls> controls;
  bool turkish = true;
  std::string S(const char* key) const { return Str(key, turkish); }
};

// A control of the screen that runs `step` of its controls.
engine::Button* Control(const ResultBuild& b, GameObject* parent, const std::string& name, Vec2 pos, Vec2 size,
                        const char* label, std::function<void(ResultWaitControls&)> step,
                        Color colour = palette::Accent) {
  return MakeButton(
      parent, name, pos, size, b.S(label),
      [c = b.controls, step = std::move(step)] {
        if (c) step(*c.get());
      },
      colour);
}

// One player's half: picture, name and total in the header, the five
// questions, then the question, time and level points.
struct Half {
  // Carries the references from MakeHalf to the result component; it is a temporary bundle and is
  // not kept after the build.
  GameObject* panel = nullptr;
  ObjRef pic, name, total;
  std::array<ObjRef, 5> marks, points;
  ObjRef soruLine, sureLine, levelLine;
};

// Where the screen's rows stand, top to bottom: the title, the two halves,
// the words line (where the rematch views come over it) and the controls,
// each clear of the next and of the screen's edges.
namespace rows {
constexpr float kTitleY = 316, kTitleHeight = 56;
constexpr float kHalvesY = 30;
constexpr float kWordsY = -246, kWordsHeight = 36, kViewHeight = 44;
constexpr float kControlsY = -308, kControlHeight = 64, kControlGap = 30;
}  // namespace rows

// Where a half's parts stand inside it.
namespace half {
constexpr Vec2 kSize{680, 492};
constexpr float kHeaderY = 184;
constexpr float kPicX = -270, kNameX = -80, kTotalX = 250;
// The five questions: the label, the mark and the points of each.
constexpr ListRows kQuestions{{0, 106}, 44};
constexpr float kLabelX = -225, kMarkX = -90, kPointsX = 120;
// The three point lines under them: the label and the figure.
constexpr ListRows kLines{{0, -124}, 40};
constexpr float kLineLabelX = -150, kLineFigureX = 170;
}  // namespace half

Half MakeHalf(GameObject* parent, const std::string& name, const std::string& suffix, bool turkish) {
  Half h;
  h.panel = MakePanel(parent, name, {0, 0}, half::kSize, palette::Panel);
  h.pic = MakeImage(h.panel, "Profil" + suffix, {half::kPicX, half::kHeaderY}, {96, 96}, "avatar/15")->gameObject();
  h.name = MakeText(h.panel, "user" + suffix, {half::kNameX, half::kHeaderY}, {260, 60}, "", 34, palette::Text,
                    engine::TextAnchor::MiddleLeft)
               ->gameObject();
  auto* total = MakeText(h.panel, "yarisPuan" + suffix, {half::kTotalX, half::kHeaderY}, {140, 80}, "-", 56,
                         palette::Accent);
  total->bold = true;
  h.total = total->gameObject();
  for (int i = 0; i < 5; ++i) {
    const float y = half::kQuestions.At(i).y;
    MakeText(h.panel, IndexedName("soruNo" + suffix, i), {half::kLabelX, y}, {170, 42},
             (Str("duel.question_label", turkish) + " ") + std::to_string(i + 1), 26, palette::Muted,
             engine::TextAnchor::MiddleLeft);
    h.marks[i] =
        MakeImage(h.panel, IndexedName("dogruImages" + suffix, i), {half::kMarkX, y}, {40, 40}, "mark/empty")
            ->gameObject();
    h.points[i] =
        MakeText(h.panel, IndexedName("soruPuan" + suffix, i), {half::kPointsX, y}, {260, 42}, "-", 30, palette::Text)
            ->gameObject();
  }
  auto line = [&](const std::string& field, int row, const std::string& label) {
    const float y = half::kLines.At(row).y;
    MakeText(h.panel, field + "Label", {half::kLineLabelX, y}, {320, 40}, label, 28, palette::Muted,
             engine::TextAnchor::MiddleLeft);
    return MakeText(h.panel, field, {half::kLineFigureX, y}, {260, 40}, "", 30, palette::Good,
                    engine::TextAnchor::MiddleRight)
        ->gameObject();
  };
  // The opponent's lines are named "oP" + the own line's name.
  const std::string p = suffix == "Op" ? "oP" : "";
  h.soruLine = line(p + "dogruPuaniText", 0, Str("duel.question_points", turkish));
  h.sureLine = line(p + "surePuaniText", 1, Str("duel.time_points", turkish));
  h.levelLine = line(p + "levelPuaniText", 2, Str("duel.level_points", turkish));
  return h;
}

// The two halves side by side, the player's on the left.
void BuildHalves(const ResultBuild& b) {
  OyunSonuDuel* r = b.r;
  Half me = MakeHalf(b.panel, "mePanel", "Me", b.turkish);
  Half op = MakeHalf(b.panel, "opPanel", "Op", b.turkish);
  LayoutRow({me.panel, op.panel}, {0, rows::kHalvesY}, 60);
  r->ProfilMe = me.pic;
  r->ProfilOp = op.pic;
  r->userMe = me.name;
  r->userOp = op.name;
  r->yarisPuanMe = me.total;
  r->yarisPuanOp = op.total;
  r->dogruImagesMe = me.marks;
  r->dogruImagesOp = op.marks;
  r->soruPuanMe = me.points;
  r->soruPuanOp = op.points;
  r->dogruPuaniText = me.soruLine;
  r->surePuaniText = me.sureLine;
  r->levelPuaniText = me.levelLine;
  r->oPdogruPuaniText = op.soruLine;
  r->oPsurePuaniText = op.sureLine;
  r->oPlevelPuaniText = op.levelLine;
  r->opPanel = op.panel;
}

// The own countdown while waiting, then the opponent's finish, in the
// opponent's header.
void BuildOpponentClock(const ResultBuild& b) {
  GameObject* opPanel = b.r->opPanel.get();
  constexpr Vec2 kAt{110, half::kHeaderY};
  GameObject* zaman = MakeObject(opPanel, "zamanGO", kAt, {110, 70});
  auto* countdown = zaman->AddComponent<ZamanSayac>();
  auto* zt = MakeText(zaman, "süreText", {0, 0}, {110, 70}, "", 44, Color{0, 1, 0, 1});
  zt->bold = true;
  countdown->süreText = zt;
  zaman->SetActive(false);
  b.r->zamanGO = zaman;
  auto* opz = MakeImage(opPanel, "opZGO", kAt, {56, 56}, "mark/right");
  opz->gameObject()->SetActive(false);
  b.r->opZGO = opz->gameObject();
}

// Leaving the result: a rematch, the lobby, the main menu; the holder is as
// wide as the three, so that it takes its place in the row of controls.
GameObject* BuildLeaveControls(const ResultBuild& b) {
  constexpr Vec2 kButton{260, rows::kControlHeight};
  GameObject* back = MakeObject(b.panel, "backButons", {0, rows::kControlsY}, kButton);
  auto* again = Control(b, back, "Rovans", {0, 0}, kButton, "duel.rematch", [](ResultWaitControls& c) { c.Rematch(); });
  auto* lobby = Control(b, back, "Lobi", {0, 0}, kButton, "duel.lobby",
                        [](ResultWaitControls& c) { c.ToLobby(false); }, palette::PanelLight);
  auto* menu = Control(b, back, "AnaMenu", {0, 0}, kButton, "duel.main_menu",
                       [](ResultWaitControls& c) { c.ToMenu(); }, palette::PanelLight);
  UniformRow({again, lobby, menu}, {0, 0}, rows::kControlGap);
  back->rect.sizeDelta.x = 3 * again->gameObject()->rect.sizeDelta.x + 2 * rows::kControlGap;
  back->SetActive(false);
  b.r->backButons = back;
  b.r->rematchButton = again->gameObject();
  return back;
}

// Stopping the wait for the opponent's result costs the duel: asked first.
GameObject* BuildStopWaiting(const ResultBuild& b) {
  Modal q = MakeModal(b.stage, "StopWaitConfirm", {900, 340});
  MakeText(q.window, "Text", {0, 60}, {840, 120}, b.S("duel.stop_waiting_question"), 36, palette::Text);
  auto* leave = Control(b, q.window, "StopWaitYes", {0, 0}, {300, 90}, "duel.leave",
                        [](ResultWaitControls& c) { c.AnswerStopWaiting(true); });
  auto* stay = Control(b, q.window, "StopWaitNo", {0, 0}, {300, 90}, "duel.keep_waiting",
                       [](ResultWaitControls& c) { c.AnswerStopWaiting(false); }, palette::PanelLight);
  UniformRow({leave, stay}, {0, -80}, 40);
  q.root->SetActive(false);
  auto* stop = Control(b, b.panel, "StopWaiting", {0, rows::kControlsY}, {300, rows::kControlHeight},
                       "duel.stop_waiting", [](ResultWaitControls& c) { c.AskStopWaiting(); }, palette::PanelLight);
  stop->gameObject()->SetActive(false);
  b.controls->stop = stop->gameObject();
  b.controls->question = q.root;
  return stop->gameObject();
}

// The hearts control while the player has none.
GameObject* BuildHeartsControl(const ResultBuild& b) {
  auto* hak = MakeButton(b.panel, "hakButon", {0, rows::kControlsY}, {280, rows::kControlHeight}, b.S("duel.get_hearts"), [] {
    if (LoginManager* lm = LoginManager::instance) SetActive(lm->HakPanel, true);
  });
  // The heart ahead of the label, the label moved clear of it.
  MakeImage(hak->gameObject(), "Icon", {-100, 0}, {40, 40}, "heart");
  if (GameObject* label = hak->gameObject()->FindDeep("Text")) {
    label->rect.position.x += 24;
    label->rect.sizeDelta.x -= 48;
  }
  hak->gameObject()->SetActive(false);
  b.r->hakButon = hak->gameObject();
  return hak->gameObject();
}

// The rematch views: waiting, invited, declined.
void BuildRematchViews(const ResultBuild& b) {
  OyunSonuDuel* r = b.r;
  auto view = [&](const std::string& name, const char* text) {
    // Over the words line, clear of both score cards and the controls.
    GameObject* v = MakePanel(b.panel, name, {0, rows::kWordsY}, {1400, rows::kViewHeight}, palette::PanelLight);
    MakeText(v, "Text", {0, 0}, {1000, rows::kViewHeight}, b.S(text), 30, palette::Text);
    v->SetActive(false);
    return ObjRef(v);
  };
  r->resWait = view("resWait", "duel.waiting_for_the_opponent");
  if (GameObject* t = r->resWait->Find("Text")) r->resWaitText = t;
  // The rematch asked is given up at once by its own control.
  MakeButton(
      r->resWait.get(), "WithdrawRematch", {600, 0}, {170, rows::kViewHeight - 8}, b.S("duel.withdraw"),
      [self = b.self] {
        if (self) self->WithdrawRematch();
      },
      palette::Panel);
  r->resInvite = view("resInvite", "duel.your_opponent_wants_a");
  r->resRejected = view("resRejected", "duel.no_answer_from_your");
  r->resRejected2 = view("resRejected2", "duel.the_rematch_was_declined");
  // Held by the screen and never touched by it: the invitation panel answers
  // every invitation, a rematch too.
  auto* resDuel =
      MakeButton(b.panel, "resDuelButton", {0, rows::kWordsY}, {260, rows::kViewHeight}, b.S("duel.rematch"));
  resDuel->gameObject()->SetActive(false);
  r->resDuelButton = resDuel->gameObject();
}

// A notice of a duel left: a message, and back to the main menu.
ObjRef MakeLeftNotice(GameObject* stage, const std::string& name, const std::string& text, engine::Color colour,
                      bool turkish) {
  Modal m = MakeModal(stage, name, {760, 300});
  MakeText(m.window, "Text", {0, 50}, {700, 120}, text, 40, colour);
  engine::Ref<GameObject> root(m.root);
  auto ok = [root] {
    if (root) root->SetActive(false);
    if (LoginManager* lm = LoginManager::instance) SetActive(lm->bgUyariPanel, false);
    // A result left beneath the notice goes with it.
    if (auto* result = engine::engine().FindObjectOfType<OyunSonuDuel>(true)) result->gameObject()->SetActive(false);
    if (auto* menu = engine::engine().FindObjectOfType<MenuController>(true)) menu->BackToMenu();
  };
  MakeButton(m.window, name + "Ok", {0, -85}, {240, 72}, Str("duel.ok", turkish), ok);
  m.root->GetComponent<BackClosable>()->onBack = ok;
  m.root->SetActive(false);
  return m.root;
}

// The notices of a duel left by either player.
void BuildLeftNotices(const ResultBuild& b) {
  LoginManager* lm = LoginManager::instance;
  if (!lm) return;
  lm->duelWinPanel =
      MakeLeftNotice(b.stage, "duelWinPanel", b.S("duel.your_opponent_left_the"), palette::Good, b.turkish);
  lm->duelLostPanel = MakeLeftNotice(b.stage, "duelLostPanel", b.S("duel.you_left_the_duel"), palette::Bad, b.turkish);
}

}  // namespace

OyunSonuDuel* BuildDuelResultScreens(GameObject* stage, WordScramble* puzzle, bool turkish) {
  GameObject* panel = MakeFullPanel(stage, "oyunSonuDuel", palette::Background);
  auto* r = panel->AddComponent<OyunSonuDuel>();
  r->qm = puzzle;
  if (puzzle) puzzle->oyunSonuDuel = panel;
  auto* controls = panel->AddComponent<ResultWaitControls>();
  controls->result = r;
  const ResultBuild b{stage, panel, r, engine::Ref<OyunSonuDuel>(r), engine::Ref<ResultWaitControls>(controls),
                      turkish};

  auto* notice = MakeText(panel, "noticeText", {0, rows::kTitleY}, {1000, rows::kTitleHeight}, "", 44, palette::Text);
  notice->bold = true;
  r->noticeText = notice->gameObject();
  BuildHalves(b);
  BuildOpponentClock(b);
  r->kelimeler =
      MakeText(panel, "kelimeler", {0, rows::kWordsY}, {1400, rows::kWordsHeight}, "", 30, palette::Text)->gameObject();
  r->win = MakeSound(panel, "win", "win");
  r->lost = MakeSound(panel, "lost", "lost");
  GameObject* leave = BuildLeaveControls(b);
  GameObject* stop = BuildStopWaiting(b);
  panel->AddComponent<BackClosable>()->onBack = [c = b.controls] {
    if (c) c->Back();
  };
  GameObject* hearts = BuildHeartsControl(b);
  BuildRematchViews(b);
  // The controls shown now side by side, centred under the words line.
  MakeCentredRow(panel, {hearts, stop, leave}, {0, rows::kControlsY}, rows::kControlGap);
  panel->SetActive(false);
  BuildLeftNotices(b);

  if (puzzle && puzzle->quizPanel) puzzle->quizPanel->AddComponent<DuelPanelGuard>()->resultScreen = panel;
  return r;
}

void AddResultControl(GameObject* resultScreen, GameObject* control) {
  CentredRow* row = resultScreen ? resultScreen->GetComponent<CentredRow>() : nullptr;
  if (!row || !control) return;
  control->rect.sizeDelta.y = rows::kControlHeight;
  row->items.emplace_back(control);
  row->Update();
}

}  // namespace hf::scenes
