#include "server/access_rules.hpp"

#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"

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

bool IsInt32(const Value& v) {
  if (!v.is_number_integer()) return false;
  const int64_t n = v.get<int64_t>();
  return n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
}
bool IsShortText(const Value& v) { return v.is_string() && v.get_ref<const std::string&>().size() <= kMaxText; }
bool IsFlag(const Value& v) { return v == "true" || v == "false"; }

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

// How a row is read: by anybody, or by every signed-in account.
enum class Read { Anybody, SignedIn };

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
  if (c.path[2] == c.caller.uid) return Verdict::Allow();
  static const std::set<std::string> duel_keys = {"DuelPuan", "DuelRekor", "DuelSayısı", "DuelSeri"};
  if (c.path.size() == 4 && duel_keys.count(c.path[3]) && c.value.is_number_integer() && c.value.get<int64_t>() == 0 &&
      Find(c.write.tree, {c.path[0], c.path[1], c.path[2]}) && !Find(c.write.tree, c.path))
    return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " belongs to another account");
}

// Main/UserCheck/<name>/<uid>: a name reserved by a rename, under the
// renamer's own user id.
Verdict NameEntry(const PartContext& c) {
  if (c.path[3] != c.caller.uid) return Verdict::Deny(Quoted(c.path) + " belongs to another account");
  if (!c.value.is_null() && !IsShortText(c.value))
    return Verdict::Deny(Quoted(c.path) + " takes a name (a text of at most 200 bytes)");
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
    if (c.value.size() == 1 && c.value.contains(c.caller.uid) && IsShortText(c.value[c.caller.uid]))
      return Verdict::Allow();
    return Verdict::Deny(Quoted(c.path) + " takes one entry, under the writer's own user id");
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
  if (key[0] == 'i') return v.is_number_integer();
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
  const bool ok = c.path[3] == "Holders" ? IsShortText(c.value) : c.value.is_number_integer();
  if (ok) return Verdict::Allow();
  return Verdict::Deny(Quoted(c.path) + " takes " + (c.path[3] == "Holders" ? "a name" : "an integer"));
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
      {"review deck", {"Main", "Decks", "*"}, true, Read::SignedIn, OwnRecord<2>},
      {"name index entry", {"Main", "UserCheck", "*", "*"}, false, Read::SignedIn, NameEntry},
      {"name index name", {"Main", "UserCheck", "*"}, false, Read::SignedIn, NameIndex},
      {"day entry", {"Main", "Dailies", "*", "*"}, true, Read::SignedIn, OwnRecord<3>},
      {"day table", {"Main", "Dailies", "*"}, false, Read::SignedIn, DayTable},
      {"room", {"Main", "Rooms", "*"}, true, Read::SignedIn, RoomMarker},
      {"title feed", {"Main", "Events", "Titles2"}, true, Read::SignedIn, Feed},
      {"duel feed", {"Main", "Events", "Duels"}, true, Read::SignedIn, Feed},
      {"game record holder", {"Main", "Events", "GameRecords", "Holders", "*"}, false, Read::SignedIn, GameRecord},
      {"game record value", {"Main", "Events", "GameRecords", "Records", "*"}, false, Read::SignedIn, GameRecord},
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

// Every part under one room, checked against the room as it is and as it
// would be. Any signed-in account writes the documented keys in their shapes
// (invitations, answers, boards, ready flags, leaving); the account that
// created a room replaces it whole; a room is removed by its creator, or by
// anyone when it is malformed or not of today; bot rooms are written by
// anyone in a bot room's shape.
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

  if (w.bot_names.count(id)) {
    if (now.is_null() || IsBotRoom(now)) return Verdict::Allow();
    return Verdict::Deny(where + " would not be a bot room in its shape");
  }

  const std::string owner = w.owner_of(id);
  const bool mine = !owner.empty() && owner == caller.uid;
  const bool expendable = old && (!IsRoom(*old) || IsStale(*old, caller.today));

  if (now.is_null()) {
    if (!old || mine || expendable) {
      if (old) owners->push_back({id, {}});
      return Verdict::Allow();
    }
    return Verdict::Deny(where + " belongs to another account");
  }
  if (!IsRoom(now)) return Verdict::Deny(where + " would not be a room record in its shape");
  if (!old) {
    owners->push_back({id, caller.uid});
    return Verdict::Allow();
  }
  if (whole) {
    if (mine) return Verdict::Allow();
    if (expendable) {
      owners->push_back({id, caller.uid});
      return Verdict::Allow();
    }
    return Verdict::Deny(where + " belongs to another account and is reset only by it");
  }
  // Keys written into an existing room: never removed.
  for (const auto& [rel, value] : rel_parts) {
    if (value->is_null() && rel.size() == 1)
      return Verdict::Deny("\"" + rel[0] + "\" of " + where + " is never removed");
  }
  if (!IsRoom(*old) && !mine) return Verdict::Deny(where + " is malformed; it is only removed");
  return Verdict::Allow();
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
  if (!row) return Verdict::Deny(Quoted(path) + " is not readable");
  if (row->read == Read::Anybody || !caller.uid.empty()) return Verdict::Allow();
  return Verdict::SignInNeeded("signing in is needed to read " + Quoted(path));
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
