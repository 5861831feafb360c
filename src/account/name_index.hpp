#pragma once
// The name index "Main/Names": whether a new name is free (answered 2 s later
// through the controller's SignupSuccess), the entry of the name taken, and
// the rebuild of the index from the player records. The database component's
// name members forward here.
#include <atomic>
#include <cstdint>
#include <string>

#include "core/db_parts.hpp"

namespace hf {

class DBManager;

class NameIndex final : public parts::NameIndex {
 public:
  explicit NameIndex(DBManager& db) : db_(db) {}
  void UserCheck(const std::string& name) override;
  void UserNotExists() override;
  void AddUSer() override;
  void test() override;

 private:
  DBManager& db_;
  // Numbers the name checks, so that a late answer to an earlier check is
  // not taken for the current one.
  std::atomic<uint64_t> nameCheck_{0};
};

}  // namespace hf
