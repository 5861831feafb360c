#include "server/access_rules.hpp"

#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/roster/roster.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <map>

namespace hf::server {
namespace {

using db::Value;

constexpr size_t kMaxText = 200;  // bytes of a text in a shared record

// ------------------------------------------------------------ value shapes

bool IsShortText(const Value& v) { return v.is_string() && v.get_ref<const std::string&>().size() <= kMaxText; }
bool IsFlag(const Value& v) { return v == "true" || v == "false"; }

constexpr int kMaxLevel = 150;          // levels a player completes
constexpr int kMaxBotLevel = 1000;      // a bot's level in its room
constexpr int kMaxQuestionIndex = 179;  // a board's question indexes
constexpr int kMaxPoints = 10000;       // a player's points for one question
constexpr int kMaxTimeBonus = 100;      // seconds left of the duel's 100

bool IsIntIn(const Value& v, int64_t lo, int64_t hi) {
  if (!v.is_number_integer()) return false;
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return false;
  const int64_t n = v.get<int64_t>();
  return n >= lo && n <= hi;
}

bool IsInt32(const Value& v) { return IsIntIn(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()); }

bool IsPicture(const Value& v) {
  return IsIntIn(v, 0, static_cast<int64_t>(roster::Pictures().size()) - 1);
}

// The name in the caller's own player record (nullptr: none).
const std::string* OwnName(const db::detail::Tree& tree, const std::string& uid) {
  const Value* v = tree.Find({"Main", "Scores", uid, "Name"});
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

bool IsToday(const Value& v, const std::vector<std::string>& today) {
  return v.is_string() && std::find(today.begin(), today.end(), v.get_ref<const std::string&>()) != today.end();
}

constexpr size_t kMaxNameCharacters = 64;

// A player's name as records, day tables and feeds hold it: a text of 1 to
// 64 characters without markup ("<", ">") or control characters.
bool IsPlayerName(const Value& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  size_t characters = 0;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f || c == '<' || c == '>') return false;
    if ((c & 0xc0) != 0x80) ++characters;
  }
  return characters >= 1 && characters <= kMaxNameCharacters;
}

// The player record: every key the game keeps there and what it holds.
// Hearts go below 0 when a duel is entered with one; duel points below 0
// after losses.
std::string RecordValueError(const std::string& key, const Value& v) {
  const std::string k = "\"" + key + "\" of a player record";
  if (key == "Name") return IsPlayerName(v) ? "" : k + " takes a name (1 to 64 characters, no \"<\" or \">\")";
  if (key == "Profile") return IsPicture(v) ? "" : k + " takes a picture index";
  struct Range {
    const char* key;
    int64_t lo, hi;
  };
  static const Range ranges[] = {
      {"Hak", -1000, 10},         {"Level", 0, kMaxLevel},      {"DuelPuan", -1000000, 1000000},
      {"DuelRekor", 0, 100000},   {"DuelSayısı", 0, 10000000},  {"DuelSeri", 0, 10000000},
      {"Maraton", 0, 100000},     {"1v1AT", 0, 1000000},
  };
  for (const Range& r : ranges)
    if (key == r.key)
      return IsIntIn(v, r.lo, r.hi) ? ""
                                    : k + " takes a whole number from " + std::to_string(r.lo) + " to " + std::to_string(r.hi);
  return "\"" + key + "\" is not a key of a player record";
}

// A day table's entry: the player's name, picture and words of the day.
std::string DayValueError(const std::string& key, const Value& v) {
  const std::string k = "\"" + key + "\" of a day entry";
  if (key == "Name") return IsPlayerName(v) ? "" : k + " takes a name (1 to 64 characters, no \"<\" or \">\")";
  if (key == "Profile") return IsPicture(v) ? "" : k + " takes a picture index";
  if (key == "Today") return IsIntIn(v, 0, 100000) ? "" : k + " takes a whole number from 0 to 100000";
  return "\"" + key + "\" is not a key of a day entry";
}

// A flat record at `base` (its keys' values checked by `error_of`): written
// whole (an object), key by key, or removed.
std::string FlatRecordError(const Path& path, size_t base, const Value& value,
                            std::string (*error_of)(const std::string&, const Value&)) {
  if (path.size() > base + 1) return "\"" + db::JoinPath(path) + "\" lies inside a key of a flat record";
  if (value.is_null()) return "";
  if (path.size() == base + 1) return error_of(path[base], value);
  if (!value.is_object()) return "\"" + db::JoinPath(path) + "\" is a record of keys";
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string e = error_of(it.key(), *it);
    if (!e.empty()) return e;
  }
  return "";
}

bool IsBoardKey(const std::string& k) {
  static const std::set<std::string> keys = {"s1", "s2", "s3", "s4", "s5", "s6", "s7",
                                             "s8", "s9", "s10", "k0", "k5"};
  return keys.count(k) > 0;
}

