// The news feeds under "Main/Events": the five newest rank promotions
// ("Titles2"), the five newest duel results ("Duels"), and the game records.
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

void DBManager::SendTitle() {
  if (!rootsOpen) return;
  titleReadPending_ = true;
  appDatabase.Child("Events/Titles2").Get([this](const db::ReadResult& r) {
    if (!r.ok()) {
      log::Info("faulted");
    } else {
      std::vector<std::string> t(5);
      std::vector<int32_t> n(5, 0);
      ReadTitleSlots(r.snapshot, t, n);
      std::lock_guard lock(listsLock);
      titles = std::move(t);
      titlesNo = std::move(n);
    }
    titleReadPending_ = false;
  });
  Defer<&DBManager::SendTitle2>(this, 0.5);
}

void DBManager::SendTitle2() {
  if (titleReadPending_) {
    Defer<&DBManager::SendTitle2>(this, 0.0);  // the read has not finished: look again next frame
    return;
  }
  db::Value update = db::Value::object();
  {
    std::lock_guard lock(listsLock);
    for (int k = 4; k > 0; --k) {
      titles[k] = titles[k - 1];
      titlesNo[k] = titlesNo[k - 1];
    }
    titles[0] = newTitle;
    titlesNo[0] = newTitleind;
    for (int k = 0; k < 5; ++k) {
      update["s" + std::to_string(k)] = titles[k];
      update["i" + std::to_string(k)] = titlesNo[k];
    }
  }
  if (rootsOpen) appDatabase.Child("Events/Titles2").UpdateChildren(std::move(update));
}

// The start-up reads of both feeds, the game records and the banner's listener.
void DBManager::GetCurrentAch() {
  if (rootsOpen) {
    appDatabase.Child("Events/Titles2").Get([this](const db::ReadResult& r) {
      if (!r.ok()) {
        log::Info("faulted");
        return;
      }
      for (int k = 0; k < 5; ++k) log::Info("s" + std::to_string(k) + "i" + std::to_string(k));
      std::vector<std::string> t(5);
      std::vector<int32_t> n(5, 0);
      ReadTitleSlots(r.snapshot, t, n);
      std::lock_guard lock(listsLock);
      titles = std::move(t);
      titlesNo = std::move(n);
    });
  }
  GetCurrentAch2();
}

void DBManager::GetCurrentAch2() {
  if (rootsOpen) {
    appDatabase.Child("Events/Duels").Get([this](const db::ReadResult& r) {
      if (!r.ok()) {
        log::Info("faulted");
        return;
      }
      std::vector<std::string> d(5);
      for (int k = 0; k < 5; ++k) {
        const std::string key = std::to_string(k);
        d[k] = r.snapshot.HasChild(key) ? db::ToText(r.snapshot.Child(key).GetValue()) : "";
      }
      std::lock_guard lock(listsLock);
      duels = std::move(d);
    });
  }
  YesterdayLead();
}

void DBManager::SendRecord(int32_t ind, int32_t record) {
  UserData* u = UserData::Instance();
  if (!rootsOpen || !u || u->userId.empty()) return;
  db::Value update = db::Value::object();
  update["Holders/" + std::to_string(ind)] = u->username;
  update["Records/" + std::to_string(ind)] = record;
  appDatabase.Child("Events/GameRecords").UpdateChildren(std::move(update));
}

void DBManager::CloseListenNotices() {
  if (noticeRef && noticeListener != 0) noticeRef->RemoveValueListener(noticeListener);
  noticeListener = 0;
  noticeRef.reset();
  log::Info("ListenClosed!!");
}

}  // namespace hf
