#include "scenes/duel_result_screens.hpp"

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

constexpr float kHalfX = 370;
constexpr Vec2 kHalfSize{680, 480};
constexpr float kHalfY = 15;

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
    if (auto* menu = engine::engine().FindObjectOfType<MenuController>(true)) menu->RunOperation("HideAll");
    SetActive(resultScreen, false);
  }
};


// While this side waits for the opponent's result, the control that stops
// waiting stands where the leave controls come once the verdict is in; its
// question goes when the wait ends by itself.
class ResultWaitControls : public engine::ComponentOf<ResultWaitControls> {
 public:
  HF_COMPONENT_NAME(ResultWaitControls)
  engine::Ref<OyunSonuDuel> result;
  ObjRef stop, question;
  void Update() override {
    const bool waiting = result && result->WaitingForOpponent();
    SetActive(stop, waiting);
    if (!waiting) SetActive(question, false);
  }
};

engine::AudioSource* MakeSound(GameObject* parent, const std::string& name, const std::string& clip) {
  GameObject* g = engine::engine().CreateObject(name, parent);
  auto* a = g->AddComponent<engine::AudioSource>();
  a->clip = clip;
  return a;
}

// One player's half: picture, name and total in the header, the five
// questions, then the question, time and level points.
struct Half {
  GameObject* panel = nullptr;
  ObjRef pic, name, total;
  std::array<ObjRef, 5> marks, points;
  ObjRef soruLine, sureLine, levelLine;
};

Half MakeHalf(GameObject* parent, const std::string& name, const std::string& suffix, float x, bool turkish) {
  Half h;
  h.panel = MakePanel(parent, name, {x, kHalfY}, kHalfSize, palette::Panel);
  h.pic = MakeImage(h.panel, "Profil" + suffix, {-270, 178}, {96, 96}, "avatar/15")->gameObject();
  h.name = MakeText(h.panel, "user" + suffix, {-80, 178}, {260, 60}, "", 34, palette::Text,
                    engine::TextAnchor::MiddleLeft)
               ->gameObject();
  auto* total = MakeText(h.panel, "yarisPuan" + suffix, {250, 178}, {140, 80}, "-", 56, palette::Accent);
  total->bold = true;
  h.total = total->gameObject();
  for (int i = 0; i < 5; ++i) {
    const float y = 100 - 46.f * static_cast<float>(i);
    const std::string idx = "[" + std::to_string(i) + "]";
    MakeText(h.panel, "soruNo" + suffix + idx, {-225, y}, {170, 42}, (Str("duel.question_label", turkish) + " ") + std::to_string(i + 1),
             26, palette::Muted, engine::TextAnchor::MiddleLeft);
    h.marks[i] = MakeImage(h.panel, "dogruImages" + suffix + idx, {-90, y}, {40, 40}, "mark/empty")->gameObject();
    h.points[i] = MakeText(h.panel, "soruPuan" + suffix + idx, {120, y}, {260, 42}, "-", 30, palette::Text)
                      ->gameObject();
  }
  auto line = [&](const std::string& field, float y, const std::string& label) {
    MakeText(h.panel, field + "Label", {-150, y}, {320, 40}, label, 28, palette::Muted, engine::TextAnchor::MiddleLeft);
    return MakeText(h.panel, field, {170, y}, {260, 40}, "", 30, palette::Good, engine::TextAnchor::MiddleRight)
        ->gameObject();
  };
  // The opponent's lines are named "oP" + the own line's name.
  const std::string p = suffix == "Op" ? "oP" : "";
  const auto cap = [&](const char* base) { return p + base; };
  h.soruLine = line(cap("dogruPuaniText"), -140, Str("duel.question_points", turkish));
  h.sureLine = line(cap("surePuaniText"), -180, Str("duel.time_points", turkish));
  h.levelLine = line(cap("levelPuaniText"), -220, Str("duel.level_points", turkish));
  return h;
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
    if (auto* menu = engine::engine().FindObjectOfType<MenuController>(true)) menu->BackToMenu();
  };
  MakeButton(m.window, name + "Ok", {0, -85}, {240, 72}, Str("duel.ok", turkish), ok);
  m.root->GetComponent<BackClosable>()->onBack = ok;
  m.root->SetActive(false);
  return m.root;
}

}  // namespace

