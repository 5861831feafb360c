#include "core/database_automation.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <regex>

#include "core/db_manager.hpp"
#include "platform/database/value.hpp"
#include "platform/engine/automation.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/inspect.hpp"
#include "platform/engine/log.hpp"

namespace hf::core {

namespace {

// "{Component.field}" in a script's database path or value stands for that
// field's value as it is now (a text without its quotes), so that a script
// can name the rooms and days a run makes up.
std::optional<std::string> Expand(const std::string& text, std::string& error) {
  static const std::regex placeholder(R"(\{([A-Za-z][A-Za-z0-9_]*)\.([A-Za-z_][A-Za-z0-9_]*)\})");
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    out.append(at, (*it)[0].first);
    engine::Component* c = engine::engine().FindComponentByName((*it)[1].str());
    db::Value fields = c ? db::Value::parse(engine::InspectJson(*c), nullptr, false) : db::Value();
    const std::string field = (*it)[2].str();
    if (!fields.is_object() || !fields.contains(field)) {
      error = "no field " + (*it)[0].str();
      return std::nullopt;
    }
    out += fields[field].is_string() ? fields[field].get<std::string>() : fields[field].dump();
    at = (*it)[0].second;
  }
  out.append(at, text.cend());
  return out;
}

}  // namespace

void DatabaseAutomation::RemoveListeners() {
  for (const auto& [path, id] : listeners_) database_.Ref(path).RemoveValueListener(id);
  listeners_.clear();
}

void DatabaseAutomation::Register(engine::Automation& automation) {
  RegisterReads(automation);
  RegisterWrites(automation);
  RegisterProbes(automation);
}

void DatabaseAutomation::RegisterReads(engine::Automation& automation) {
  db::Database* database = &database_;
  automation.RegisterValue("db", [database](const std::string& arg) -> engine::Automation::Value {
    std::string error;
    const std::optional<std::string> expanded = Expand(arg, error);
    if (!expanded) return {"", error};
    const std::string& path = *expanded;
    database->Settle();
    std::promise<db::ReadResult> got;
    database->Ref(path).Get([&got](const db::ReadResult& r) { got.set_value(r); });
    db::ReadResult r = got.get_future().get();
    if (!r.ok()) return {"", "db " + path + ": " + r.error};
    return {r.snapshot.GetValue().dump(), ""};
  });
}

void DatabaseAutomation::RegisterWrites(engine::Automation& automation) {
  db::Database* database = &database_;
  // `dbset PATH JSON`: writes a value into the embedded store (null removes
  // it), so that a script can lay out the other players' records and tables;
  // "{todaysDate}" and "{days[k]}" in PATH are this run's day keys.
  automation.RegisterCommand("dbset", [database](const std::string& arg) -> std::optional<std::string> {
    const size_t space = arg.find(' ');
    if (space == std::string::npos) return "dbset needs a path and a JSON value";
    std::string path = arg.substr(0, space);
    // "{todaysDate}" and "{days[k]}" in the path stand for this run's day keys.
    if (DBManager* dbm = DBManager::Instance(); dbm && dbm->DBready) {
      auto expand = [&path](const std::string& name, const std::string& key) {
        for (size_t at; (at = path.find(name)) != std::string::npos;) path.replace(at, name.size(), key);
      };
      expand("{todaysDate}", dbm->todaysDate);
      for (int k = 0; k < 5; ++k) expand("{days[" + std::to_string(k) + "]}", dbm->days[k]);
    }
    if (path.find('{') != std::string::npos) return "dbset " + path + ": the day keys are not known yet";
    db::Value value = db::Value::parse(arg.substr(space + 1), nullptr, false);
    if (value.is_discarded()) return "dbset " + path + ": the value is not JSON";
    if (std::string why = db::CheckPath(path); !why.empty()) return "dbset " + path + ": " + why;
    if (std::string why = db::CheckValue(value); !why.empty()) return "dbset " + path + ": " + why;
    std::promise<db::WriteResult> done;
    database->Ref(path).Set(std::move(value), [&done](const db::WriteResult& r) { done.set_value(r); });
    db::WriteResult r = done.get_future().get();
    if (!r.ok()) return "dbset " + path + ": " + r.error;
    return std::nullopt;
  });
  // `dbupdate PATH VALUE`: a multi-key update as another game writes it
  // (scripts play the other side of a duel this way); "{Component.field}" in
  // PATH or VALUE is that field's value now.
  automation.RegisterCommand("dbupdate", [database](const std::string& rest) -> std::optional<std::string> {
    std::string error;
    const std::optional<std::string> line = Expand(rest, error);
    if (!line) return "dbupdate: " + error;
    const size_t space = line->find_first_of(" \t");
    if (space == std::string::npos) return "dbupdate needs PATH VALUE";
    const std::string path = line->substr(0, space);
    db::Value value = db::Value::parse(line->substr(space + 1), nullptr, false);
    if (value.is_discarded() || !value.is_object()) return "dbupdate " + path + ": the value is not a JSON object";
    if (std::string why = db::CheckPath(path); !why.empty()) return "dbupdate " + path + ": " + why;
    if (std::string why = db::CheckValue(value); !why.empty()) return "dbupdate " + path + ": " + why;
    std::promise<db::WriteResult> done;
    database->Ref(path).UpdateChildren(std::move(value), [&done](const db::WriteResult& r) { done.set_value(r); });
    db::WriteResult r = done.get_future().get();
    if (!r.ok()) return "dbupdate " + path + ": " + r.error;
    return std::nullopt;
  });
}