bool IsBoard(const Value& v) {
  if (!v.is_object()) return false;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (!IsBoardKey(it.key()) || !IsInt32(*it)) return false;
  return true;
}

// The keys of a room record and the shape of each.
bool RoomKeyShape(const std::string& key, const Value& v) {
  static const std::map<std::string, bool (*)(const Value&)> shapes = {
      {"roomid", IsShortText}, {"PlayerA", IsShortText}, {"Board", IsBoard},      {"PlayerAReady", IsFlag},
      {"PlayerBReady", IsFlag}, {"picA", IsInt32},       {"lvlA", IsInt32},       {"State", IsInt32},
      {"isBotting", IsInt32},   {"tarih", IsShortText},  {"Result", IsShortText},
  };
  auto it = shapes.find(key);
  return it != shapes.end() && it->second(v);
}

// A player's room: documented keys of documented shapes, with at least the
// keys every room is created with.
bool IsRoom(const Value& v) {
  if (!v.is_object()) return false;
  for (auto it = v.begin(); it != v.end(); ++it)
    if (!RoomKeyShape(it.key(), *it)) return false;
  for (const char* k : {"roomid", "PlayerA", "State", "tarih"})
    if (!v.contains(k)) return false;
  return true;
}

// A bot's room: only the keys a bot room is made with.
bool IsBotRoom(const Value& v) {
  if (!v.is_object()) return false;
  static const std::set<std::string> keys = {"roomid", "PlayerA", "picA", "lvlA", "State", "isBotting", "tarih"};
  for (auto it = v.begin(); it != v.end(); ++it)
    if (!keys.count(it.key()) || !RoomKeyShape(it.key(), *it)) return false;
  return true;
}

bool IsStale(const Value& room, const std::vector<std::string>& today) {
  auto it = room.find("tarih");
  if (it == room.end() || !it->is_string()) return true;
  return std::find(today.begin(), today.end(), it->get_ref<const std::string&>()) == today.end();
}

// ------------------------------------------------------------ paths

const Value* Find(const db::detail::Tree& tree, const Path& path) { return tree.Find(path); }

// Sets `rel` (keys from `from` on) inside `root` as the tree does: plain
// values on the way become objects; null removes and prunes emptied parents.
void SetAt(Value& root, const Path& rel, size_t from, const Value& value) {
  if (from == rel.size()) {
    root = value;
    return;
  }
  if (value.is_null()) {
    if (!root.is_object()) return;
    auto it = root.find(rel[from]);
    if (it == root.end()) return;
    SetAt(*it, rel, from + 1, value);
    if (it->is_null() || (it->is_object() && it->empty())) root.erase(it);
    if (root.empty()) root = nullptr;
    return;
  }
  if (!root.is_object()) root = Value::object();
  SetAt(root[rel[from]], rel, from + 1, value);
}

std::string Quoted(const Path& p) { return "\"" + db::JoinPath(p) + "\""; }

// ------------------------------------------------------------ the table

// How a row is read: by anybody, by every signed-in account, only by the
// account whose user id is the row's third key, or by nobody (a node above
// private ones).
enum class Read { Anybody, SignedIn, Owner, Nobody };

// A write rule sees one part (its path, its new value) or, for rooms, every
// part under one room at once.
struct PartContext {
  const Caller& caller;
  const WriteContext& write;
  const Path& path;
  const Value& value;  // the part's new value (null: removal)
  bool placeholder;
};
using PartRule = Verdict (*)(const PartContext&);

struct Row {
  const char* name;
  Path pattern;  // literal keys; "*" stands for any key
  bool subtree;  // the rule also covers every node below the pattern
  Read read;
  PartRule write;  // nullptr: nobody writes here
};

Verdict Never(const PartContext& c) { return Verdict::Deny(Quoted(c.path) + " is read-only"); }

Verdict OnlyTimestamp(const PartContext& c) {
  if (c.placeholder) return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " takes only the server-timestamp placeholder");
}

// The key at `index` of the path must be the caller's user id.
template <size_t index>
Verdict OwnRecord(const PartContext& c) {
  if (c.path.size() > index && c.path[index] == c.caller.uid) return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " belongs to another account");
}

// Main/Scores/<uid>: the account's own record. One write into another
// account's record is let through: the duel-key maintenance of the
// leaderboards sets each missing duel key of every record to 0, and only
// that (an absent key of those four, to the integer 0).
Verdict PlayerRecord(const PartContext& c) {
  if (c.path[2] == c.caller.uid) {
    const std::string error = FlatRecordError(c.path, 3, c.value, RecordValueError);
    return error.empty() ? Verdict::Allow() : Verdict::Deny(error);
  }
  static const std::set<std::string> duel_keys = {"DuelPuan", "DuelRekor", "DuelSayısı", "DuelSeri"};
  if (c.path.size() == 4 && duel_keys.count(c.path[3]) && c.value.is_number_integer() && c.value.get<int64_t>() == 0 &&
      Find(c.write.tree, {c.path[0], c.path[1], c.path[2]}) && !Find(c.write.tree, c.path))
    return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " belongs to another account");
}

