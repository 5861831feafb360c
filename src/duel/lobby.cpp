// The lobby screen's component and its list rows.
#include "duel/lobby.hpp"

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/login_manager.hpp"
#include "core/room_data.hpp"
#include "core/spawn_manager_config.hpp"
#include "core/strings.hpp"
#include "core/user_data.hpp"
#include "duel/transaction.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

Lobby::Lobby() {
  Operation("LobbyStart", [this] { LobbyStart(); });
  Operation("RefreshList", [this] { RefreshList(); });
  Operation("RoomAc", [this] { RoomAc(); });
  Operation("CreateRoom", [this] { CreateRoom(); });
  Operation("HakYok", [this] { HakYok(); });
  Operation("RoomCreated", [this] { RoomCreated(); });
  Operation("OpenInvite", [this](const engine::Args& a) {
    OpenInvite(a.empty() ? "" : a[0], a.size() > 1 ? std::atoi(a[1].c_str()) : 0);
  });
  Operation("InviteRejected", [this] { InviteRejected(); });
  Operation("InviteAccepted", [this] { InviteAccepted(); });
  Operation("WithdrawInvite", [this] { WithdrawInvite(); });
  RegisterBotOperations();
}

bool Lobby::English() const { return LoginManager::instance && LoginManager::instance->languageIndex == 0; }

// Fills only the pointers that are still null, so it can be called at the start of each step,
// whichever runs first. DB, user and room may stay null and are tested by the callers; so always
// ends up set.
void Lobby::Take() {
  if (!DB) DB = DBManager::Instance();
  if (!user) user = UserData::Instance();
  if (!room) room = RoomData::Instance();
  if (!so) so = &SpawnManagerConfig::Default();
}

void Lobby::LobbyStart() {
  Take();
  rb = roomRow ? roomRow->GetComponent<RoomRow>() : nullptr;
  t2 = 0;
  if (user) user->gameState = GameState::Lobby;
  SetActive(invitePanel, false);
  if (DB) DB->LobbyStart();
}

void Lobby::OnEnable() {
  Take();
  if (DB) DB->OpenListenLobby();
}

// Cancelling the timers keeps a pending RoomAc or BotEkle from running for a closed lobby. While
// the application quits, the database component is left alone.
void Lobby::OnDisable() {
  CancelInvoke();
  if (DB && !DBManager::IsQuitting()) DB->CloseListenLobby();
  log::Info("Lobby Disabled");
}

void Lobby::RefreshList() {
  Take();
  // The read empties the list and fills it when it completes.
  if (DB) DB->GetRoomList();
  Defer<&Lobby::RoomAc>(this, 0.5);
}

void Lobby::RoomAc() {
  Take();
  auto& e = engine::engine();
  // 1. The old rows go.
  for (engine::GameObject* g : e.FindGameObjectsWithTag(kRowTag))
    if (g != roomRow.get()) e.Destroy(g);
  // 2.
  t2 = 0;
  if (!rb && roomRow) rb = roomRow->GetComponent<RoomRow>();
  // 3. Drawn from a copy: a late read never changes the list while it is drawn.
  const std::vector<Room> rooms = room ? room->RoomListCopy() : std::vector<Room>();
  int shown = 0;
  for (const Room& r : rooms) {
    if (rb) {
      SetText(rb->username, r.opName);
      SetSprite(rb->profilePic, so->Avatar(r.opPropic));
      rb->profile = r.opPropic;
      rb->roomid = r.roomId;
      rb->isBotting = r.isBotting;
      rb->level = r.opLevel;
      SetText(rb->joinText, Str("levels.level_n", !English(), {std::to_string(r.opLevel)}));
    }
    bottingInd = r.isBotting;
    if (r.state == 0) ++t2;
    if (t2 > 9) continue;
    if (r.state == 0 && user && r.opName != user->username && roomRow && t) {
      engine::GameObject* row = e.Instantiate(*roomRow, t.get());
      row->name = "RoomRow[" + std::to_string(shown++) + "]";
      row->tag = kRowTag;
      row->SetActive(true);
    }
  }
  ++drawings;
  // 4. Bots join a quiet lobby (once this build has them).
  if (HasOperation(OperationName<&Lobby::BotEkle>())) Defer<&Lobby::BotEkle>(this, 1.0);
}

void Lobby::CreateRoom() {
  Take();
  if (!user || user->hak <= 0) {
    SetActive(hakPanel, true);
    return;
  }
  if (LoginManager::instance) LoginManager::instance->CreateRoom();
}

void Lobby::HakYok() { SetActive(hakPanel, true); }

void Lobby::RoomCreated() {
  Take();
  if (DB && DB->isBot) return;
  if (user) user->gameState = GameState::Transaction;
  if (transaction) {
    if (engine::GameObject* notice = transaction->FindDeep("noticeText"))
      SetText(ObjRef(notice), Str("duel.waiting_for_player", !English()));
  }
  SetActive(transaction, true);
  SetActive(duelImage, false);
  if (LoginManager::instance) SetActive(LoginManager::instance->lobbyPanel, false);
}

