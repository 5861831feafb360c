#pragma once
// Who may read and write what in the tree. Every read, write and subscription
// that reaches the server passes through here; the table of rules is in
// access_rules.cpp, one row per node kind.
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace hf::db::detail {
class Tree;
}

namespace hf::server {

using Path = std::vector<std::string>;

struct Caller {
  std::string uid;  // empty: nobody signed in
  // Today's date "dd-MM-yyyy" as a game anywhere may have it: games take the
  // day from the server's clock in their own time zone, so at one instant
  // two or three dates are "today" (TodayAnywhere).
  std::vector<std::string> today;
};

// The dates of the instant `ms` in every time zone (UTC-12 to UTC+14), oldest
// first.
std::vector<std::string> TodayAnywhere(int64_t ms);

struct Verdict {
  bool allowed = false;
  std::string why;            // when refused
  bool needs_sign_in = false;  // refused only because nobody is signed in
  static Verdict Allow() { return {true, {}, false}; }
  static Verdict Deny(std::string why) { return {false, std::move(why), false}; }
  static Verdict SignInNeeded(std::string why) { return {false, std::move(why), true}; }
};

// What a permitted write does to the server's records of a room: who
// created it, or (`guest`) whose invitation it holds and how far that went.
struct RoomOwnerChange {
  std::string room;
  std::string owner;  // empty: the room is gone, forget its owner
  bool guest = false;       // a change of the guest record instead of the owner's
  db::Value guest_record;   // {"uid", "phase"}; null: forget the guest
};

struct WriteContext {
  const db::detail::Tree& tree;  // before the write
  // Who created room `id` ("" when nobody is recorded).
  std::function<std::string(const std::string& id)> owner_of;
  const std::set<std::string>& bot_names;  // rooms keyed by these are bot rooms
};

// Reads and subscriptions of `path`.
Verdict CheckRead(const Caller& caller, const Path& path);

// A write of `parts` (timestamps already resolved; `placeholder[i]` tells that
// part i was exactly the server-timestamp placeholder). All or nothing: one
// part refused refuses the write. On success `owners` lists the room owner
// records to keep in step.
Verdict CheckWrite(const Caller& caller, const std::vector<db::WritePart>& parts, const std::vector<bool>& placeholder,
                   const WriteContext& context, std::vector<RoomOwnerChange>* owners);

// Whether the check of a write at `path` reads what the tree holds there.
// False only where it reads nothing of the tree: a slot of a feed, a game
// record, the server clock (the last write wins). A shared store compares
// what a node's tree held only where this is true.
bool CheckReadsTree(const Path& path);

// Where the server keeps its own records in the tree (no client reaches it).
inline constexpr const char* kServerRoot = "_server";
// Under it, each room's guest: {"uid": …, "phase": "invited" | "playing" | "done"}.
inline constexpr const char* kRoomGuestsKey = "RoomGuests";

// Days since 1970-01-01 of a "dd-MM-yyyy" key; false when it is not one.
bool ParseDayKey(const std::string& key, int64_t* days);

}  // namespace hf::server