// Whether a name's node in the index holds entries of no account but
// `uid` (or none at all).
bool OnlyOwnEntries(const Value* old, const std::string& uid) {
  if (!old) return true;
  if (!old->is_object()) return false;
  for (auto it = old->begin(); it != old->end(); ++it)
    if (it.key() != uid) return false;
  return true;
}

// Main/UserCheck/<name>/<uid>: a name reserved by a rename, by the account
// that holds it (its record's "Name" is that name), under its own user id,
// the name itself as the value; not beside another account's entry.
Verdict NameEntry(const PartContext& c) {
  if (c.path[3] != c.caller.uid) return Verdict::Deny(Quoted(c.path) + " belongs to another account");
  if (c.value.is_null()) return Verdict::Allow();
  const std::string* name = OwnName(c.write.tree, c.caller.uid);
  if (!name || *name != c.path[2])
    return Verdict::Deny(Quoted(c.path) + " is written only by the account named \"" + c.path[2] + "\"");
  if (c.value != c.path[2]) return Verdict::Deny(Quoted(c.path) + " takes the name itself");
  if (!OnlyOwnEntries(Find(c.write.tree, {c.path[0], c.path[1], c.path[2]}), c.caller.uid))
    return Verdict::Deny("the name \"" + c.path[2] + "\" is another account's");
  return Verdict::Allow();
}

// Main/UserCheck/<name> as a whole: created with an entry under the writer's
// own user id, or (the index rebuild) as the name's text where there is none
// yet; removed or changed only when every entry under it is the writer's.
Verdict NameIndex(const PartContext& c) {
  const Value* old = Find(c.write.tree, c.path);
  const bool own_old = old && old->is_object() && old->size() == 1 && old->contains(c.caller.uid);
  if (c.value.is_null()) {
    if (!old || own_old) return Verdict::Allow();
    return Verdict::Deny(Quoted(c.path) + " is another account's name");
  }
  if (c.value.is_object()) {
    if (old && !own_old) return Verdict::Deny(Quoted(c.path) + " is another account's name");
    const std::string* name = OwnName(c.write.tree, c.caller.uid);
    if (!name || *name != c.path[2])
      return Verdict::Deny(Quoted(c.path) + " is written only by the account named \"" + c.path[2] + "\"");
    if (c.value.size() == 1 && c.value.contains(c.caller.uid) && c.value[c.caller.uid] == c.path[2])
      return Verdict::Allow();
    return Verdict::Deny(Quoted(c.path) + " takes one entry, the name under the writer's own user id");
  }
  if (!IsShortText(c.value)) return Verdict::Deny(Quoted(c.path) + " takes a name (a text of at most 200 bytes)");
  if (!old || db::StrictEqual(*old, c.value)) return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " is taken");
}

// Main/Dailies/<day> as a whole: only removed, and only when it is older than
// the five previous days or not a day table at all.
Verdict DayTable(const PartContext& c) {
  if (!c.value.is_null()) return Verdict::Deny("a day table is written entry by entry, not whole");
  int64_t day = 0, today = 0;
  if (!ParseDayKey(c.path[2], &day)) return Verdict::Allow();  // not a day key: the clean-up removes it
  // The latest "today" anywhere: a game ahead of the server's zone cleans up
  // by its own date.
  if (c.caller.today.empty() || !ParseDayKey(c.caller.today.back(), &today))
    return Verdict::Deny("the server has no date");
  if (day < today - 5) return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " is one of the six day tables kept");
}

// Main/Events/Titles2 and Main/Events/Duels: fixed slots of texts (and, in
// Titles2, integers), updated by anyone, never removed.
bool FeedSlot(const std::string& feed, const std::string& key, const Value& v) {
  if (feed == "Duels") return key.size() == 1 && key[0] >= '0' && key[0] <= '4' && IsShortText(v);
  if (key.size() != 2 || key[1] < '0' || key[1] > '4') return false;
  if (key[0] == 's') return IsShortText(v);
  if (key[0] == 'i') return IsIntIn(v, 0, 14);  // a title index (0 in an empty slot)
  return false;
}

Verdict Feed(const PartContext& c) {
  const std::string& feed = c.path[2];
  if (c.value.is_null()) return Verdict::Deny("a feed is never removed");
  if (c.path.size() == 4) {
    if (FeedSlot(feed, c.path[3], c.value)) return Verdict::Allow();
    return Verdict::Deny(Quoted(c.path) + " is not a slot of the feed in its shape");
  }
  if (c.path.size() > 4) return Verdict::Deny(Quoted(c.path) + " is not a slot of the feed");
  if (!c.value.is_object()) return Verdict::Deny("a feed is an object of slots");
  for (auto it = c.value.begin(); it != c.value.end(); ++it)
    if (!FeedSlot(feed, it.key(), *it)) return Verdict::Deny("\"" + it.key() + "\" is not a slot of the feed in its shape");
  if (const Value* old = Find(c.write.tree, c.path); old && old->is_object()) {
    for (auto it = old->begin(); it != old->end(); ++it)
      if (!c.value.contains(it.key())) return Verdict::Deny("a feed's slots are never removed");
  }
  return Verdict::Allow();
}

