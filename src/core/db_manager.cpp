#include "core/db_manager.hpp"

#include "core/installers.hpp"
#include "core/part_forward.hpp"
#include "core/services.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"

namespace hf {

DBManager::DBManager() : frames_(&engine::engine().Queue()) {
  Operation("AuthStateChanged", [this] { AuthStateChanged(); });
  // The operations of the subsystems, and their handlers of the events.
  Installers<DBManager>::Run(*this);
}

// ----- the members whose work a part does (core/db_parts.hpp), by the file
// the work is in; without its part (none installed) a member does nothing
// levels/level_records.cpp
void DBManager::SendLevel(const std::string& s1, int32_t s2) {
  return Forward(levelRecordsPart, &parts::LevelRecords::SendLevel, s1, s2);
}
void DBManager::HakGonder() { return Forward(levelRecordsPart, &parts::LevelRecords::HakGonder); }
// social/marathon_table_store.cpp
void DBManager::SendScoreDaily() { return Forward(marathonTablesPart, &parts::MarathonTables::SendScoreDaily); }
void DBManager::GetDailyUserRecord() { return Forward(marathonTablesPart, &parts::MarathonTables::GetDailyUserRecord); }
void DBManager::MarathonInfo() { return Forward(marathonTablesPart, &parts::MarathonTables::MarathonInfo); }
void DBManager::MInfo2() { return Forward(marathonTablesPart, &parts::MarathonTables::MInfo2); }
// social/title_feed.cpp
void DBManager::SendTitle() { return Forward(titleFeedPart, &parts::TitleFeed::SendTitle); }
void DBManager::SendTitle2() { return Forward(titleFeedPart, &parts::TitleFeed::SendTitle2); }
void DBManager::GetCurrentAch() { return Forward(titleFeedPart, &parts::TitleFeed::GetCurrentAch); }
void DBManager::GetCurrentAch2() { return Forward(titleFeedPart, &parts::TitleFeed::GetCurrentAch2); }
void DBManager::SendRecord(int32_t ind, int32_t record) {
  return Forward(titleFeedPart, &parts::TitleFeed::SendRecord, ind, record);
}
void DBManager::CloseListenNotices() { return Forward(titleFeedPart, &parts::TitleFeed::CloseListenNotices); }
// social/leader_boards.cpp
void DBManager::YesterdayLead() { return Forward(leadersPart, &parts::Leaders::YesterdayLead); }
void DBManager::Temizlik3() { return Forward(leadersPart, &parts::Leaders::Temizlik3); }
// account/name_index.cpp
void DBManager::UserCheck(const std::string& name) {
  return Forward(nameIndexPart, &parts::NameIndex::UserCheck, name);
}
void DBManager::UserNotExists() { return Forward(nameIndexPart, &parts::NameIndex::UserNotExists); }
void DBManager::AddUSer() { return Forward(nameIndexPart, &parts::NameIndex::AddUSer); }
void DBManager::test() { return Forward(nameIndexPart, &parts::NameIndex::test); }
// account/player_record_store.cpp
void DBManager::GetUserInformation() { return Forward(playerRecordsPart, &parts::PlayerRecords::GetUserInformation); }
void DBManager::CreateUser(const std::string& name) {
  return Forward(playerRecordsPart, &parts::PlayerRecords::CreateUser, name);
}
void DBManager::ProfilResmiGuncelle() { return Forward(playerRecordsPart, &parts::PlayerRecords::ProfilResmiGuncelle); }
void DBManager::SendDuelScore() { return Forward(playerRecordsPart, &parts::PlayerRecords::SendDuelScore); }
void DBManager::DeleteAccount() { return Forward(playerRecordsPart, &parts::PlayerRecords::DeleteAccount); }
// duel/room_store.cpp
void DBManager::RegisterRoomOperations() { return Forward(roomsPart, &parts::Rooms::RegisterRoomOperations); }
void DBManager::OpenListenRoom() { return Forward(roomsPart, &parts::Rooms::OpenListenRoom); }
void DBManager::CloseListenRoom() { return Forward(roomsPart, &parts::Rooms::CloseListenRoom); }
void DBManager::OpenListenOPRoom() { return Forward(roomsPart, &parts::Rooms::OpenListenOPRoom); }
void DBManager::CloseListenOPRoom() { return Forward(roomsPart, &parts::Rooms::CloseListenOPRoom); }
void DBManager::ListenRoom(const db::ValueEvent& args) { return Forward(roomsPart, &parts::Rooms::ListenRoom, args); }
void DBManager::CreateRoom() { return Forward(roomsPart, &parts::Rooms::CreateRoom); }
void DBManager::MakeRoomAvailable(int32_t ind) { return Forward(roomsPart, &parts::Rooms::MakeRoomAvailable, ind); }
void DBManager::RemoveRoom() { return Forward(roomsPart, &parts::Rooms::RemoveRoom); }
void DBManager::RemoveRoomSpecific(const std::string& room) {
  return Forward(roomsPart, &parts::Rooms::RemoveRoomSpecific, room);
}
// duel/lobby_store.cpp
void DBManager::LobbyStart() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::LobbyStart); }
void DBManager::GetRoomList() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::GetRoomList); }
void DBManager::ClearRoom() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::ClearRoom); }
void DBManager::OpenListenLobby() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::OpenListenLobby); }
void DBManager::OpenListenLobby2() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::OpenListenLobby2); }
void DBManager::CloseListenLobby() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::CloseListenLobby); }
void DBManager::ListenLobby(const db::ValueEvent& args) {
  return Forward(lobbyRoomsPart, &parts::LobbyRooms::ListenLobby, args);
}
void DBManager::UpdateRoomName() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::UpdateRoomName); }
void DBManager::UpdateRoompic() { return Forward(lobbyRoomsPart, &parts::LobbyRooms::UpdateRoompic); }
// duel/invite_store.cpp
void DBManager::SendInvite(const std::string& roomId, int32_t first) {
  return Forward(invitationsPart, &parts::Invitations::SendInvite, roomId, first);
}
void DBManager::CancelInvite() { return Forward(invitationsPart, &parts::Invitations::CancelInvite); }
void DBManager::AcceptInvite(bool isAccepted) {
  return Forward(invitationsPart, &parts::Invitations::AcceptInvite, isAccepted);
}
void DBManager::DuelAgainst(int32_t botting) {
  return Forward(invitationsPart, &parts::Invitations::DuelAgainst, botting);
}
void DBManager::GetOtherUserInformation() {
  return Forward(invitationsPart, &parts::Invitations::GetOtherUserInformation);
}
// duel/board_store.cpp
void DBManager::DrawRoomBoard() { return Forward(boardsPart, &parts::Boards::DrawRoomBoard); }
// duel/board_exchange.cpp
void DBManager::SetJsons() { return Forward(exchangePart, &parts::Exchange::SetJsons); }
void DBManager::SendDuelRecords() { return Forward(exchangePart, &parts::Exchange::SendDuelRecords); }
void DBManager::ReadySend() { return Forward(exchangePart, &parts::Exchange::ReadySend); }
void DBManager::SetReady(const std::string& booll) { return Forward(exchangePart, &parts::Exchange::SetReady, booll); }
void DBManager::SetOtherInfos() { return Forward(exchangePart, &parts::Exchange::SetOtherInfos); }
void DBManager::UpdateRoom() { return Forward(exchangePart, &parts::Exchange::UpdateRoom); }
void DBManager::UpdateRoomDetails() { return Forward(exchangePart, &parts::Exchange::UpdateRoomDetails); }
void DBManager::SetJsons2() { return Forward(exchangePart, &parts::Exchange::SetJsons2); }
void DBManager::UpdateRoomBot() { return Forward(exchangePart, &parts::Exchange::UpdateRoomBot); }
void DBManager::ChangeRoomJsons() { return Forward(exchangePart, &parts::Exchange::ChangeRoomJsons); }
void DBManager::SetResult(const std::string& winner) {
  return Forward(exchangePart, &parts::Exchange::SetResult, winner);
}
void DBManager::CreateRoomBot(const std::string& botid, const std::string& botname, int32_t botind, int32_t botlevel) {
  return Forward(exchangePart, &parts::Exchange::CreateRoomBot, botid, botname, botind, botlevel);
}
void DBManager::BotState(const std::string& name, int32_t state) {
  return Forward(exchangePart, &parts::Exchange::BotState, name, state);
}
void DBManager::RegisterDuelResultOperations() {
  return Forward(exchangePart, &parts::Exchange::RegisterDuelResultOperations);
}
// duel/duel_results.cpp
bool DBManager::DuelBooked() const { return Forward(resultsPart, &parts::Results::DuelBooked); }
void DBManager::CloseDuelBooking() { return Forward(resultsPart, &parts::Results::CloseDuelBooking); }
bool DBManager::BookDuel(duel::Verdict v) { return Forward(resultsPart, &parts::Results::BookDuel, v); }
void DBManager::SendDuel(const std::string& duel) { return Forward(resultsPart, &parts::Results::SendDuel, duel); }
void DBManager::DuelLeft() { return Forward(resultsPart, &parts::Results::DuelLeft); }
void DBManager::DuelLeft2() { return Forward(resultsPart, &parts::Results::DuelLeft2); }
void DBManager::DuelLeftOnline() { return Forward(resultsPart, &parts::Results::DuelLeftOnline); }
void DBManager::DuelLeftOnline2() { return Forward(resultsPart, &parts::Results::DuelLeftOnline2); }

