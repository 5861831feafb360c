#pragma once
// The duel lobby: the list of open rooms to invite from, and the panel
// that follows an invitation sent from it.
#include <cstdint>
#include <string>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class DBManager;
class UserData;
class RoomData;
class RoomRow;
struct SpawnManagerConfig;

class Lobby : public engine::ComponentOf<Lobby> {
 public:
  HF_COMPONENT_NAME(Lobby)
  Lobby();
  Lobby(const Lobby&) = delete;

  DBManager* DB = nullptr;
  const SpawnManagerConfig* so = nullptr;
  ObjRef roomRow;   // the row template
  ObjRef hakPanel;  // shown to a player without hearts
  UserData* user = nullptr;
  RoomData* room = nullptr;
  ObjRef t;  // parent of the list rows
  RoomRow* rb = nullptr;
  ObjRef invitePanel;  // the outgoing invitation
  ObjRef main;         // its waiting view
  ObjRef kabul;        // its accepted view
  ObjRef ret;          // its declined view
  ObjRef transaction;  // the duel start screen
  ObjRef duelImage;
  ObjRef maint1, levelT, t3;  // the invited player's name, level line and the status
  ObjRef t5;
  int32_t langInd = 0;
  int32_t bottingInd = 0;  // "isBotting" of the row drawn last
  ObjRef RefreshButton;
  ObjRef inviteIcon;  // the invited player's picture
  int32_t t2 = 0;     // open rooms counted by the last drawing
  ObjRef anim;        // the lobby's animation player
  int32_t drawings = 0;  // lists drawn so far (RoomAc), so a screen can tell loading from empty

  // Every row carries this tag, by which a drawing finds the old rows.
  static constexpr const char* kRowTag = "RoomRow";

  void LobbyStart();
  void RefreshList();
  void RoomAc();
  void CreateRoom();
  void HakYok();
  void RoomCreated();
  void OpenInvite(const std::string& userx, int32_t profile);
  void InviteRejected();
  void InviteAccepted();
  // Seconds an invitation sent waits for its answer before it is given up.
  static constexpr double kInviteAnswerSeconds = 10;
  // The player gives up the invitation sent before its answer: what the
  // wait's end does, at once, and the list comes back (a bot's answer still
  // to come is dropped, and the bot stays listed).
  void WithdrawInvite();
  // The refusal read: the invitation's panel goes and the list comes back.
  void CloseRefusal();
  // The back key over the invitation sent: a wait is given up, a refusal
  // read; an accepted invitation leads into the duel by itself.
  void BackFromInvite();
  // Bots and the rematch (src/duel/lobby_bots.cpp).
  void BotEkle();
  void OpenInviteBot();  // the bot branch of OpenInvite
  void BotAccept();
  void BotReject();
  void ResLater();
  void RestartDuel();
  void RestartDuel2();
  void RegisterBotOperations();

  void OnEnable() override;
  void OnDisable() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  bool English() const;
  void Take();
};

// One row of the lobby list; the row itself is the control that invites.
class RoomRow : public engine::ComponentOf<RoomRow> {
 public:
  HF_COMPONENT_NAME(RoomRow)
  RoomRow();
  RoomRow(const RoomRow& other) = default;

  ObjRef username;  // text: the room's "PlayerA"
  ObjRef joinText;  // text: "Level " + the room's level
  std::string userid;
  std::string roomid;
  int32_t profile = 0;
  int32_t isBotting = 0;
  int32_t level = 0;
  ObjRef profilePic;  // picture: avatars[profile]

  void invite();
  void Awake() override;
  void Inspect(engine::Inspector& out) const override;
};

}  // namespace hf