OyunSonuDuel* BuildDuelResultScreens(GameObject* stage, WordScramble* puzzle, bool turkish) {
  GameObject* panel = MakeFullPanel(stage, "oyunSonuDuel", palette::Background);
  auto* r = panel->AddComponent<OyunSonuDuel>();
  r->qm = puzzle;
  if (puzzle) puzzle->oyunSonuDuel = panel;

  auto* notice = MakeText(panel, "noticeText", {0, 310}, {1000, 64}, "", 44, palette::Text);
  notice->bold = true;
  r->noticeText = notice->gameObject();

  Half me = MakeHalf(panel, "mePanel", "Me", -kHalfX, turkish);
  Half op = MakeHalf(panel, "opPanel", "Op", kHalfX, turkish);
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

  // The own countdown while waiting, then the opponent's finish, in the
  // opponent's header.
  GameObject* zaman = MakeObject(op.panel, "zamanGO", {110, 178}, {110, 70});
  auto* countdown = zaman->AddComponent<ZamanSayac>();
  auto* zt = MakeText(zaman, "süreText", {0, 0}, {110, 70}, "", 44, Color{0, 1, 0, 1});
  zt->bold = true;
  countdown->süreText = zt;
  zaman->SetActive(false);
  r->zamanGO = zaman;
  auto* opz = MakeImage(op.panel, "opZGO", {110, 178}, {56, 56}, "mark/right");
  opz->gameObject()->SetActive(false);
  r->opZGO = opz->gameObject();

  auto* words = MakeText(panel, "kelimeler", {0, -256}, {1400, 44}, "", 30, palette::Text);
  r->kelimeler = words->gameObject();

  r->win = MakeSound(panel, "win", "win");
  r->lost = MakeSound(panel, "lost", "lost");

  // Leaving the result: a rematch, the lobby, the main menu.
  GameObject* back = MakeObject(panel, "backButons", {0, -318}, {1400, 76});
  engine::Ref<OyunSonuDuel> self(r);
  engine::Ref<GameObject> screen(panel);
  auto toLobby = [self, screen](bool rematch) {
    if (self) self->BackToLobby();
    LoginManager* lm = LoginManager::instance;
    if (lm) SetActive(lm->lobbyPanel, true);
    if (screen) screen->SetActive(false);
    Lobby* lobby = engine::engine().FindObjectOfType<Lobby>();
    if (!lobby) return;
    lobby->LobbyStart();
    if (rematch) lobby->ResLater();
  };
  // A player's rematch is asked on this screen; a bot's through the lobby.
  auto* again = MakeButton(back, "Rovans", {0, 0}, {260, 70}, Str("duel.rematch", turkish), [self, toLobby] {
    if (self && self->Rematch()) return;
    toLobby(true);
  });
  auto* lobbyB = MakeButton(back, "Lobi", {0, 0}, {260, 70}, Str("duel.lobby", turkish), [toLobby] { toLobby(false); },
                            palette::PanelLight);
  auto toMenu = [self, screen] {
    if (self) self->BackToLobby();
    if (LoginManager* lm = LoginManager::instance) lm->ChangeState();
    if (screen) screen->SetActive(false);
    if (auto* menu = engine::engine().FindObjectOfType<MenuController>(true)) menu->BackToMenu();
  };
  auto* menuB = MakeButton(back, "AnaMenu", {0, 0}, {260, 70}, Str("duel.main_menu", turkish), toMenu,
                           palette::PanelLight);
  UniformRow({again, lobbyB, menuB}, {0, 0}, 30);
  back->SetActive(false);
  r->backButons = back;
  r->rematchButton = again->gameObject();

  // Stopping the wait for the opponent's result costs the duel: asked first.
  Modal q = MakeModal(stage, "StopWaitConfirm", {900, 340});
  MakeText(q.window, "Text", {0, 60}, {840, 120}, Str("duel.stop_waiting_question", turkish), 36, palette::Text);
  engine::Ref<GameObject> question(q.root);
  auto* leave = MakeButton(q.window, "StopWaitYes", {0, 0}, {300, 90}, Str("duel.leave", turkish), [self, question] {
    if (question) question->SetActive(false);
    if (self) self->StopWaiting();
  });
  auto* stay = MakeButton(q.window, "StopWaitNo", {0, 0}, {300, 90}, Str("duel.keep_waiting", turkish),
                          [question] {
                            if (question) question->SetActive(false);
                          },
                          palette::PanelLight);
  UniformRow({leave, stay}, {0, -80}, 40);
  q.root->SetActive(false);
  auto* stop = MakeButton(panel, "StopWaiting", {0, -318}, {300, 70}, Str("duel.stop_waiting", turkish),
                          [question] {
                            if (question) question->SetActive(true);
                          },
                          palette::PanelLight);
  stop->gameObject()->SetActive(false);
  auto* controls = panel->AddComponent<ResultWaitControls>();
  controls->result = r;
  controls->stop = stop->gameObject();
  controls->question = q.root;

  // The back key goes where "Main Menu" goes once the result is in; while a
  // rematch asked waits, it gives that up; while the opponent's result is
  // awaited, it asks whether to stop waiting.
  engine::Ref<GameObject> buttons(back);
  panel->AddComponent<BackClosable>()->onBack = [self, buttons, toMenu, question] {
    if (self && self->AskingRematch()) {
      self->WithdrawRematch();
    } else if (buttons && buttons->activeInHierarchy()) {
      toMenu();
    } else if (self && self->WaitingForOpponent() && question) {
      question->SetActive(true);
    }
  };

  // The hearts control while the player has none.
  auto* hak = MakeButton(panel, "hakButon", {-580, 300}, {280, 70}, Str("duel.get_hearts", turkish), [] {
    if (LoginManager* lm = LoginManager::instance) SetActive(lm->HakPanel, true);
  });
  // The heart ahead of the label, the label moved clear of it.
  MakeImage(hak->gameObject(), "Icon", {-100, 0}, {40, 40}, "heart");
  if (GameObject* label = hak->gameObject()->FindDeep("Text")) {
    label->rect.position.x += 24;
    label->rect.sizeDelta.x -= 48;
  }
  hak->gameObject()->SetActive(false);
  r->hakButon = hak->gameObject();

  // The rematch views: waiting, invited, declined.
  auto view = [&](const std::string& name, const std::string& text) {
    // Over the words line, clear of both score cards and the controls.
    GameObject* v = MakePanel(panel, name, {0, -256}, {1400, 60}, palette::PanelLight);
    MakeText(v, "Text", {0, 0}, {1000, 52}, text, 30, palette::Text);
    v->SetActive(false);
    return ObjRef(v);
  };
  r->resWait = view("resWait", Str("duel.waiting_for_the_opponent", turkish));
  if (GameObject* t = r->resWait->Find("Text")) r->resWaitText = t;
  // The rematch asked is given up at once by its own control.
  MakeButton(r->resWait.get(), "WithdrawRematch", {600, 0}, {170, 50}, Str("duel.withdraw", turkish), [self] {
    if (self) self->WithdrawRematch();
  }, palette::Panel);
  r->resInvite = view("resInvite", Str("duel.your_opponent_wants_a", turkish));
  r->resRejected = view("resRejected", Str("duel.no_answer_from_your", turkish));
  r->resRejected2 = view("resRejected2", Str("duel.the_rematch_was_declined", turkish));
  // Held by the screen and never touched by it: the invitation panel answers
  // every invitation, a rematch too.
  auto* resDuel = MakeButton(panel, "resDuelButton", {0, -256}, {260, 60}, Str("duel.rematch", turkish));
  resDuel->gameObject()->SetActive(false);
  r->resDuelButton = resDuel->gameObject();

  panel->SetActive(false);

  // The notices of a duel left by either player.
  if (LoginManager* lm = LoginManager::instance) {
    lm->duelWinPanel = MakeLeftNotice(stage, "duelWinPanel",
                                      Str("duel.your_opponent_left_the", turkish),
                                      palette::Good, turkish);
    lm->duelLostPanel = MakeLeftNotice(stage, "duelLostPanel",
                                       Str("duel.you_left_the_duel", turkish),
                                       palette::Bad, turkish);
  }

  if (puzzle && puzzle->quizPanel) puzzle->quizPanel->AddComponent<DuelPanelGuard>()->resultScreen = panel;
  return r;
}

}  // namespace hf::scenes