// Main/Events/GameRecords/{Holders,Records}/<kind>: a holder's name and a
// record value, overwritten by anyone, never removed.
Verdict GameRecord(const PartContext& c) {
  const std::string& kind = c.path[4];
  if (kind.empty() || kind.size() > 3 || !std::all_of(kind.begin(), kind.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
    return Verdict::Deny(Quoted(c.path) + ": a record kind is a number from 0 to 999");
  const bool ok = c.path[3] == "Holders" ? IsPlayerName(c.value) : IsIntIn(c.value, 0, std::numeric_limits<int32_t>::max());
  if (ok) return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " takes " + (c.path[3] == "Holders" ? "a player's name" : "a whole number of at least 0"));
}

// Main/Dailies/<day>/<uid>: the account's own entry in a day table that is
// kept (today anywhere or one of the five days before), in its shape.
Verdict DayEntry(const PartContext& c) {
  if (c.path[3] != c.caller.uid) return Verdict::Deny(Quoted(c.path) + " belongs to another account");
  int64_t day = 0, today = 0;
  if (!ParseDayKey(c.path[2], &day)) return Verdict::Deny(Quoted(c.path) + " is not in a day table (dd-MM-yyyy)");
  if (c.caller.today.empty() || !ParseDayKey(c.caller.today.back(), &today)) return Verdict::Deny("the server has no date");
  if (day > today || day < today - 6) return Verdict::Deny(Quoted(c.path) + " is not in one of the day tables kept");
  const std::string error = FlatRecordError(c.path, 4, c.value, DayValueError);
  return error.empty() ? Verdict::Allow() : Verdict::Deny(error);
}

// Rooms are checked whole (RoomWrite below); this marks the rows.
Verdict RoomMarker(const PartContext&) { return Verdict::Allow(); }

// The rules, most specific first. A node not covered by a row is neither read
// nor written by clients; a write above a row's node (a whole "Main/Scores")
// is refused.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"server clock", {"TimeSetter", "Time"}, false, Read::Anybody, OnlyTimestamp},
      {"server clock node", {"TimeSetter"}, true, Read::Anybody, Never},
      {"published version", {"Main", "Settings", "Versiyon"}, true, Read::Anybody, Never},
      {"settings", {"Main", "Settings"}, true, Read::SignedIn, Never},
      {"player record", {"Main", "Scores", "*"}, true, Read::SignedIn, PlayerRecord},
      {"review deck", {"Main", "Decks", "*"}, true, Read::Owner, OwnRecord<2>},
      {"review decks", {"Main", "Decks"}, false, Read::Nobody, nullptr},
      {"name index entry", {"Main", "UserCheck", "*", "*"}, false, Read::SignedIn, NameEntry},
      {"name index name", {"Main", "UserCheck", "*"}, false, Read::SignedIn, NameIndex},
      {"day entry", {"Main", "Dailies", "*", "*"}, true, Read::SignedIn, DayEntry},
      {"day table", {"Main", "Dailies", "*"}, false, Read::SignedIn, DayTable},
      {"room", {"Main", "Rooms", "*"}, true, Read::SignedIn, RoomMarker},
      {"title feed", {"Main", "Events", "Titles2"}, true, Read::SignedIn, Feed},
      {"duel feed", {"Main", "Events", "Duels"}, true, Read::SignedIn, Feed},
      {"game record holder", {"Main", "Events", "GameRecords", "Holders", "*"}, false, Read::SignedIn, GameRecord},
      {"game record value", {"Main", "Events", "GameRecords", "Records", "*"}, false, Read::SignedIn, GameRecord},
      {"the game's root", {"Main"}, false, Read::Nobody, nullptr},
      {"game data", {"Main"}, true, Read::SignedIn, nullptr},
  };
  return rows;
}

// The row whose node is `path` or, for subtree rows, holds it.
const Row* RowFor(const Path& path) {
  for (const Row& row : Rows()) {
    if (path.size() < row.pattern.size()) continue;
    if (path.size() > row.pattern.size() && !row.subtree) continue;
    bool match = true;
    for (size_t i = 0; i < row.pattern.size() && match; ++i)
      match = row.pattern[i] == "*" || row.pattern[i] == path[i];
    if (match) return &row;
  }
  return nullptr;
}

