#pragma once
// Duel rooms in a tree as the server's access rules judge them, for the
// rules' tests and their fuzzer: a room as a game makes it, the server's
// records of who owns and who has joined a room, and a write prepared as the
// server prepares one before the rules see it.
#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "server/access_rules.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace hf::testing::rooms {

// 2026-12-23 12:00 UTC: "23-12-2026" everywhere but east of UTC+12.
inline constexpr int64_t kNow = 1798027200000;

// An open room of `player`, dated `day`, as a game writes it.
inline db::Value Room(const std::string& id, const std::string& player, const std::string& day = "23-12-2026") {
  return {{"roomid", id},
          {"PlayerA", player},
          {"Board", {{"s1", 1}, {"s2", 2}, {"s3", 3}, {"s4", 4}, {"s5", 5}, {"s6", 6}, {"s7", 7}, {"s8", 8}, {"s9", 9}, {"s10", 10}}},
          {"PlayerAReady", "false"},
          {"PlayerBReady", "false"},
          {"picA", 1},
          {"lvlA", 12},
          {"State", 0},
          {"isBotting", 0},
          {"tarih", day}};
}

// `v` at `path`, past the rules (what the tree holds before a case).
inline void Put(db::detail::Tree& tree, const std::string& path, db::Value v) {
  tree.Exchange(db::SplitPath(path), db::Normalized(std::move(v)));
}

// The owner the server has recorded for room `id` ("": none).
inline std::string RecordedOwner(const db::detail::Tree& tree, const std::string& id) {
  const db::Value* v = tree.Find({server::kServerRoot, "RoomOwners", id});
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A "set" or an "update" cut into the parts the rules judge, its server
// timestamps resolved to `now` and `placeholder` telling which part held
// one; "" when a store would take it, else why not.
inline std::string Prepare(const std::string& op, const std::string& path, db::Value value,
                           std::vector<db::WritePart>* parts, std::vector<bool>* placeholder, int64_t now = kNow) {
  const std::string error =
      op == "update" ? db::PrepareUpdate(path, std::move(value), parts) : db::PrepareSet(path, std::move(value), parts);
  for (auto& p : *parts) {
    placeholder->push_back(db::IsServerTimestamp(p.value));
    db::ResolveTimestamps(p.value, now);
  }
  return error;
}

// A permitted write's parts and the server's records of its room changes
// (`changes` from `from` on), written into the tree as the server writes them.
inline void Apply(db::detail::Tree& tree, std::vector<db::WritePart> parts,
                  const std::vector<server::RoomOwnerChange>& changes, size_t from = 0) {
  for (auto& p : parts) tree.Exchange(p.path, std::move(p.value));
  for (size_t i = from; i < changes.size(); ++i) {
    const server::RoomOwnerChange& o = changes[i];
    if (o.guest)
      tree.Exchange({server::kServerRoot, server::kRoomGuestsKey, o.room}, o.guest_record);
    else
      tree.Exchange({server::kServerRoot, "RoomOwners", o.room}, o.owner.empty() ? db::Value() : db::Value(o.owner));
  }
}

}  // namespace hf::testing::rooms
