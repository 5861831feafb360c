#pragma once
// The duel room on this client: which room the current invitation or duel
// runs in, the player's own room and slot, the other player's details, and
// the lobby's room list. One instance for the whole run.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/singleton.hpp"

namespace hf {

// One entry of the lobby list, built from one room record.
struct Room {
  Room(std::string roomId, std::string opName, int32_t opLevel, int32_t opPropic, int32_t state, int32_t isBotting)
      : roomId(std::move(roomId)),
        opName(std::move(opName)),
        opLevel(opLevel),
        opPropic(opPropic),
        state(state),
        isBotting(isBotting) {}
  std::string roomId;  // the record's key
  std::string opName;  // "PlayerA"
  int32_t opLevel;     // "lvlA"
  int32_t opPropic;    // "picA"
  int32_t state;       // "State"
  int32_t isBotting;   // "isBotting"
  bool operator==(const Room&) const = default;
};

class RoomData : public Singleton<RoomData> {
 public:
  HF_COMPONENT_NAME(RoomData)
  RoomData();
  RoomData(const RoomData&) = delete;

  std::string roomId;    // the room of the current invitation or duel
  std::string myRoomid;  // the player's own room; empty while there is none
  std::string playerId;  // the player's duel slot, "PlayerA" or "PlayerB"
  std::string _otherUserId;  // the other player's own room id
  int32_t _otherUserPic = 0;
  std::string _otherUsername;
  int32_t _otherScore = 0;
  int32_t _otherLevel = 0;
  std::string _turn = "PlayerA";
  std::string _result;
  bool _playerAReady = false;
  bool _playerBReady = false;

  const std::string& OtherUserId() const { return _otherUserId; }
  void OtherUserId(std::string v) { _otherUserId = std::move(v); }
  int32_t OtherUserPic() const { return _otherUserPic; }
  void OtherUserPic(int32_t v) { _otherUserPic = v; }
  const std::string& OtherUsername() const { return _otherUsername; }
  void OtherUsername(std::string v) { _otherUsername = std::move(v); }
  int32_t OtherScore() const { return _otherScore; }
  void OtherScore(int32_t v) { _otherScore = v; }
  int32_t OtherLevel() const { return _otherLevel; }
  void OtherLevel(int32_t v) { _otherLevel = v; }
  const std::string& Turn() const { return _turn; }
  void Turn(std::string v) { _turn = std::move(v); }
  bool PlayerAReady() const { return _playerAReady; }
  void PlayerAReady(bool v) { _playerAReady = v; }
  bool PlayerBReady() const { return _playerBReady; }
  void PlayerBReady(bool v) { _playerBReady = v; }
  const std::string& Result() const { return _result; }
  // Stores a changed value; during play, logs whether it names this
  // player's slot or the other one.
  void Result(const std::string& v);

  // ----- the lobby's room list, handed from the list read's completion to
  // the frame thread under one lock.
  // Starts a new listing: the list is emptied and the listing numbered; only
  // the latest listing may fill it.
  uint64_t BeginRoomList();
  // Puts a finished listing in place when it is still the latest one (a late
  // or overlapping read is dropped). True when it was taken.
  bool FinishRoomList(uint64_t listing, std::vector<Room> rooms);
  // A copy of the list as it stands, for drawing.
  std::vector<Room> RoomListCopy() const;

  void Inspect(engine::Inspector& out) const override;

 private:
  mutable std::mutex roomListLock_;
  std::vector<Room> roomList;  // under roomListLock_
  uint64_t listing_ = 0;       // under roomListLock_
};

}  // namespace hf
