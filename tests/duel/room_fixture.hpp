#pragma once
// A signed-in player of level 10 with the duel's screens reduced to what
// the components show and hide: the controller's incoming invitation panel,
// the lobby with its row template and outgoing panel, and the duel start
// screen. The other client is played by writing into the room records what
// that game would write.
#include <gtest/gtest.h>

#include <string>

#include "../support/game_fixture.hpp"
#include "core/screen.hpp"
#include "duel/lobby.hpp"
#include "core/room_data.hpp"
#include "duel/transaction.hpp"
#include "platform/engine/ui.hpp"

namespace hf::testing {

class RoomFixture : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    room = RoomData::Instance();
    auto& e = *engine;
    auto text = [&e](const std::string& name, engine::GameObject* parent) {
      engine::GameObject* g = e.CreateObject(name, parent);
      g->AddComponent<engine::Text>();
      return g;
    };
    auto picture = [&e](const std::string& name, engine::GameObject* parent) {
      engine::GameObject* g = e.CreateObject(name, parent);
      g->AddComponent<engine::Image>();
      return g;
    };

    // The incoming invitation.
    lm->invitePanel = e.CreateObject("invitePanel");
    lm->inviteName = text("inviteName", lm->invitePanel.get());
    lm->inviteLvl = text("inviteLvl", lm->invitePanel.get());
    lm->inviteSprite = picture("inviteSprite", lm->invitePanel.get());
    lm->invitePanel->SetActive(false);
    lm->HakPanel = e.CreateObject("HakPanel");
    lm->HakPanel->SetActive(false);

    // The lobby: a row template, the list, the outgoing panel.
    lm->lobbyPanel = e.CreateObject("lobbyPanel");
    lm->lobbyPanel->SetActive(false);
    lobby = lm->lobbyPanel->AddComponent<Lobby>();
    engine::GameObject* row = e.CreateObject("roomRow", lm->lobbyPanel.get());
    row->AddComponent<engine::Button>();
    auto* rr = row->AddComponent<RoomRow>();
    rr->username = text("username", row);
    rr->joinText = text("joinText", row);
    rr->profilePic = picture("profilePic", row);
    row->SetActive(false);
    lobby->roomRow = row;
    lobby->t = e.CreateObject("t", lm->lobbyPanel.get());
    lobby->hakPanel = lm->HakPanel;
    engine::GameObject* out = e.CreateObject("lobbyInvite", lm->lobbyPanel.get());
    lobby->invitePanel = out;
    lobby->main = e.CreateObject("main", out);
    lobby->kabul = e.CreateObject("kabul", out);
    lobby->ret = e.CreateObject("ret", out);
    lobby->maint1 = text("maint1", out);
    lobby->levelT = text("levelT", out);
    lobby->t3 = text("t3", out);
    lobby->inviteIcon = picture("inviteIcon", out);

    // The duel start screen.
    lm->transPanel = e.CreateObject("transPanel");
    lm->transPanel->SetActive(false);
    start = lm->transPanel->AddComponent<Transaction>();
    start->hataPanel = e.CreateObject("hataPanel", lm->transPanel.get());
    start->duelStartImage = e.CreateObject("duelStartImage", lm->transPanel.get());
    start->noticeText = text("noticeText", lm->transPanel.get());
    start->PlayerAText = text("PlayerAText", lm->transPanel.get());
    start->PlayerBtext = text("PlayerBtext", lm->transPanel.get());
    start->meLevelText = text("meLevelText", lm->transPanel.get());
    start->opLevelText = text("opLevelText", lm->transPanel.get());
    start->PlayerAImage = picture("PlayerAImage", lm->transPanel.get());
    start->PlayerBImage = picture("PlayerBImage", lm->transPanel.get());

    BeforeStart();
    StartDatabase();
    SignIn("uid-ali", "Ali");
    user->level = 10;
    user->profilePic = 7;
    user->hak = 5;
    lm->LoginStatus = 1;
    lm->isDuelInviteOn = true;
  }

  // Before the database component starts: a test may put another database
  // in front of the embedded one here (services().database).
  virtual void BeforeStart() {}

  // Runs the game clock on by `seconds` (60 frames a second), then lets the
  // database finish what was issued.
  void Run(double seconds) {
    engine->Advance(seconds);
    database->Settle();
    Frames(1);
  }

  // The player's own room, made as the controller makes it, listened to.
  std::string MakeOwnRoom() {
    lm->CreateRoom();
    Run(1.1);
    return room->myRoomid;
  }

  std::string RoomPath(const std::string& id) { return "Main/Rooms/" + id; }

  // What another game writes into a room to invite its owner.
  db::Value InvitationFrom(const std::string& name, const std::string& fromRoom, int32_t level = 12,
                           int32_t pic = 3) {
    return db::Value{{"roomid", fromRoom}, {"PlayerA", name},          {"State", 1},
                     {"picA", pic},        {"PlayerAReady", "false"}, {"PlayerBReady", "false"},
                     {"lvlA", level},      {"isBotting", 0}};
  }

  void Update(const std::string& path, db::Value v) {
    database->Ref(path).UpdateChildren(std::move(v));
    database->Settle();
    Frames(1);
  }

  bool Shown(const ObjRef& o) const { return IsActive(o); }

  RoomData* room = nullptr;
  Lobby* lobby = nullptr;
  Transaction* start = nullptr;
};

}  // namespace hf::testing
