#include "core/rank.hpp"

#include <algorithm>
#include <array>

#include "core/db_manager.hpp"
#include "core/user_data.hpp"

namespace hf {

int RankIndex(int L) {
  if (L <= 10) return 0;
  // Integer division starts a new rank after each full ten: 11 and 20 give 1, 21 gives 2, 140
  // gives 13, and from 141 on it stays at 14.
  return std::min(14, (L - 1) / 10);
}

const std::string& RankTitle(int index) {
  static const std::array<std::string, 15> titles = {
      "Novice", "Beginner", "Elementary", "Intermediate", "Advanced", "Proficient", "Fluent",     "Superior",
      "Native", "Master",   "Expert",     "Bilingual",    "Scholar",  "Linguist",   "Litterateur"};
  return titles[std::clamp(index, 0, 14)];
}

void UserData::CheckSeviye(bool ilk) {
  const std::string old = seviyeText;
  seviyeKat = RankIndex(level);
  seviyeText = RankTitle(seviyeKat);
  if (ilk) return;
  DBManager* db = DBManager::Instance();
  if (!db) return;
  if (seviyeText != old) {
    db->newTitle = "<color=lime>" + username + "</color> ->";
    db->newTitleind = seviyeKat;
    if (db->events.newTitle) db->events.newTitle();
  }
  if (db->events.levelChanged) db->events.levelChanged(level);
}

}  // namespace hf
