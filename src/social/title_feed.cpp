// The news feeds under "Main/Events": the five newest rank promotions
// ("Titles2"), the five newest duel results ("Duels"), and the game records.
#include "social/title_feed.hpp"

#include <cstdint>

#include "core/db_manager.hpp"
#include "core/deferred.hpp"
#include "core/user_data.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

// Slot k of the feed as the copies hold it; missing keys read as "" and 0.
void ReadTitleSlots(const db::Snapshot& feed, std::vector<std::string>& titles, std::vector<int32_t>& numbers) {
  for (int k = 0; k < 5; ++k) {
    std::string s = "s" + std::to_string(k), i = "i" + std::to_string(k);
    titles[k] = feed.HasChild(s) ? db::ToText(feed.Child(s).GetValue()) : "";
    // A number that is no 32-bit integer is malformed: read as 0.
    numbers[k] = db::ToInt32(feed.Child(i).GetValue()).value_or(0);
  }
}

}  // namespace

void TitleFeed::SendTitle() {
  if (!db_.rootsOpen) return;
  titleReadPending_ = true;
  db_.appDatabase.Child("Events/Titles2").Get([this](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
    } else {
      std::vector<std::string> t(5);
      std::vector<int32_t> n(5, 0);
      ReadTitleSlots(r.snapshot, t, n);
      std::lock_guard lock(db_.listsLock);
      db_.titles = std::move(t);
      db_.titlesNo = std::move(n);
    }
    titleReadPending_ = false;
  });
  Defer<&DBManager::SendTitle2>(&db_, 0.5);
}

void TitleFeed::SendTitle2() {
  if (titleReadPending_) {
    Defer<&DBManager::SendTitle2>(&db_, 0.0);  // the read has not finished: look again next frame
    return;
  }
  db::Value update = db::Value::object();
  {
    std::lock_guard lock(db_.listsLock);
    for (int k = 4; k > 0; --k) {
      db_.titles[k] = db_.titles[k - 1];
      db_.titlesNo[k] = db_.titlesNo[k - 1];
    }
    db_.titles[0] = db_.newTitle;
    db_.titlesNo[0] = db_.newTitleind;
    for (int k = 0; k < 5; ++k) {
      update["s" + std::to_string(k)] = db_.titles[k];
      update["i" + std::to_string(k)] = db_.titlesNo[k];
    }
  }
  if (db_.rootsOpen) db_.appDatabase.Child("Events/Titles2").UpdateChildren(std::move(update));
}

// The start-up reads of both feeds, the game records and the banner's listener.
void TitleFeed::GetCurrentAch() {
  if (db_.rootsOpen) {
    db_.appDatabase.Child("Events/Titles2").Get([this](const db::ReadResult& r) {
      if (!r.ok()) {
        log::Info("faulted");
        return;
      }
      for (int k = 0; k < 5; ++k) log::Info("s" + std::to_string(k) + "i" + std::to_string(k));
      std::vector<std::string> t(5);
      std::vector<int32_t> n(5, 0);
      ReadTitleSlots(r.snapshot, t, n);
      std::lock_guard lock(db_.listsLock);
      db_.titles = std::move(t);
      db_.titlesNo = std::move(n);
    });
  }
  GetCurrentAch2();
}

void TitleFeed::GetCurrentAch2() {
  if (db_.rootsOpen) {
    db_.appDatabase.Child("Events/Duels").Get([this](const db::ReadResult& r) {
      if (!r.ok()) {
        log::Info("faulted");
        return;
      }
      std::vector<std::string> d(5);
      for (int k = 0; k < 5; ++k) {
        const std::string key = std::to_string(k);
        d[k] = r.snapshot.HasChild(key) ? db::ToText(r.snapshot.Child(key).GetValue()) : "";
      }
      std::lock_guard lock(db_.listsLock);
      db_.duels = std::move(d);
    });
  }
  db_.YesterdayLead();
}

void TitleFeed::SendRecord(int32_t ind, int32_t record) {
  UserData* u = UserData::Instance();
  if (!db_.rootsOpen || !u || u->userId.empty()) return;
  db::Value update = db::Value::object();
  update["Holders/" + std::to_string(ind)] = u->username;
  update["Records/" + std::to_string(ind)] = record;
  db_.appDatabase.Child("Events/GameRecords").UpdateChildren(std::move(update));
}

void TitleFeed::CloseListenNotices() {
  if (db_.noticeRef && db_.noticeListener != 0) db_.noticeRef->RemoveValueListener(db_.noticeListener);
  db_.noticeListener = 0;
  db_.noticeRef.reset();
  log::Info("ListenClosed!!");
}

}  // namespace hf
