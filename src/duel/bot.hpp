#pragma once
// Bot opponents: which bots a lobby adds, whether a bot takes an invitation,
// and the results a bot makes up for itself when the player finishes. The
// bot's side of a duel is played entirely on the player's own device.
#include <array>
#include <cstdint>
#include <vector>

#include "duel/board.hpp"

namespace hf {
struct SpawnManagerConfig;
}

namespace hf::duel {

// The lobby adds bots only while it lists at most this many open rooms.
inline constexpr int32_t kMaxOpenRoomsForBots = 1;
// A bot room's "isBotting": the bot's level plus this (never 0).
inline constexpr int32_t kBotLevelMark = 50;

// The roster entries to add as bot rooms: 1 to 3 draws, repeats allowed.
// Nothing for an empty roster.
std::vector<size_t> DrawBots(const SpawnManagerConfig& so, const Draw& draw);

// A bot this many levels from the player or nearer always accepts.
inline constexpr int32_t kAlwaysAcceptingGap = 9;
// The bots a quiet lobby adds for a player of `ownLevel`: the draws of
// DrawBots, and when none of them is near enough to always accept, the last
// draw is the roster's bot nearest the player's level instead, so that a duellist
// always finds someone who takes the invitation. Nothing for an empty roster.
std::vector<size_t> DrawBotsFor(const SpawnManagerConfig& so, int32_t ownLevel, const Draw& draw);

// The bot accepts when the draw r (0 to 99) is above the level gap less 10.
bool BotAccepts(int32_t ownLevel, int32_t botLevel, int32_t r);
// Draws r and decides.
bool DrawBotAnswer(int32_t ownLevel, int32_t botLevel, const Draw& draw);
// Seconds before the bot answers: 3 to 6.
int32_t BotAnswerDelay(const Draw& draw);

// The bot's five question points and its time bonus.
struct BotResults {
  std::array<int32_t, 5> points{};
  int32_t sure = 0;
};
BotResults MakeBotResults(int32_t botLevel, const Draw& draw);

// Seconds the result screen waits before it shows the bot as finished: the
// player's time bonus less the bot's, never below 0.
int32_t BotFinishWait(int32_t playerSure, int32_t botSure);

}  // namespace hf::duel