// ------------------------------------------------------------ rooms
//
// A room is a small state machine shared by at most two accounts: the one
// that created it (the owner, who plays slot "PlayerA" of a duel in it) and
// the one whose invitation it holds (the guest, slot "PlayerB"). Everybody
// else only invites into an open room. The server remembers the owner
// (RoomOwners) and the guest with how far it got (RoomGuests: "invited"
// after its invitation, "playing" once the owner accepted, "done" once the
// owner answered otherwise or opened the room again).

// "Board" as a room is created or reset with it: ten question indexes.
bool IsFreshBoard(const Value& v) {
  if (!v.is_object() || v.size() != 10) return false;
  for (int i = 1; i <= 10; ++i) {
    auto it = v.find("s" + std::to_string(i));
    if (it == v.end() || !IsIntIn(*it, 0, kMaxQuestionIndex)) return false;
  }
  return true;
}

// One posted entry of a board half: points for a question or a time bonus.
bool IsPostedEntry(const std::string& key, const Value& v) {
  if (!IsBoardKey(key)) return false;
  return key[0] == 'k' ? IsIntIn(v, 0, kMaxTimeBonus) : IsIntIn(v, 0, kMaxPoints);
}

// The board entries each slot posts its results into.
bool InHalf(const std::string& key, const std::string& slot) {
  static const std::set<std::string> a = {"s6", "s7", "s8", "s9", "s10", "k5"};
  static const std::set<std::string> b = {"s1", "s2", "s3", "s4", "s5", "k0"};
  return (slot == "PlayerA" ? a : b).count(key) > 0;
}

bool IsRoomState(const Value& v) {
  // 4 is no state any game writes: a room that sees it asks for results
  // nobody posted yet.
  static const std::set<int64_t> states = {0, 1, 2, 3, 5, 6};
  return IsIntIn(v, 0, 6) && states.count(v.get<int64_t>()) > 0;
}

int StateOf(const Value* room) {
  if (!room || !room->is_object()) return -1;
  auto it = room->find("State");
  return it != room->end() && IsIntIn(*it, 0, 6) ? static_cast<int>(it->get<int64_t>()) : -1;
}

struct RoomWriter {
  const Caller& caller;
  const WriteContext& w;
  const std::string& id;
  const std::string where;
  const std::string* name;  // the writer's own name
};

// Why the value `v` of a player room's key `key` is not one a writer may
// put there ("" when it is).
std::string RoomValueError(const RoomWriter& r, const std::string& key, const Value& v) {
  const std::string k = "\"" + key + "\" of " + r.where;
  if (key == "roomid") return IsShortText(v) ? "" : k + " takes a room id";
  if (key == "PlayerA") {
    if (!r.name) return k + " takes the writer's name, and the writer's record has none";
    return v.is_string() && v.get_ref<const std::string&>() == *r.name ? "" : k + " takes the writer's own name";
  }
  if (key == "Board") return IsFreshBoard(v) ? "" : k + " takes ten question indexes s1 to s10 (0 to 179)";
  if (key == "PlayerAReady" || key == "PlayerBReady") return IsFlag(v) ? "" : k + " takes \"true\" or \"false\"";
  if (key == "picA") return IsPicture(v) ? "" : k + " takes a picture index";
  if (key == "lvlA") return IsIntIn(v, 0, kMaxLevel) ? "" : k + " takes a level (0 to 150)";
  if (key == "State") return IsRoomState(v) ? "" : k + " takes a room state (0, 1, 2, 3, 5 or 6)";
  if (key == "isBotting") return v == 0 ? "" : k + " is 0 in a player's room";
  if (key == "tarih") return IsToday(v, r.caller.today) ? "" : k + " takes today's date";
  if (key == "Result") return v == "PlayerA" || v == "PlayerB" ? "" : k + " takes a slot name";
  return "\"" + key + "\" is not a key of a room";
}

const std::set<std::string>& CreationKeys() {
  static const std::set<std::string> keys = {"roomid", "PlayerA", "Board",    "PlayerAReady", "PlayerBReady",
                                             "picA",   "lvlA",    "State",    "isBotting",    "tarih"};
  return keys;
}

const std::set<std::string>& InvitationKeys() {
  static const std::set<std::string> keys = {"roomid", "PlayerA", "State",    "picA",
                                             "lvlA",   "isBotting", "PlayerAReady", "PlayerBReady"};
  return keys;
}

// A room as its owner creates it (or resets it whole): every key, open, of
// today, under its own id and its creator's name.
Verdict CheckCreation(const RoomWriter& r, const Value& now) {
  if (!now.is_object()) return Verdict::Deny(r.where + " is created as an object of its keys");
  for (auto it = now.begin(); it != now.end(); ++it)
    if (!CreationKeys().count(it.key())) return Verdict::Deny("\"" + it.key() + "\" is not a key of a new room");
  for (const std::string& key : CreationKeys()) {
    auto it = now.find(key);
    if (it == now.end()) return Verdict::Deny(r.where + " is created with \"" + key + "\"");
    const std::string error = RoomValueError(r, key, *it);
    if (!error.empty()) return Verdict::Deny(error);
  }
  if (now["roomid"] != r.id) return Verdict::Deny("\"roomid\" of a new room is its own id");
  if (now["State"] != 0) return Verdict::Deny("a room is created open (State 0)");
  if (now["PlayerAReady"] != "false" || now["PlayerBReady"] != "false")
    return Verdict::Deny("a room is created with both ready flags \"false\"");
  return Verdict::Allow();
}