db::Database* DBManager::database() const { return services().database; }

std::optional<db::Reference> DBManager::PlayerRecord() const {
  UserData* u = UserData::Instance();
  // The roots are default-constructed until rootsOpen is set, and an empty user id would not name
  // a single player's node, so either case gives nothing and callers must test the result.
  if (!u || u->userId.empty() || !rootsOpen) return std::nullopt;
  return appDatabase.Child("Scores").Child(u->userId);
}

// Posts through the stored queue pointer, so the task runs later and must own whatever it needs by
// then.
void DBManager::ToFrame(std::function<void()> task) const { frames_->Post(std::move(task)); }

void DBManager::Inspect(engine::Inspector& out) const {
  out.Field("tarih", tarih);
  out.Field("todaysDate", todaysDate);
  out.Field("days", days);
  out.Field("DBready", DBready.load());
  out.Field("isUserDeleted", isUserDeleted.load());
  out.Field("rootsOpen", rootsOpen);
  out.Field("yeniisim", yeniisim);
  out.Field("isRegistirationOK", isRegistirationOK.load());
  out.Field("newTitle", newTitle);
  out.Field("newTitleind", newTitleind);
  out.Field("noticeOn", noticeOn.load());
  out.Field("isBot", isBot);
  out.Field("isBottingBool", isBottingBool);
  out.Field("isOpResultGot", isOpResultGot);
  out.Field("isDuelOn", isDuelOn);
  std::lock_guard lock(listsLock);
  out.Field("currentVersion", currentVersion);
  out.Field("indexsSoru", indexsSoru);
  out.Field("quizInfos", quizInfos);
  out.Field("opSure", opSure);
  out.Field("leads", leads);
  out.Field("duels", duels);
  out.Field("titles", titles);
  out.Field("titlesNo", titlesNo);
  out.Field("marBest", marBest);
  out.Field("marToday", marToday);
}

}  // namespace hf
