// What the duel adds below it: the room, lobby, invitation and result
// operations of the database component, and what it does when the puzzle
// ends a duel round or is left in the middle of one.
#include "duel/install.hpp"

#include <memory>

#include "core/db_manager.hpp"
#include "core/installers.hpp"
#include "core/login_manager.hpp"
#include "duel/board_exchange.hpp"
#include "duel/board_store.hpp"
#include "duel/duel_gate.hpp"
#include "duel/duel_results.hpp"
#include "duel/invite_store.hpp"
#include "duel/lobby_store.hpp"
#include "duel/oyun_sonu_duel.hpp"
#include "duel/room_store.hpp"
#include "puzzle/word_scramble.hpp"

namespace hf {

namespace {

// The player left a running duel: the loss booked at its start stands.
void PuzzleDuelLeft(WordScramble& /*puzzle*/) {
  DBManager* db = DBManager::Instance();
  if (!db) return;
  db->CloseDuelBooking();
  if (db->isBottingBool) {
    // Nobody waits on the other side: the own room opens again.
    db->UpdateRoom();
  } else {
    // The other player learns of the leave (a win by default there), then
    // the own room opens again with a fresh board.
    db->DuelLeftOnline();
  }
}

}  // namespace

void InstallDuel() {
  Installers<DBManager>::Add([](DBManager& db) {
    db.resultsPart = std::make_unique<DuelResults>(db);
    db.exchangePart = std::make_unique<BoardExchange>(db);
    db.boardsPart = std::make_unique<BoardStore>(db);
    db.invitationsPart = std::make_unique<InviteStore>(db);
    db.lobbyRoomsPart = std::make_unique<LobbyStore>(db);
    db.roomsPart = std::make_unique<RoomStore>(db);
    db.RegisterRoomOperations();        // duel/room_store.cpp
    db.RegisterDuelResultOperations();  // duel/board_exchange.cpp
  });
  Installers<WordScramble>::Add([](WordScramble& puzzle) {
    puzzle.above.duelRoundOver = &OyunSonuDuel::RoundOver;
    puzzle.above.duelLeft = &PuzzleDuelLeft;
    puzzle.above.duelUnlocked = [](WordScramble& p) {
      if (p.lm) p.lm->CreateRoom();  // duel/room_gate.cpp
    };
  });
  Installers<LoginManager>::Add([](LoginManager& lm) { lm.duelsPart = std::make_unique<DuelGate>(lm); });
}

}  // namespace hf
