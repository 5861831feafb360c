#pragma once
// The realtime-database component: every read, write and listener of the
// game's database goes through it. One instance for the whole run.
//
// One class, its fields grouped by the subsystem that owns them; member
// functions are defined in the folder of that subsystem.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/singleton.hpp"

namespace hf {

class DBManager : public Singleton<DBManager> {
 public:
  HF_COMPONENT_NAME(DBManager)
  DBManager();

  // ----- start-up and dates
  int64_t tarih = 0;               // server time, ms since the epoch
  std::string todaysDate;          // "dd-MM-yyyy"
  std::vector<std::string> days = std::vector<std::string>(5);  // the five previous days, yesterday first
  std::atomic<bool> DBready{false};
  std::string currentVersion;
  std::atomic<bool> isUserDeleted{false};

  // ----- duel board
  std::vector<int32_t> indexsSoru = std::vector<int32_t>(10, 0);
  std::vector<int32_t> quizInfos;  // under listsLock when handed over from a completion

  // ----- leaderboards, titles and feeds
  std::vector<std::string> leads = std::vector<std::string>(5);
  std::vector<std::string> duels = std::vector<std::string>(5);
  std::vector<std::string> titles = std::vector<std::string>(5);
  std::vector<int32_t> titlesNo = std::vector<int32_t>(5, 0);
  std::vector<std::string> onlines;

  // Guards the lists that completions hand to the frame thread.
  mutable std::mutex listsLock;

  void Inspect(engine::Inspector& out) const override;
};

}  // namespace hf
