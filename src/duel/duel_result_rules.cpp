#include "duel/duel_result_rules.hpp"

#include "core/user_data.hpp"

namespace hf::duel {

Verdict Decide(int32_t own, int32_t other) {
  if (own > other) return Verdict::Win;
  if (own == other) return Verdict::Draw;
  return Verdict::Loss;
}

// Room ids are push keys: the lower one is the older room. Any order both
// games compute alike would do.
bool RematchStands(const std::string& own, const std::string& other) { return own < other; }

int32_t Total(int32_t questionPoints, int32_t sure, int32_t level) { return questionPoints + sure + level; }

void ApplyVerdict(UserData& u, Verdict v) {
  switch (v) {
    // With 10 points and a streak of 3 before the duel, the start leaves 9 and 0 with 3 saved: a
    // win ends at 11 and 4, a draw at 10 and 0, a loss at 9 and 0.
    case Verdict::Win:
      u.duelPoints += 2;
      u.duelSeri = u.yedekDuelSeri + 1;
      break;
    case Verdict::Draw:
      u.duelSeri = 0;
      u.duelPoints += 1;
      break;
    case Verdict::Loss:
      u.duelSeri = 0;
      break;
  }
}

std::string WinLine(const std::string& winner, int32_t winnerTotal, int32_t loserTotal, const std::string& loser) {
  return "<color=lime>" + winner + "</color> " + std::to_string(winnerTotal) + "-" + std::to_string(loserTotal) +
         " <color=red>" + loser + "</color>";
}

std::string BotWinLine(const std::string& bot, int32_t botTotal, int32_t playerTotal, const std::string& player) {
  return "<color=lime>" + bot + "</color>  " + std::to_string(botTotal) + " - " + std::to_string(playerTotal) +
         "  <color=red>" + player + "</color>";
}

std::string Unit(bool english) { return english ? " Points" : " Puan"; }

std::string OwnQuestionText(int32_t points, bool english) {
  return points <= 0 ? "-" : std::to_string(points) + Unit(english);
}

// A negative value is shown here: -5 gives "-5 Points", where OwnQuestionText gives "-".
std::string OpQuestionText(int32_t points, bool english) {
  return points == 0 ? "-" : std::to_string(points) + Unit(english);
}

std::string PlusLine(int32_t points, bool english) { return "+" + std::to_string(points) + Unit(english); }

}  // namespace hf::duel
