// The title feed "Main/Events/Titles2": the five newest rank promotions.
#include "core/db_manager.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/log.hpp"

namespace hf {
namespace {

// Slot k of the feed as the copies hold it; missing keys read as "" and 0.
void ReadSlots(const db::Snapshot& feed, std::vector<std::string>& titles, std::vector<int32_t>& numbers) {
  for (int k = 0; k < 5; ++k) {
    std::string s = "s" + std::to_string(k), i = "i" + std::to_string(k);
    titles[k] = feed.HasChild(s) ? db::ToText(feed.Child(s).GetValue()) : "";
    const db::Value& n = feed.Child(i).GetValue();
    numbers[k] = n.is_number() ? n.get<int32_t>() : 0;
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
      ReadSlots(r.snapshot, t, n);
      std::lock_guard lock(listsLock);
      titles = std::move(t);
      titlesNo = std::move(n);
    }
    titleReadPending_ = false;
  });
  Invoke("SendTitle2", 0.5);
}

void DBManager::SendTitle2() {
  if (titleReadPending_) {
    Invoke("SendTitle2", 0.0);  // the read has not finished: look again next frame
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

}  // namespace hf
