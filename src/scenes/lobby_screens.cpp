#include "scenes/lobby_screens.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "core/login_manager.hpp"
#include "core/screen.hpp"
#include "core/strings.hpp"
#include "duel/lobby.hpp"
#include "duel/invite_manager.hpp"
#include "duel/transaction.hpp"
#include "platform/engine/inspect.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/menu_screens.hpp"
#include "scenes/widgets.hpp"

namespace hf::scenes {
namespace {


// Three rows side by side take 3 * 440 + 2 * 24 = 1368 of the list's 1400 width, and three lines
// take 3 * 120 + 2 * 16 = 392 of its 400 height. A larger row or gap needs a larger list, or the
// grid runs over the hint above and the buttons below.
constexpr Vec2 kRowSize{440, 120};
constexpr Vec2 kRowGap{24, 16};
// Shared by the list and the empty line, so the text appears in the middle of where the rows would
// be.
constexpr Vec2 kListCentre{0, -8};

// Keeps the lobby readable as its list changes: the rows in a centred grid
// (first row at the top left), a line of its own when there is none, and the
// invitations switch drawn as the controller holds it.
class LobbyView : public engine::ComponentOf<LobbyView> {
 public:
  HF_COMPONENT_NAME(LobbyView)
  ObjRef list, emptyText, loadingText, duelb1, duelb2;
  engine::Ref<Lobby> lobby;
  // Longest the lobby says it is loading: a list that never comes reads as
  // empty after this.
  static constexpr double kLoadingSeconds = 6;

  void OnEnable() override {
    shownAt_ = engine::engine().time().time;
    drawingsAtShow_ = lobby ? lobby->drawings : 0;
    Update();  // the first frame already says which
  }

  void Update() override {
    std::vector<GameObject*> rows;
    if (list)
      for (GameObject* c : list->children())
        if (c->activeSelf() && !c->IsDestroyed()) rows.push_back(c);
    LayoutGrid(rows, {0, 0}, 3, kRowSize, kRowGap);
    // Loading until a drawing shows rows, or until the drawing after the one
    // that found the lobby quiet (the bots it adds come with that one).
    const int drawn = lobby ? lobby->drawings - drawingsAtShow_ : 2;
    const bool loading = rows.empty() && drawn < 2 &&
                         engine::engine().time().time - shownAt_ < kLoadingSeconds;
    SetActive(loadingText, loading);
    SetActive(emptyText, rows.empty() && !loading);
    const bool on = LoginManager::instance && LoginManager::instance->isDuelInviteOn;
    SetActive(duelb2, on);
    SetActive(duelb1, !on);
  }

 private:
  double shownAt_ = 0;
  int drawingsAtShow_ = 0;
};

// The seconds left to answer an invitation, counted from the prompt's
// "DavetKrono" play (a repeated invitation report restarts both the play and
// the controller's timer).
class InviteCountdown : public engine::ComponentOf<InviteCountdown> {
 public:
  HF_COMPONENT_NAME(InviteCountdown)
  ObjRef label;
  // Full length of the countdown. It has to match the controller's own timer, since the two run
  // separately and only this one is drawn.
  double seconds = 9;
  bool turkish = true;

  void Update() override {
    auto& e = engine::engine();
    auto* anim = gameObject()->GetComponent<engine::Animation>();
    if (anim && anim->playCount != seenPlays_) {
      seenPlays_ = anim->playCount;
      startedAt_ = e.time().time;
    }
    const double left = std::max(0.0, seconds - (e.time().time - startedAt_));
    const int shown = static_cast<int>(std::ceil(left - 1e-9));
    SetText(label, Str("duel.seconds_left", turkish, {std::to_string(shown)}));
  }
  void Inspect(engine::Inspector& out) const override { out.Field("seconds", seconds); }

