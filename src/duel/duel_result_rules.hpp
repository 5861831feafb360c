#pragma once
// The rules of a duel's result: totals, the verdict, what it does to the
// duel statistics, and the texts of the result screen and the duel feed.
#include <cstdint>
#include <string>

namespace hf {
class UserData;
}

namespace hf::duel {

enum class Verdict : int { Win, Draw, Loss };
Verdict Decide(int32_t own, int32_t other);

// A duel total: the question points, the time bonus and the level.
int32_t Total(int32_t questionPoints, int32_t sure, int32_t level);

// The statistics after a verdict. The duel start has booked a loss already
// (one point taken, the streak saved in yedekDuelSeri and zeroed, the count
// raised): a win gives two points back and the saved streak plus one, a
// draw one point back and no streak, a loss nothing more.
void ApplyVerdict(UserData& u, Verdict v);

// The duel feed's lines: the winner's own line, and the bot's line after
// the player lost to it.
std::string WinLine(const std::string& winner, int32_t winnerTotal, int32_t loserTotal, const std::string& loser);
std::string BotWinLine(const std::string& bot, int32_t botTotal, int32_t playerTotal, const std::string& player);

// Whether the rematch asked from room `own` of the other player's room
// `other` stands when both players ask at the same time (the other one gives
// way). Both games decide alike: they compare the same two room ids.
bool RematchStands(const std::string& own, const std::string& other);

// " Points" in English, " Puan" in Turkish.
std::string Unit(bool english);
// A question of the player's own half: "-" for no points (0 or less),
// otherwise the points and the unit.
std::string OwnQuestionText(int32_t points, bool english);
// A question of the opponent's half: "-" for exactly 0.
std::string OpQuestionText(int32_t points, bool english);
// "+" + points + unit.
std::string PlusLine(int32_t points, bool english);

}  // namespace hf::duel
