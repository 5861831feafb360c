// The yesterday leaders of the news panel, the clean-up of old day tables,
// and the maintenance pass that gives every player record its duel keys.
#include "social/leader_boards.hpp"

#include <array>
#include <cstdio>
#include <optional>

#include "core/db_manager.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"
#include "social/board_texts.hpp"

namespace hf {

std::optional<DayDate> ParseDayKey(const std::string& key) {
  // Exactly "dd-MM-yyyy", digits only.
  if (key.size() != 10 || key[2] != '-' || key[5] != '-') return std::nullopt;
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
  auto num = [&](size_t from, size_t len) {
    int v = 0;
    for (size_t i = from; i < from + len; ++i) v = v * 10 + (key[i] - '0');
    return v;
  };
  DayDate d{num(6, 4), num(3, 2), num(0, 2)};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return std::nullopt;
  return d;
}

void LeaderBoards::YesterdayLead() {
  if (!db_.rootsOpen) return;
  const std::array<std::string, 5> keys{db_.days[0], db_.days[1], db_.days[2], db_.days[3], db_.days[4]};
  const std::optional<DayDate> oldest = ParseDayKey(keys[4]);
  db_.appDatabase.Child("Dailies").Get([this, keys, oldest](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    for (const db::Snapshot& table : r.snapshot.Children()) {
      const std::string& d = table.Key();
      int k = -1;
      for (int i = 0; i < 5; ++i)
        if (!keys[i].empty() && d == keys[i]) k = i;
      if (k >= 0) {
        db_.appDatabase.Child("Dailies").Child(d).OrderByChild("Today").LimitToLast(1).Get(
            [this, k](const db::ReadResult& best) {
              if (!best.ok()) {
                log::Info("faulted");
                return;
              }
              auto entries = best.snapshot.Children();
              if (entries.empty()) return;
              const db::Snapshot& e = entries.back();
              if (!e.HasChild("Name") || !e.HasChild("Today")) {
                log::Warning("Day table entry " + e.Key() + ": no 'Name' or 'Today'");
                return;
              }
              std::string line = "<color=lime>" + db::ToText(e.Child("Name").GetValue()) + "</color> (" +
                                 db::ToText(e.Child("Today").GetValue()) + ")";
              std::lock_guard lock(db_.listsLock);
              db_.leads[k] = std::move(line);
            });
        continue;
      }
      std::optional<DayDate> date = ParseDayKey(d);
      // Without the day keys nothing can be called old: only tables that are
      // not day tables at all go then.
      if (!date || (oldest && *date < *oldest)) db_.appDatabase.Child("Dailies").Child(d).Remove();
    }
  });
}

void LeaderBoards::Temizlik3() {
  if (!db_.rootsOpen) return;
  db_.appDatabase.Child("Scores").Get([this](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
      return;
    }
    static constexpr std::array<std::pair<const char*, const char*>, 4> kKeys{
        {{"DuelPuan", "2"}, {"DuelRekor", "3"}, {"DuelSayısı", "4"}, {"DuelSeri", "5"}}};
    for (const db::Snapshot& record : r.snapshot.Children()) {
      log::Info("1");
      // A player record is an object; anything else is not one to fill.
      if (!record.GetValue().is_object()) {
        log::Warning("Player record " + record.Key() + " is not a record; left as it is");
        continue;
      }
      for (const auto& [key, mark] : kKeys) {
        if (record.HasChild(key))
          log::Info(mark);
        else
          db_.appDatabase.Child("Scores").Child(record.Key()).Child(key).Set(0);
      }
    }
  });
}

}  // namespace hf