void Lobby::OpenInvite(const std::string& userx, int32_t profile) {
  Take();
  // 1.
  PlayAnimation(anim, "SablonKapan");
  if (DB && DB->isBot) {
    // 2. A bot answers on this device.
    if (!RunOperation(OperationName<&Lobby::OpenInviteBot>())) log::Warning("duel step OpenInviteBot is not available");
  } else if (DB && room) {
    // 3.
    DB->SendInvite(room->roomId, 1);
    DB->isBottingBool = false;
  }
  // 4.
  SetText(maint1, userx);
  SetText(levelT, Str("levels.level_n", !English(), {std::to_string(room ? room->_otherLevel : 0)}));
  SetSprite(inviteIcon, so->Avatar(profile));
  SetActive(main, true);
  SetActive(kabul, false);
  SetActive(ret, false);
  SetText(t3, Str("duel.request_sent", !English()));
  SetActive(invitePanel, true);
}

void Lobby::InviteRejected() {
  Take();
  if (DB) {
    DB->CloseListenOPRoom();
    CancelDeferred<&DBManager::CancelInvite>(DB);
    DB->MakeRoomAvailable(0);
  }
  SetActive(main, false);
  SetActive(kabul, false);
  SetActive(ret, true);
}

void Lobby::InviteAccepted() {
  Take();
  if (DB) DB->GetOtherUserInformation();
  if (user) user->gameState = GameState::Transaction;
  if (DB) CancelDeferred<&DBManager::CancelInvite>(DB);
  SetActive(transaction, true);
  if (transaction)
    if (auto* c = transaction->GetComponentByName("Transaction")) c->RunOperation(OperationName<&Transaction::DuelStart>());
  if (LoginManager::instance) SetActive(LoginManager::instance->lobbyPanel, false);
}

void Lobby::WithdrawInvite() {
  Take();
  CancelDeferred<&Lobby::BotAccept>(this);
  CancelDeferred<&Lobby::BotReject>(this);
  if (DB) {
    CancelDeferred<&DBManager::CancelInvite>(DB);
    if (DB->isBottingBool && room && !room->_otherUsername.empty()) DB->BotState(room->_otherUsername, 0);
    DB->isBottingBool = false;
    DB->CloseListenOPRoom();
    DB->MakeRoomAvailable(0);
  }
  SetActive(invitePanel, false);
  PlayAnimation(anim, "SablonAcil");
}

void Lobby::CloseRefusal() {
  SetActive(invitePanel, false);
  PlayAnimation(anim, "SablonAcil");
}

void Lobby::BackFromInvite() {
  if (main && main->activeSelf())
    WithdrawInvite();
  else if (ret && ret->activeSelf())
    CloseRefusal();
}

void Lobby::Inspect(engine::Inspector& out) const {
  out.Field("t2", t2);
  out.Field("bottingInd", bottingInd);
  out.Field("langInd", langInd);
  out.Field("invitePanel", invitePanel.get());
  out.Field("roomRow", roomRow.get());
}

// ----- rows

RoomRow::RoomRow() = default;

void RoomRow::Awake() {
  // A copy of the row template points at its own elements and is its own
  // control.
  engine::GameObject* g = gameObject();
  if (!g) return;
  if (auto* x = g->FindDeep("username")) username = x;
  if (auto* x = g->FindDeep("joinText")) joinText = x;
  if (auto* x = g->FindDeep("profilePic")) profilePic = x;
  if (auto* b = g->GetComponent<engine::Button>()) {
    // Any listener already on the button is removed, so one click sends one invitation, for this
    // row.
    b->onClick.RemoveAllListeners();
    // RoomAc destroys old rows on each drawing, so the listener tests its row before using it.
    engine::Ref<RoomRow> self(this);
    b->onClick.AddListener([self] {
      if (self) self->invite();
    });
  }
}

void RoomRow::invite() {
  UserData* u = UserData::Instance();
  LoginManager* lm = LoginManager::instance;
  // 1. A duel costs two hearts: with fewer the hearts panel opens instead.
  if (!u || !u->CanPayDuel()) {
    if (lm) SetActive(lm->HakPanel, true);
    return;
  }
  // 2.
  if (RoomData* room = RoomData::Instance()) {
    room->roomId = roomid;
    room->_otherUserId = roomid;
    room->playerId = "PlayerB";
    room->_otherUsername = GetText(username);
    room->_otherUserPic = profile;
    room->_otherLevel = level;
  }
  // 3.
  if (DBManager* db = DBManager::Instance()) db->DuelAgainst(isBotting);
  // 4.
  if (Lobby* lobby = engine::engine().FindObjectOfType<Lobby>()) lobby->OpenInvite(GetText(username), profile);
}

void RoomRow::Inspect(engine::Inspector& out) const {
  out.Field("userid", userid);
  out.Field("roomid", roomid);
  out.Field("profile", profile);
  out.Field("isBotting", isBotting);
  out.Field("level", level);
}

}  // namespace hf
