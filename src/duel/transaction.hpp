#pragma once
// The duel start screen: both players' names, pictures and levels for 5 s,
// the entry paid, then the duel puzzle. "PlayerA" on this screen is the
// local player and "PlayerB" the opponent, whatever their duel slots.
#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class DBManager;
class UserData;
class RoomData;
struct SpawnManagerConfig;

class Transaction : public engine::ComponentOf<Transaction> {
 public:
  HF_COMPONENT_NAME(Transaction)
  Transaction();
  Transaction(const Transaction&) = delete;

  const SpawnManagerConfig* so = nullptr;
  DBManager* DB = nullptr;
  UserData* user = nullptr;
  RoomData* room = nullptr;
  ObjRef inviteObject;
  ObjRef duelStartImage;
  ObjRef quizPanel;  // the duel puzzle panel
  ObjRef quizPanelq;
  ObjRef hataPanel;  // the start-failure panel
  ObjRef upDown, upDown2;
  ObjRef noticeText, PlayerAText, PlayerBtext, meLevelText, opLevelText;
  ObjRef PlayerAImage, PlayerBImage;

  // Every invitation card carries this tag; a duel start destroys them.
  static constexpr const char* kCardTag = "InviteCard";

  void DuelStart();
  void DuelStart2();
  void DuelHata();
  void Oyuniptal();
  void InviteAccepted();
  // From DuelStart until the puzzle takes over.
  bool Starting() const { return starting_; }

  void Update() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  void Take();
  bool starting_ = false;
};

}  // namespace hf
