#pragma once
// The title feed "Main/Events/Titles" (a new rank title posted, the feed read
// into titles/titlesNo), the duel feed read into duels, the game records under
// "Main/Events/GameRecords", and the listener on the login banner. The
// database component's feed members forward here.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class TitleFeed final : public parts::TitleFeed {
 public:
  explicit TitleFeed(DBManager& db) : db_(db) {}
  void SendTitle() override;
  void SendTitle2() override;
  void GetCurrentAch() override;
  void GetCurrentAch2() override;
  void SendRecord(int32_t ind, int32_t record) override;
  void CloseListenNotices() override;

 private:
  DBManager& db_;
  std::atomic<bool> titleReadPending_{false};  // a title feed read is under way
};

}  // namespace hf