struct GuestRecord {
  std::string uid;    // empty: none
  std::string phase;  // "invited", "playing" or "done"
};

GuestRecord GuestOf(const db::detail::Tree& tree, const std::string& id) {
  const Value* v = tree.Find({kServerRoot, kRoomGuestsKey, id});
  GuestRecord g;
  if (!v || !v->is_object()) return g;
  auto uid = v->find("uid"), phase = v->find("phase");
  if (uid == v->end() || !uid->is_string() || phase == v->end() || !phase->is_string()) return g;
  g.uid = uid->get<std::string>();
  g.phase = phase->get<std::string>();
  return g;
}

RoomOwnerChange OwnerChange(const std::string& id, const std::string& uid) {
  RoomOwnerChange c;
  c.room = id;
  c.owner = uid;
  return c;
}

RoomOwnerChange GuestChange(const std::string& id, const std::string& uid, const std::string& phase) {
  RoomOwnerChange c;
  c.room = id;
  c.guest = true;
  if (!uid.empty()) c.guest_record = Value{{"uid", uid}, {"phase", phase}};
  return c;
}

// The owner's moves of its own room's State, from `from` to `to`.
bool OwnerMayMove(int from, int to) {
  switch (to) {
    case 0:  // opened: created, reset, the switch, an answer given up, the duel's end
    case 5:  // busy: inviting, playing, the switch off, an advert
    case 1:  // a rematch asked for from the result screen
      return true;
    case 2: return from == 1 || from == 2;  // an invitation declined or left unanswered
    case 3: return from == 0 || from == 1 || from == 3 || from == 5;  // accepted (from 5: a bot accepted)
    case 6: return from == 3 || from == 5 || from == 6;  // left the running duel
    default: return false;
  }
}

