#pragma once
// The duel result screen: the player's five results and total at once, the
// wait for the opponent's (posted by a player, or made up for a bot), the
// opponent's half, the verdict with its statistics and feed line, the room
// reopened, and the rematch controls.
#include <array>
#include <cstdint>
#include <string>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/ui.hpp"

namespace hf {

class DBManager;
class UserData;
class RoomData;
class WordScramble;
struct SpawnManagerConfig;

class OyunSonuDuel : public engine::ComponentOf<OyunSonuDuel> {
 public:
  HF_COMPONENT_NAME(OyunSonuDuel)
  OyunSonuDuel();
  OyunSonuDuel(const OyunSonuDuel& o);

  const SpawnManagerConfig* so = nullptr;
  DBManager* DB = nullptr;
  UserData* user = nullptr;
  RoomData* room = nullptr;
  engine::Ref<WordScramble> qm;
  std::string dogru = "mark/right", yanlis = "mark/wrong", bosSprite = "mark/empty";
  ObjRef ProfilMe, ProfilOp;
  ObjRef userMe, userOp;
  ObjRef yarisPuanMe, yarisPuanOp;
  ObjRef noticeText;
  ObjRef kelimeler;
  std::array<ObjRef, 5> dogruImagesMe, dogruImagesOp;
  std::array<ObjRef, 5> soruPuanMe, soruPuanOp;
  ObjRef transaction;  // the duel start screen
  ObjRef opPanel;
  ObjRef backButons;
  ObjRef hakButon;
  ObjRef resWait, resInvite, resRejected, resRejected2, resDuelButton;
  ObjRef zamanGO, opZGO;
  // The screen's rematch control and the waiting view's text (its countdown).
  ObjRef rematchButton, resWaitText;
  int32_t puanin = 0, rakibinPuani = 0;
  int32_t lang = -1;  // taken when the screen is first shown; -1 before
  int32_t dogruPuani = 0, opDogruPuani = 0;
  ObjRef dogruPuaniText, surePuaniText, levelPuaniText;
  ObjRef oPdogruPuaniText, oPsurePuaniText, oPlevelPuaniText;
  engine::Ref<engine::AudioSource> win, lost;

  void Infos();
  void RakibiBekle(int32_t sure);
  void OpResult();
  void InfosOp();
  void OpOffline();
  void OyunSonu();
  void Temizle();
  void LaterCloseListen();
  void BotData();
  // Rematch controls.
  void RestartDuel();
  void ResInvite();
  void ResAccept();
  void RestartDuell();
  void BackToLobby();
  void RestartInvited();
  void ResRejectedd();
  // The screen's rematch control: against a player this screen asks for it
  // (ResInvite) and true is returned; against a bot false (the lobby's
  // rematch plays it).
  bool Rematch();
  // The other player declined (`answered`) or never answered: the declined
  // view saying which, the room open again, the screen stays.
  void RematchDeclined(bool answered = true);
  // A rematch asked and not answered yet.
  bool AskingRematch() const;
  // Whole seconds the rematch asked still waits for its answer.
  int32_t RematchSecondsLeft() const;
  // The player gives up the rematch asked: the wait ends at once, the room
  // opens again, and nothing of the answer comes later.
  void WithdrawRematch();
  // The player's own result is in and the opponent's is still awaited.
  bool WaitingForOpponent() const;
  // The player stops waiting for the opponent's result: the duel is left
  // as a running one is (lost; the other player wins by default), the room
  // opens again and the screen goes.
  void StopWaiting();
  // The screen is up (a rematch is asked and answered on it).
  bool Shown() const;
  // The result screen that is up, or none.
  static OyunSonuDuel* Up();

  // What an invitation into the own room (sent from the room `from`) means
  // while a rematch asked on this screen waits. Both players may press the
  // rematch control at about the same moment: each game then receives the
  // other's invitation over its own. Exactly one of the two requests stands,
  // the one asked from the lower room id (both games know both ids): the
  // game whose request stands wipes the crossing invitation from its room;
  // the other withdraws its own request (no declined view) and takes the
  // crossing invitation as the answer it waited for.
  enum class Crossing {
    None,    // no rematch waits: an ordinary invitation
    Wipe,    // not to be answered: the own room is put back as the request keeps it
    Accept,  // the answer to the own request: accept it
  };
  // `from` is the room the invitation names, `name` the inviter's name (the
  // server lets a writer put only its own name there).
  Crossing CrossedInvitation(const std::string& from, const std::string& name);
  // The State the own room keeps while the rematch asked waits: busy (5) for
  // the request that stands, open (0) for the one that gives way, so that the
  // standing request always finds the other room open.
  int32_t OwnRoomStateWhileAsking() const;
  // An invitation into the own room was heard (one that waits for the
  // player's answer): the room reset due after the verdict keeps it.
  void InvitationHeard();
  void CheckScoreRecord() {}
  void CheckDuelStreak() {}

  // The end of the player's duel round on the puzzle (its duel event): the
  // results exchanged and the result screen of `puzzle` filled.
  static void RoundOver(WordScramble& puzzle);

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  void RegisterOperations();
  void Take();
  bool English() const;
  int32_t OwnSure() const;
  std::string OwnName() const;
  std::string OtherName() const;
  void EndRematchWait();
  double rematchAskedAt_ = -1;  // game time of the rematch asked; -1 when none waits
  std::string rematchRoom_;     // the room the rematch asked was sent into
  std::string rematchName_;     // and the name of the player asked
  bool verdict_ = false;        // the verdict of this duel is in
  bool invitationHeard_ = false;  // an invitation came in before the room reset
};

}  // namespace hf
