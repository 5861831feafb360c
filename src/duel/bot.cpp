#include "duel/bot.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/spawn_manager_config.hpp"

namespace hf::duel {

std::vector<size_t> DrawBots(const SpawnManagerConfig& so, const Draw& draw) {
  // The three roster lists are parallel; a shorter one bounds the draw.
  const size_t roster = std::min({so.botids.size(), so.botpropics.size(), so.botlevels.size()});
  std::vector<size_t> picks;
  if (roster == 0) return picks;
  const int n = draw(1, 4);
  for (int i = 0; i < n; ++i) picks.push_back(static_cast<size_t>(draw(0, static_cast<int>(roster))));
  return picks;
}

std::vector<size_t> DrawBotsFor(const SpawnManagerConfig& so, int32_t ownLevel, const Draw& draw) {
  std::vector<size_t> picks = DrawBots(so, draw);
  if (picks.empty()) return picks;
  const size_t roster = std::min({so.botids.size(), so.botpropics.size(), so.botlevels.size()});
  auto gap = [&](size_t a) { return std::abs(ownLevel - so.botlevels[a]); };
  for (size_t a : picks)
    if (gap(a) <= kAlwaysAcceptingGap) return picks;
  size_t nearest = 0;
  for (size_t a = 1; a < roster; ++a)
    if (gap(a) < gap(nearest)) nearest = a;
  picks.back() = nearest;  // still 1 to 3 rooms
  return picks;
}

bool BotAccepts(int32_t ownLevel, int32_t botLevel, int32_t r) {
  return r > std::abs(ownLevel - botLevel) - 10;
}

bool DrawBotAnswer(int32_t ownLevel, int32_t botLevel, const Draw& draw) {
  return BotAccepts(ownLevel, botLevel, draw(0, 100));
}

int32_t BotAnswerDelay(const Draw& draw) { return draw(3, 7); }

BotResults MakeBotResults(int32_t botLevel, const Draw& draw) {
  BotResults out;
  if (botLevel <= 20) {
    // A beginner misses more often the later the question, never answers
    // the fifth, and gets no time bonus.
    for (int k = 1; k <= 4; ++k) {
      const int r = draw(0, 100);
      if (r >= 100 - 15 * (k - 1))
        out.points[k - 1] = 0;
      else
        out.points[k - 1] = r > 29 ? 5 * k : 10 * k;
    }
    out.points[4] = 0;
    out.sure = 0;
    return out;
  }
  // Stronger bots never miss: the threshold p decides full or half points.
  int p = 80, m = 40;
  if (botLevel <= 40) {
    p = 20;
    m = 10;
  } else if (botLevel <= 60) {
    p = 40;
    m = 20;
  } else if (botLevel <= 80) {
    p = 60;
    m = 30;
  }
  for (int k = 1; k <= 5; ++k) out.points[k - 1] = draw(0, 100) < p ? 10 * k : 5 * k;
  out.sure = draw(m, m + 30);
  return out;
}

int32_t BotFinishWait(int32_t playerSure, int32_t botSure) { return std::max(0, playerSure - botSure); }

}  // namespace hf::duel