// Keys written into an existing player room (not a whole room), by the
// owner, the guest or anybody else.
Verdict RoomKeys(const RoomWriter& r, const Value& old, const Value& now,
                 const std::vector<std::pair<Path, const Value*>>& rel_parts, const std::string& owner,
                 std::vector<RoomOwnerChange>* owners) {
  std::set<std::string> keys;
  std::vector<std::string> entries;  // Board/<key> written one by one
  bool board_whole = false;
  for (const auto& [rel, value] : rel_parts) {
    if (value->is_null()) return Verdict::Deny("\"" + db::JoinPath(rel) + "\" of " + r.where + " is never removed");
    keys.insert(rel[0]);
    if (rel == Path{"Board"}) board_whole = true;
    if (rel[0] == "Board" && rel.size() > 1) {
      if (rel.size() > 2 || !IsPostedEntry(rel[1], *value))
        return Verdict::Deny("\"" + db::JoinPath(rel) + "\" of " + r.where + " is not a board entry in its shape");
      entries.push_back(rel[1]);
    }
  }
  for (const std::string& key : keys) {
    if (key == "Board" && !entries.empty()) {
      if (board_whole) return Verdict::Deny("\"Board\" of " + r.where + " is written whole or entry by entry, not both");
      continue;
    }
    const std::string error = RoomValueError(r, key, now[key]);
    if (!error.empty()) return Verdict::Deny(error);
  }
  const int from = StateOf(&old), to = StateOf(&now);
  const bool moves = keys.count("State") > 0;
  const bool leaving = moves && to == 6;
  if (leaving && (!r.name || now["PlayerA"] != *r.name))
    return Verdict::Deny("a player leaving " + r.where + " writes its own name into \"PlayerA\"");
  const GuestRecord guest = GuestOf(r.w.tree, r.id);

  if (!owner.empty() && owner == r.caller.uid) {
    if (moves && !OwnerMayMove(from, to))
      return Verdict::Deny("the owner of " + r.where + " does not move it from State " + std::to_string(from) + " to " +
                           std::to_string(to));
    for (const std::string& e : entries)
      if (!InHalf(e, "PlayerA")) return Verdict::Deny("\"Board/" + e + "\" is the other slot's half of " + r.where);
    if (keys.count("PlayerBReady") && now["PlayerBReady"] != "false")
      return Verdict::Deny("\"PlayerBReady\" of " + r.where + " is raised by its guest, not its owner");
    // How far the guest got, as the owner answers or opens the room again.
    if (moves && !guest.uid.empty()) {
      std::string phase = guest.phase;
      if (to == 0 || to == 1 || to == 2) phase = "done";
      if (to == 3 && from != 3) phase = from == 1 && guest.phase == "invited" ? "playing" : "done";
      if (phase != guest.phase) owners->push_back(GuestChange(r.id, guest.uid, phase));
    }
    return Verdict::Allow();
  }

  // An invitation: the inviter's name, picture, level and room id, both
  // flags down, State 1. Into an open room; the pending inviter may send
  // it again, and either player of a duel just played may ask for a
  // rematch while the other's room is still busy: the guest into the duel
  // room, the owner of the duel room (its invitation names that room, whose
  // guest was this room's owner) into the guest's own room.
  if (keys == InvitationKeys()) {
    if (to != 1 || now["PlayerAReady"] != "false" || now["PlayerBReady"] != "false")
      return Verdict::Deny("an invitation into " + r.where + " sets State 1 and both ready flags \"false\"");
    const bool is_guest = guest.uid == r.caller.uid;
    auto last_opponent = [&] {
      if (!now["roomid"].is_string() || owner.empty()) return false;
      const std::string& from_room = now["roomid"].get_ref<const std::string&>();
      if (r.w.owner_of(from_room) != r.caller.uid) return false;
      const GuestRecord theirs = GuestOf(r.w.tree, from_room);
      return theirs.uid == owner && (theirs.phase == "playing" || theirs.phase == "done");
    };
    if (from == 0 || (is_guest && from == 1 && guest.phase == "invited") ||
        (is_guest && from == 5 && guest.phase == "playing") || (from == 5 && last_opponent())) {
      owners->push_back(GuestChange(r.id, r.caller.uid, "invited"));
      return Verdict::Allow();
    }
    return Verdict::Deny(r.where + " takes no invitation at State " + std::to_string(from));
  }

  if (!guest.uid.empty() && guest.uid == r.caller.uid) {
    // The guest writes its half of the board, raises and lowers its ready
    // flag, and leaves; once the duel is over only lowers its flag.
    const bool playing = guest.phase == "playing";
    for (const std::string& key : keys) {
      if (key == "PlayerBReady" && (playing || now["PlayerBReady"] == "false")) continue;
      if (playing && key == "Board" && !board_whole) continue;
      if (playing && (key == "State" || key == "PlayerA") && leaving && (from == 3 || from == 5 || from == 6)) continue;
      return Verdict::Deny("the guest of " + r.where + " does not write \"" + key + "\"" +
                           (playing ? "" : " once its duel is over"));
    }
    for (const std::string& e : entries)
      if (!InHalf(e, "PlayerB")) return Verdict::Deny("\"Board/" + e + "\" is the other slot's half of " + r.where);
    return Verdict::Allow();
  }
  return Verdict::Deny(r.where + " belongs to another account: others only invite into it while it is open");
}

// A bot's room: written by any game in a bot room's shape (created by a
// lobby, taken and let go by a player choosing it), removed by anyone.
Verdict BotRoomWrite(const Caller& caller, const std::string& id, const Value& now, const std::string& where) {
  if (now.is_null()) return Verdict::Allow();
  if (!IsBotRoom(now)) return Verdict::Deny(where + " would not be a bot room in its shape");
  auto text_is = [&](const char* key) { return !now.contains(key) || now[key] == id; };
  if (!text_is("roomid") || !text_is("PlayerA")) return Verdict::Deny("a bot room's \"roomid\" and \"PlayerA\" are the bot's name");
  if (now.contains("picA") && !IsPicture(now["picA"])) return Verdict::Deny("\"picA\" of " + where + " takes a picture index");
  if (now.contains("lvlA") && !IsIntIn(now["lvlA"], 0, kMaxBotLevel)) return Verdict::Deny("\"lvlA\" of " + where + " takes a level");
  if (now.contains("State") && now["State"] != 0 && now["State"] != 1)
    return Verdict::Deny("a bot room is open (State 0) or taken (State 1)");
  if (now.contains("isBotting") && (!now.contains("lvlA") || now["isBotting"] != now["lvlA"].get<int64_t>() + 50))
    return Verdict::Deny("\"isBotting\" of " + where + " is the bot's level plus 50");
  if (now.contains("tarih") && !IsToday(now["tarih"], caller.today))
    return Verdict::Deny("\"tarih\" of " + where + " takes today's date");
  return Verdict::Allow();
}

