// Writes into a small shared tree through the access rules: each input is
// lines of {"who": "O" | "G" | "S" | "", "op": "set" | "update", "path": …,
// "value": …}, applied in order when the rules let them through (with the
// server's room records, as the server keeps them). Beside never crashing,
// it checks what the rules promise whatever is written: a refusal says
// why; a stranger S never changes O's room "R" in its owner's keys, its
// owner or its date, never writes another account's record or deck, and
// no write leaves a player record with a key of another type.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/database/tree.hpp"
#include "platform/database/value.hpp"
#include "platform/database/write_check.hpp"
#include "room_rules.hpp"
#include "server/access_rules.hpp"

namespace {

using namespace hf;
using db::Value;

using testing::rooms::kNow;
using testing::rooms::Put;
using testing::rooms::Room;

constexpr size_t kMaxLines = 24;

Value At(const db::detail::Tree& t, const db::detail::Path& p) {
  const Value* v = t.Find(p);
  return v ? *v : Value();
}

// What O keeps of its room "R" that nobody else may change.
Value OwnersPart(const db::detail::Tree& t) {
  const Value room = At(t, {"Main", "Rooms", "R"});
  Value kept = Value::object();
  kept["owner"] = At(t, {server::kServerRoot, "RoomOwners", "R"});
  if (!room.is_object()) return kept;
  for (const char* k : {"tarih", "roomid", "Result", "isBotting"})
    if (room.contains(k)) kept[k] = room[k];
  if (room.contains("Board") && room["Board"].is_object())
    for (const char* k : {"s6", "s7", "s8", "s9", "s10", "k5"})
      if (room["Board"].contains(k)) kept[std::string("Board/") + k] = room["Board"][k];
  return kept;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  db::detail::Tree tree;
  Put(tree, "Main/Scores/O", {{"Name", "Olcay"}, {"Hak", 5}});
  Put(tree, "Main/Scores/G", {{"Name", "Gul"}});
  Put(tree, "Main/Scores/S", {{"Name", "Sinan"}});
  Put(tree, "Main/Decks/O", {{"1-3", {{"kelime", "bird"}}}});
  Put(tree, "Main/Rooms/R", Room("R", "Olcay"));
  Put(tree, "Main/Rooms/RG", Room("RG", "Gul"));
  Put(tree, "_server/RoomOwners/R", "O");
  Put(tree, "_server/RoomOwners/RG", "G");
  const std::set<std::string> bots = {"AhmetYilmaz"};
  const server::WriteContext context{
      tree, [&tree](const std::string& id) { return testing::rooms::RecordedOwner(tree, id); }, bots};
  const server::Caller base{"", server::TodayAnywhere(kNow)};

  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  std::string line;
  for (size_t n = 0; n < kMaxLines && std::getline(in, line); ++n) {
    Value msg = Value::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!msg.is_object() || !msg.contains("path") || !msg["path"].is_string()) continue;
    auto text = [&](const char* key, const char* otherwise) {
      auto it = msg.find(key);
      return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string(otherwise);
    };
    const std::string who = text("who", "");
    const std::string op = text("op", "set");
    const std::string path = msg["path"].get<std::string>();
    Value value = msg.contains("value") ? msg["value"] : Value();
    std::vector<db::WritePart> parts;
    std::vector<bool> placeholder;
    if (!testing::rooms::Prepare(op, path, std::move(value), &parts, &placeholder).empty()) continue;
    server::Caller caller = base;
    caller.uid = who;
    (void)server::CheckRead(caller, parts.empty() ? db::detail::Path{} : parts[0].path);
    std::vector<server::RoomOwnerChange> owners;
    const Value before = OwnersPart(tree);
    const Value others_record = At(tree, {"Main", "Scores", "O"});
    const Value others_deck = At(tree, {"Main", "Decks", "O"});
    const server::Verdict v = server::CheckWrite(caller, parts, placeholder, context, &owners);
    if (!v.allowed) {
      Check(!v.why.empty());
      continue;
    }
    testing::rooms::Apply(tree, std::move(parts), owners);
    if (who == "S") {
      // O's room, while it is there, stays O's (once O removed it, anybody
      // may make a room of that id).
      if (!before["owner"].is_null()) Check(db::StrictEqual(before, OwnersPart(tree)));
      Check(db::StrictEqual(At(tree, {"Main", "Decks", "O"}), others_deck));
      // Only the duel-key backfill reaches another's record.
      const Value after = At(tree, {"Main", "Scores", "O"});
      if (!db::StrictEqual(after, others_record)) {
        Check(after.is_object() && others_record.is_object());
        for (auto it = after.begin(); it != after.end(); ++it)
          if (!others_record.contains(it.key())) Check(*it == 0);
      }
    }
    const Value record = At(tree, {"Main", "Scores", "O"});
    if (record.is_object() && record.contains("Level")) Check(record["Level"].is_number_integer());
    if (record.is_object() && record.contains("Name")) Check(record["Name"].is_string());
  }
  return 0;
}
