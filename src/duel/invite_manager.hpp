#pragma once
// An invitation card: the other player's picture, name and rating with two
// answers; it answers no by itself after 10 s and goes when the duel starts.
#include <string>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class DBManager;
class RoomData;
struct SpawnManagerConfig;

class InviteManager : public engine::ComponentOf<InviteManager> {
 public:
  HF_COMPONENT_NAME(InviteManager)
  InviteManager();
  InviteManager(const InviteManager& other);

  const SpawnManagerConfig* so = nullptr;
  DBManager* DB = nullptr;
  RoomData* RD = nullptr;
  ObjRef username, points, info;  // texts
  ObjRef profile;                 // picture
  bool isAccepted = false;
  std::string otherUserId;

  void AcceptInvite();
  void RejectInvite();
  void TimeUp();
  void Details();

  void Awake() override;
  void Inspect(engine::Inspector& out) const override;
};

}  // namespace hf