// Every part under one room, checked against the room as it is and as it
// would be. A room is created (and reset whole) by its owner, removed by
// its owner or by anyone once it is malformed or not of today, and
// otherwise moved by the rules of RoomKeys.
Verdict RoomWrite(const Caller& caller, const WriteContext& w, const std::string& id,
                  const std::vector<std::pair<Path, const Value*>>& rel_parts, std::vector<RoomOwnerChange>* owners) {
  const Path room_path = {"Main", "Rooms", id};
  const Value* old = Find(w.tree, room_path);
  Value now = old ? *old : Value();
  bool whole = false;
  for (const auto& [rel, value] : rel_parts) {
    if (rel.empty()) whole = true;
    SetAt(now, rel, 0, *value);
  }
  if (now.is_object() && now.empty()) now = nullptr;
  const std::string where = "the room \"" + id + "\"";

  if (w.bot_names.count(id)) return BotRoomWrite(caller, id, now, where);

  const std::string owner = w.owner_of(id);
  const bool mine = !owner.empty() && owner == caller.uid;
  const bool expendable = old && (!IsRoom(*old) || IsStale(*old, caller.today));
  const RoomWriter r{caller, w, id, where, OwnName(w.tree, caller.uid)};
  const bool has_guest = !GuestOf(w.tree, id).uid.empty();

  if (now.is_null()) {
    if (!old || mine || expendable) {
      if (old) owners->push_back(OwnerChange(id, ""));
      if (has_guest) owners->push_back(GuestChange(id, "", ""));
      return Verdict::Allow();
    }
    return Verdict::Deny(where + " belongs to another account");
  }
  if (!old || whole) {
    if (old && !mine && !expendable) return Verdict::Deny(where + " belongs to another account and is reset only by it");
    const Verdict v = CheckCreation(r, now);
    if (!v.allowed) return v;
    if (!mine) owners->push_back(OwnerChange(id, caller.uid));
    if (has_guest) owners->push_back(GuestChange(id, "", ""));
    return Verdict::Allow();
  }
  if (!IsRoom(*old) && !mine) return Verdict::Deny(where + " is malformed; it is only removed");
  if (!IsRoom(now)) return Verdict::Deny(where + " would not be a room record in its shape");
  return RoomKeys(r, *old, now, rel_parts, owner, owners);
}

}  // namespace

bool ParseDayKey(const std::string& key, int64_t* days) {
  if (key.size() != 10 || key[2] != '-' || key[5] != '-') return false;
  for (size_t i : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u})
    if (key[i] < '0' || key[i] > '9') return false;
  const int d = (key[0] - '0') * 10 + (key[1] - '0');
  const int m = (key[3] - '0') * 10 + (key[4] - '0');
  int y = std::stoi(key.substr(6, 4));
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1]) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return false;
  // Days from the civil date (proleptic Gregorian).
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  *days = static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
  return true;
}

std::vector<std::string> TodayAnywhere(int64_t ms) {
  std::vector<std::string> dates;
  for (int64_t offset_h : {-12, 0, 14}) {
    const std::time_t t = static_cast<std::time_t>(ms / 1000 + offset_h * 3600);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%d-%m-%Y", &tm);
    if (dates.empty() || dates.back() != text) dates.push_back(text);
  }
  return dates;
}

Verdict CheckRead(const Caller& caller, const Path& path) {
  const Row* row = RowFor(path);
  if (!row || row->read == Read::Nobody) return Verdict::Deny(Quoted(path) + " is not readable");
  if (row->read == Read::Anybody) return Verdict::Allow();
  if (caller.uid.empty()) return Verdict::SignInNeeded("signing in is needed to read " + Quoted(path));
  if (row->read == Read::Owner && path[2] != caller.uid) return Verdict::Deny(Quoted(path) + " is readable only by its owner");
  return Verdict::Allow();
}

bool CheckReadsTree(const Path& path) {
  const Row* row = RowFor(path);
  if (!row) return true;
  if (row->write == Feed) return path.size() != 4;  // a slot; the whole feed checks that no slot goes
  return row->write != GameRecord && row->write != OnlyTimestamp;
}

Verdict CheckWrite(const Caller& caller, const std::vector<db::WritePart>& parts, const std::vector<bool>& placeholder,
                   const WriteContext& context, std::vector<RoomOwnerChange>* owners) {
  std::map<std::string, std::vector<std::pair<Path, const Value*>>> rooms;
  for (size_t i = 0; i < parts.size(); ++i) {
    const Path& path = parts[i].path;
    const Row* row = RowFor(path);
    if (!row || !row->write) return Verdict::Deny("no rule lets a client write " + Quoted(path));
    // The clock is set before anyone signs in; everything else needs an account.
    if (caller.uid.empty() && row->write != OnlyTimestamp)
      return Verdict::SignInNeeded("signing in is needed to write " + Quoted(path));
    if (row->write == RoomMarker) {
      rooms[path[2]].push_back({Path(path.begin() + 3, path.end()), &parts[i].value});
      continue;
    }
    const Verdict v = row->write(PartContext{caller, context, path, parts[i].value, placeholder[i]});
    if (!v.allowed) return v;
  }
  for (const auto& [id, rel_parts] : rooms) {
    const Verdict v = RoomWrite(caller, context, id, rel_parts, owners);
    if (!v.allowed) return v;
  }
  return Verdict::Allow();
}

}  // namespace hf::server