void DatabaseAutomation::RegisterProbes(engine::Automation& automation) {
  // Two games meeting through a server: `listen PATH` keeps a listener at
  // PATH and `heard PATH` is the last value it received; `dbtry PATH JSON`
  // ("{Component.field}" in PATH as for db) writes as the player signed in and waits for the answer (a refusal does
  // not end the script, unlike dbset), and then `written PATH` is true or
  // false and `writeerror PATH` the refusal.
  automation.RegisterCommand("listen", [this](const std::string& path) -> std::optional<std::string> {
    if (path.empty()) return "listen needs PATH";
    if (listeners_.count(path)) return std::nullopt;
    listeners_[path] = database_.Ref(path).AddValueListener([this, path](const db::ValueEvent& e) {
      heard_[path] = e.ok() ? e.snapshot.GetValue().dump() : std::string();
      if (!e.ok()) log::Error("listen " + path + ": " + e.error);
    });
    return std::nullopt;
  });
  automation.RegisterValue("heard", [this](const std::string& path) -> engine::Automation::Value {
    auto it = heard_.find(path);
    if (it == heard_.end() || it->second.empty()) return {"", "nothing heard at " + path};
    return {it->second, ""};
  });
  automation.RegisterCommand("dbtry", [this](const std::string& rest) -> std::optional<std::string> {
    const size_t cut = rest.find_first_of(" \t");
    if (cut == std::string::npos) return "dbtry needs PATH JSON";
    std::string error;
    const std::optional<std::string> expanded = Expand(rest.substr(0, cut), error);
    if (!expanded) return "dbtry: " + error;
    const std::string& path = *expanded;
    db::Value value = db::Value::parse(rest.substr(cut + 1), nullptr, false);
    if (value.is_discarded()) return "dbtry: not JSON: " + rest.substr(cut + 1);
    auto got = std::make_shared<std::promise<db::WriteResult>>();
    auto answer = got->get_future();
    database_.Ref(path).Set(std::move(value), [got](const db::WriteResult& r) { got->set_value(r); });
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "dbtry " + path + ": no answer";
    const db::WriteResult r = answer.get();
    written_[path] = r.ok();
    writeError_[path] = r.error;
    return std::nullopt;
  });
  // `written` and `writeerror` name the path as dbtry did, fields and all.
  automation.RegisterValue("written", [this](const std::string& arg) -> engine::Automation::Value {
    std::string error;
    const std::optional<std::string> path = Expand(arg, error);
    if (!path) return {"", error};
    auto it = written_.find(*path);
    if (it == written_.end()) return {"", "no dbtry of " + *path};
    return {it->second ? "true" : "false", ""};
  });
  automation.RegisterValue("writeerror", [this](const std::string& arg) -> engine::Automation::Value {
    std::string error;
    const std::optional<std::string> path = Expand(arg, error);
    if (!path) return {"", error};
    auto it = writeError_.find(*path);
    if (it == writeError_.end()) return {"", "no dbtry of " + *path};
    return {db::Value(it->second).dump(), ""};
  });
}

}  // namespace hf::core
