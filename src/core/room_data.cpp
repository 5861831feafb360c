/*
 * Keeps the duel result and the lobby's room list for this client. A list read takes a number from
 * BeginRoomList and returns it to FinishRoomList with its rooms, while drawing and inspection work
 * on a copy. The three share one lock, so list and number change together.
 */
#include "core/room_data.hpp"

#include <nlohmann/json.hpp>

#include "core/user_data.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"

namespace hf {

RoomData::RoomData() = default;

void RoomData::Result(const std::string& v) {
  // A repeated report stops here, so the outcome is logged once per change.
  if (v == _result) return;
  _result = v;
  UserData* u = UserData::Instance();
  // The value is already stored at this point; only the log line depends on a game being played.
  if (!u || u->gameState != GameState::Gameplay) return;
  if (v == playerId)
    log::Info("Kazandın!");
  else if (v == "PlayerA" || v == "PlayerB")
    log::Info("Kaybettin!");
}

uint64_t RoomData::BeginRoomList() {
  std::lock_guard lock(roomListLock_);
  roomList.clear();
  return ++listing_;
}

bool RoomData::FinishRoomList(uint64_t listing, std::vector<Room> rooms) {
  std::lock_guard lock(roomListLock_);
  // If listing 1 is still being read when listing 2 begins, the late finish of 1 is refused here
  // and the list stays as 2 left it.
  if (listing != listing_) return false;
  roomList = std::move(rooms);
  return true;
}

std::vector<Room> RoomData::RoomListCopy() const {
  std::lock_guard lock(roomListLock_);
  return roomList;
}

void RoomData::Inspect(engine::Inspector& out) const {
  out.Field("roomId", roomId);
  out.Field("myRoomid", myRoomid);
  out.Field("playerId", playerId);
  out.Field("_otherUserId", _otherUserId);
  out.Field("_otherUserPic", _otherUserPic);
  out.Field("_otherUsername", _otherUsername);
  out.Field("_otherScore", _otherScore);
  out.Field("_otherLevel", _otherLevel);
  out.Field("_turn", _turn);
  out.Field("_result", _result);
  out.Field("_playerAReady", _playerAReady);
  out.Field("_playerBReady", _playerBReady);
  nlohmann::json list = nlohmann::json::array();
  // The copy takes and releases the lock by itself, so the JSON is built without holding up a
  // listing that finishes meanwhile.
  for (const Room& r : RoomListCopy())
    list.push_back({{"roomId", r.roomId},
                    {"opName", r.opName},
                    {"opLevel", r.opLevel},
                    {"opPropic", r.opPropic},
                    {"state", r.state},
                    {"isBotting", r.isBotting}});
  out.RawJson("roomList", list.dump());
}

}  // namespace hf