 private:
  // Starts at a value no play count has, so the first Update takes the current time as the start.
  int seenPlays_ = -1;
  double startedAt_ = 0;
};

// The seconds an invitation sent still waits for its answer, counted from
// when its waiting view came up.
class WaitCountdown : public engine::ComponentOf<WaitCountdown> {
 public:
  HF_COMPONENT_NAME(WaitCountdown)
  ObjRef label;
  double seconds = Lobby::kInviteAnswerSeconds;
  bool turkish = true;
  void OnEnable() override {
    startedAt_ = engine::engine().time().time;
    Update();
  }
  void Update() override {
    const double left = std::max(0.0, seconds - (engine::engine().time().time - startedAt_));
    const int shown = static_cast<int>(std::ceil(left - 1e-9));
    SetText(label, Str("duel.seconds_left", turkish, {std::to_string(shown)}));
  }

 private:
  double startedAt_ = 0;
};

// A card with a picture, a name and a level line under each other, as the
// start screen shows each player.
void PlayerCard(GameObject* parent, const std::string& name, float x, GameObject** image, GameObject** title,
                GameObject** level) {
  // The picture and both texts are made without names; the caller gets them through the three
  // pointers, which must not be null, and names them itself.
  GameObject* card = MakePanel(parent, name, {x, -20}, {440, 430}, palette::PanelLight);
  *image = MakeImage(card, "", {0, 80}, {200, 200}, "avatar/15")->gameObject();
  *title = MakeText(card, "", {0, -70}, {400, 60}, "", 42, palette::Text)->gameObject();
  *level = MakeText(card, "", {0, -130}, {400, 44}, "", 32, palette::Accent)->gameObject();
}

// ----- the lobby

// What every panel's builder of the lobby works with.
struct LobbyBuild {
  GameObject* panel = nullptr;  // the lobby screen
  LoginManager* lm = nullptr;
  engine::Ref<MenuController> menu;
  Lobby* lobby = nullptr;
  LobbyView* view = nullptr;
  bool turkish = true;
  std::string S(const char* key) const { return Str(key, turkish); }
};

// The screen itself with its controller and view; hidden.
LobbyBuild BuildLobbyPanel(GameObject* stage, LoginManager* lm, MenuController* menu, bool turkish) {
  GameObject* panel = MakeFullPanel(stage, "lobbyPanel", palette::Background);
  panel->SetActive(false);  // its component starts listening once it is shown
  panel->AddComponent<engine::Button>();  // the screens below take no taps
  lm->lobbyPanel = panel;
  auto* lobby = panel->AddComponent<Lobby>();
  lobby->hakPanel = lm->HakPanel;
  auto* view = panel->AddComponent<LobbyView>();
  return {panel, lm, engine::Ref<MenuController>(menu), lobby, view, turkish};
}

// Header: back, title, the invitations switch; the hint under it.
void BuildLobbyHeader(const LobbyBuild& b) {
  GameObject* panel = b.panel;
  engine::Ref<LoginManager> ctl(b.lm);
  GameObject* header = MakePanel(panel, "LobbyHeader", {0, 300}, {1420, 90}, palette::PanelLight);
  auto* back = MakeButton(header, "LobbyBack", {-655, 0}, {90, 74}, "", {}, palette::Panel);
  MakeImage(back->gameObject(), "Icon", {0, 0}, {52, 52}, "back");
  auto leaveLobby = [panel, mc = b.menu] {
    panel->SetActive(false);
    if (mc) mc->BackToMenu();
  };
  back->onClick.AddListener(leaveLobby);
  panel->AddComponent<BackClosable>()->onBack = leaveLobby;
  MakeText(header, "LobbyTitle", {0, 0}, {600, 70}, b.S("lobby.duel_lobby"), 46, palette::Accent)->bold = true;
  // The switch is drawn as on or as off, one button in the same place.
  const struct {
    const char* name;
    const char* label;
    Color colour;
    bool turnsOn;
    ObjRef LobbyView::*field;
  } states[] = {{"duelb2", "lobby.invitations_on", palette::Good, false, &LobbyView::duelb2},
                {"duelb1", "lobby.invitations_off", palette::Panel, true, &LobbyView::duelb1}};
  for (const auto& st : states) {
    auto* button = MakeButton(header, st.name, {500, 0}, {330, 70}, b.S(st.label), {}, st.colour);
    button->onClick.AddListener([ctl, on = st.turnsOn] {
      if (ctl) ctl->SetStatus(on);
    });
    b.view->*st.field = button->gameObject();
  }
  MakeText(panel, "LobbyHint", {0, 232}, {1200, 40}, b.S("lobby.tap_a_player_to"), 28, palette::Muted);
}

// The list with the lines it shows instead of rows.
void BuildRoomList(const LobbyBuild& b) {
  GameObject* list = MakeObject(b.panel, "t", kListCentre, {1400, 400});
  list->AddComponent<engine::Animation>();
  b.lobby->t = list;
  b.lobby->anim = list;  // an invitation folds the list away
  b.view->list = list;
  b.view->emptyText =
      MakeText(b.panel, "LobbyEmpty", kListCentre, {1100, 60}, b.S("lobby.no_open_rooms_right"), 32, palette::Muted)
          ->gameObject();
  b.view->loadingText =
      MakeText(b.panel, "LobbyLoading", kListCentre, {1100, 60}, b.S("lobby.loading_rooms"), 32, palette::Muted)
          ->gameObject();
  b.view->lobby = b.lobby;
}

// The template every room's row is copied from: the player's picture, name
// and join line, and the invite chip.
void BuildRoomRow(const LobbyBuild& b) {
  auto* rowButton = MakeButton(b.panel, "roomRow", {0, 0}, kRowSize, "", {}, palette::Panel);
  GameObject* row = rowButton->gameObject();
  if (GameObject* label = row->Find("Text")) label->SetActive(false);
  auto* rr = row->AddComponent<RoomRow>();
  rr->profilePic = MakeImage(row, "profilePic", {-165, 0}, {92, 92}, "avatar/15")->gameObject();
  rr->username = MakeText(row, "username", {-10, 20}, {210, 44}, "", 32, palette::Text,
                          engine::TextAnchor::MiddleLeft)->gameObject();
  rr->joinText = MakeText(row, "joinText", {-10, -24}, {210, 36}, "", 26, palette::Accent,
                          engine::TextAnchor::MiddleLeft)->gameObject();
  GameObject* chip = MakePanel(row, "InviteChip", {160, 0}, {100, 50}, palette::Accent);
  MakeText(chip, "Text", {0, 0}, {90, 40}, b.S("lobby.invite"), 24, palette::Background)->bold = true;
  row->SetActive(false);
  b.lobby->roomRow = row;
}

// Bottom: a new room, a fresh list.
void BuildLobbyControls(const LobbyBuild& b) {
  engine::Ref<Lobby> lr(b.lobby);
  auto* create = MakeButton(b.panel, "CreateRoomButton", {0, -300}, {300, 80}, b.S("lobby.new_room"));
  create->onClick.AddListener([lr] {
    if (lr) lr->CreateRoom();
  });
  auto* refresh =
      MakeButton(b.panel, "RefreshButton", {0, -300}, {300, 80}, b.S("lobby.refresh"), {}, palette::PanelLight);
  refresh->onClick.AddListener([lr] {
    if (lr) lr->RefreshList();
  });
  b.lobby->RefreshButton = refresh->gameObject();
  UniformRow({create, refresh}, {0, -300}, 40);
}

// The outgoing invitation: waiting, accepted and declined views.
void BuildOutgoingInvite(const LobbyBuild& b) {
  Lobby* lobby = b.lobby;
  engine::Ref<Lobby> inviter(lobby);
  Modal out = MakeModal(b.panel, "invitePanel", {780, 470});
  lobby->invitePanel = out.root;
  GameObject* w = out.window;
  lobby->inviteIcon = MakeImage(w, "inviteIcon", {0, 120}, {130, 130}, "avatar/15")->gameObject();
  lobby->maint1 = MakeText(w, "maint1", {0, 25}, {680, 56}, "", 40, palette::Text)->gameObject();
  lobby->levelT = MakeText(w, "levelT", {0, -25}, {680, 40}, "", 30, palette::Accent)->gameObject();
  GameObject* waiting = MakeObject(w, "main", {0, -130}, {740, 160});
  lobby->main = waiting;
  lobby->t3 = MakeText(waiting, "t3", {0, 36}, {720, 96}, "", 28, palette::Muted)->gameObject();
  // How long the answer may still take, beside the way out of the wait.
  auto* wait = waiting->AddComponent<WaitCountdown>();
  wait->turkish = b.turkish;
  MakeImage(waiting, "waitClock", {178, -45}, {44, 44}, "clock");
  wait->label = MakeText(waiting, "waitTime", {260, -45}, {110, 44}, "", 32, palette::Text,
                         engine::TextAnchor::MiddleLeft)->gameObject();
  MakeButton(waiting, "WithdrawInvite", {0, -45}, {260, 68}, b.S("lobby.cancel"), [inviter] {
    if (inviter) inviter->WithdrawInvite();
  }, palette::PanelLight);
  GameObject* accepted = MakeObject(w, "kabul", {0, -130}, {740, 160});
  lobby->kabul = accepted;
  MakeText(accepted, "kabulText", {0, 0}, {720, 60}, b.S("lobby.invitation_accepted"), 34, palette::Good);
  GameObject* declined = MakeObject(w, "ret", {0, -130}, {740, 160});
  lobby->ret = declined;
  MakeText(declined, "retText", {0, 35}, {720, 56}, b.S("lobby.the_player_did_not"), 32, palette::Bad);
  auto* close = MakeButton(declined, "retClose", {0, -40}, {260, 76}, b.S("lobby.ok"), {}, palette::PanelLight);
  close->onClick.AddListener([inviter] {
    if (inviter) inviter->CloseRefusal();
  });
  out.root->GetComponent<BackClosable>()->onBack = [inviter] {
    if (inviter) inviter->BackFromInvite();
  };
  out.root->SetActive(false);
}

void BuildLobby(GameObject* stage, LoginManager* lm, MenuController* menu, bool turkish) {
  const LobbyBuild b = BuildLobbyPanel(stage, lm, menu, turkish);
  BuildLobbyHeader(b);
  BuildRoomList(b);
  BuildRoomRow(b);
  BuildLobbyControls(b);
  BuildOutgoingInvite(b);
  b.panel->SetActive(false);
}

// ----- the incoming invitation

// The prompt over every screen: who invites, the seconds left, the answers.
void BuildInvitePrompt(GameObject* stage, LoginManager* lm, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  engine::Ref<LoginManager> ctl(lm);
  // Wide enough for three answers side by side with readable labels.
  constexpr Vec2 kCard{1000, 500};
  Modal m = MakeModal(stage, "invitePanel", kCard);
  GameObject* root = m.root;
  root->tag = "ClosePanel";
  root->AddComponent<engine::Animation>();
  lm->invitePanel = root;
  // The content sits on the panel itself (centred like its window), so that
  // its answers are invitePanel/AcceptButton and invitePanel/RejectButton.
  MakeText(root, "inviteTitle", {0, 195}, {760, 60}, S("lobby.duel_invitation"), 44, palette::Accent)
      ->bold = true;
  lm->inviteSprite = MakeImage(root, "inviteSprite", {-240, 40}, {160, 160}, "avatar/15")->gameObject();
  lm->inviteName = MakeText(root, "inviteName", {90, 85}, {440, 56}, "", 40, palette::Text,
                            engine::TextAnchor::MiddleLeft)->gameObject();
  lm->inviteLvl = MakeText(root, "inviteLvl", {90, 35}, {440, 40}, "", 30, palette::Accent,
                           engine::TextAnchor::MiddleLeft)->gameObject();
  MakeText(root, "inviteInfo", {90, -15}, {440, 40}, S("lobby.challenges_you_to_a"), 28,
           palette::Muted, engine::TextAnchor::MiddleLeft);
  auto* clock = root->AddComponent<InviteCountdown>();
  clock->turkish = turkish;
  MakeImage(root, "inviteClock", {-275, -75}, {48, 48}, "clock");
  clock->label = MakeText(root, "inviteTime", {-190, -75}, {110, 48}, "9", 36, palette::Text,
                          engine::TextAnchor::MiddleLeft)->gameObject();
  auto* accept = MakeButton(root, "AcceptButton", {0, -175}, {280, 84}, S("lobby.accept"), {}, palette::Good);
  accept->onClick.AddListener([ctl] {
    if (ctl) ctl->AnswerInvite(true);
  });
  auto* reject = MakeButton(root, "RejectButton", {0, -175}, {280, 84}, S("lobby.decline"), {}, palette::Bad);
  reject->onClick.AddListener([ctl] {
    if (ctl) ctl->AnswerInvite(false);
  });
  // Declining every invitation for now: this one, and the room goes busy.
  auto* rejectAll = MakeButton(root, "RejectAllButton", {0, -175}, {280, 84}, S("lobby.decline_all"), {},
                               palette::PanelLight);
  rejectAll->onClick.AddListener([ctl] {
    if (ctl) ctl->DeclineAllInvites();
  });
  UniformRow({reject, rejectAll, accept}, {0, -175}, 28, kCard.x - 2 * 32);
  // Narrowed to the card, "decline all" would wrap: the three read alike.
  OneLineLabels({reject, rejectAll, accept});
  // The back key declines, as the decline control does: the inviter is told.
  root->GetComponent<BackClosable>()->onBack = [ctl] {
    if (ctl) ctl->AnswerInvite(false);
  };
  root->SetActive(false);
}

// The card an invitation comes as while the player is playing: beside the
// game, in the corner under the letters that the puzzle leaves free.
void BuildInviteCard(GameObject* stage, LoginManager* lm) {
  GameObject* cards = MakeObject(stage, "inviteCards", {530, -255}, {420, 170});
  GameObject* card = MakePanel(cards, "inviteCardTemplate", {0, 0}, {420, 170}, palette::PanelLight);
  card->SetActive(false);
  MakeImage(card, "profile", {-145, 20}, {90, 90}, "avatar/15");
  MakeText(card, "username", {60, 58}, {260, 40}, "", 30, palette::Text, engine::TextAnchor::MiddleLeft);
  MakeText(card, "points", {60, 24}, {260, 30}, "", 24, palette::Accent, engine::TextAnchor::MiddleLeft);
  MakeText(card, "info", {60, -6}, {260, 30}, "", 24, palette::Muted, engine::TextAnchor::MiddleLeft);
  auto* no = MakeButton(card, "RejectCard", {0, -54}, {110, 50}, "", {}, palette::Bad);
  MakeImage(no->gameObject(), "Icon", {0, 0}, {34, 34}, "close");
  auto* yes = MakeButton(card, "AcceptCard", {130, -54}, {110, 50}, "", {}, palette::Good);
  MakeImage(yes->gameObject(), "Icon", {0, 0}, {34, 34}, "mark/right");
  card->AddComponent<InviteManager>();
  lm->inviteCard = card;
  lm->inviteCards = cards;
}

void BuildIncomingInvite(GameObject* stage, LoginManager* lm, bool turkish) {
  BuildInvitePrompt(stage, lm, turkish);
  BuildInviteCard(stage, lm);
}

// ----- the duel start screen

void BuildDuelStart(GameObject* stage, LoginManager* lm, WordScramble* puzzle, MenuController* menu, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* panel = MakeFullPanel(stage, "transPanel", palette::Background);
  panel->AddComponent<engine::Button>();
  lm->transPanel = panel;
  // The duel start leads into the duel by itself within seconds; the back key
  // waits for it (in the duel it asks before leaving).
  panel->AddComponent<BackClosable>()->onBack = [] {};
  auto* start = panel->AddComponent<Transaction>();
  start->quizPanel = puzzle ? puzzle->quizPanel : ObjRef();
  start->upDown = MakePanel(panel, "upDown", {0, 345}, {1500, 30}, palette::Accent, "panel/flat");
  start->upDown2 = MakePanel(panel, "upDown2", {0, -345}, {1500, 30}, palette::Accent, "panel/flat");
  start->noticeText = MakeText(panel, "noticeText", {0, 285}, {1100, 70}, "", 44, palette::Text)->gameObject();
  GameObject *aImage = nullptr, *aText = nullptr, *aLevel = nullptr;
  GameObject *bImage = nullptr, *bText = nullptr, *bLevel = nullptr;
  PlayerCard(panel, "PlayerACard", -400, &aImage, &aText, &aLevel);
  PlayerCard(panel, "PlayerBCard", 400, &bImage, &bText, &bLevel);
  aImage->name = "PlayerAImage";
  aText->name = "PlayerAText";
  aLevel->name = "meLevelText";
  bImage->name = "PlayerBImage";
  bText->name = "PlayerBtext";
  bLevel->name = "opLevelText";
  start->PlayerAImage = aImage;
  start->PlayerAText = aText;
  start->meLevelText = aLevel;
  start->PlayerBImage = bImage;
  start->PlayerBtext = bText;
  start->opLevelText = bLevel;
  GameObject* vs = MakePanel(panel, "duelStartImage", {0, -20}, {170, 170}, palette::Bad);
  MakeText(vs, "Text", {0, 0}, {150, 110}, Str("lobby.versus", turkish), 72, palette::Text)->bold = true;
  start->duelStartImage = vs;

  Modal fail = MakeModal(panel, "hataPanel", {820, 380});
  start->hataPanel = fail.root;
  MakeText(fail.window, "hataText", {0, 60}, {740, 140},
           S("lobby.the_duel_could_not"),
           34, palette::Text);
  engine::Ref<Transaction> tr(start);
  engine::Ref<MenuController> mc(menu);
  auto* quit = MakeButton(fail.window, "Oyuniptal", {0, -110}, {280, 84}, S("lobby.ok"));
  auto cancel = [tr, panel, mc] {
    if (tr) tr->Oyuniptal();
    panel->SetActive(false);
    if (mc) mc->BackToMenu();
  };
  quit->onClick.AddListener(cancel);
  fail.root->GetComponent<BackClosable>()->onBack = cancel;
  fail.root->SetActive(false);
  panel->SetActive(false);
}

// ----- a level left by a focus loss

void BuildQuizLeft(GameObject* stage, LoginManager* lm, MenuController* menu, bool turkish) {
  auto S = [turkish](const char* key) { return Str(key, turkish); };
  GameObject* shade = MakeFullPanel(stage, "bgUyariPanel", Color{0, 0, 0, 0.6f});
  // Wider than the stage, as a modal's backdrop: the bands beside or above a
  // scaled stage are dimmed as much as the stage.
  shade->rect.sizeDelta = {3000, 3000};
  shade->AddComponent<engine::Button>();
  lm->bgUyariPanel = shade;
  GameObject* card = MakePanel(stage, "quizLeftPanel", {0, 0}, {820, 380}, palette::Panel);
  card->AddComponent<engine::Button>();
  lm->quizLeftPanel = card;
  MakeText(card, "quizLeftText", {0, 60}, {740, 140},
           S("lobby.the_level_ended_because"), 34,
           palette::Text);
  engine::Ref<MenuController> mc(menu);
  auto* ok = MakeButton(card, "quizLeftOk", {0, -110}, {280, 84}, S("lobby.ok"));
  auto done = [shade, card, mc] {
    shade->SetActive(false);
    card->SetActive(false);
    if (mc) mc->LeaveQuiz();
  };
  ok->onClick.AddListener(done);
  card->AddComponent<BackClosable>()->onBack = done;
  shade->SetActive(false);
  card->SetActive(false);
}

}  // namespace

void BuildLobbyScreens(GameObject* stage, LoginManager* lm, WordScramble* puzzle, MenuController* menu,
                       bool turkish) {
  // Without a stage or a LoginManager nothing is built. The puzzle and the menu may be null; the
  // builders and listeners test for that.
  if (!stage || !lm) return;
  BuildLobby(stage, lm, menu, turkish);
  BuildDuelStart(stage, lm, puzzle, menu, turkish);
  BuildQuizLeft(stage, lm, menu, turkish);
  // Last: an invitation shows over every other screen.
  BuildIncomingInvite(stage, lm, turkish);
}

}  // namespace hf::scenes
