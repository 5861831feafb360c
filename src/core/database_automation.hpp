#pragma once
// Script support for the game's database, as the game's own services hold
// it: `db PATH` reads a value; `dbset PATH JSON` and `dbupdate PATH VALUE`
// lay out what other players would have written; `listen`/`heard` and
// `dbtry`/`written`/`writeerror` let two games meeting through a server
// watch each other's writes and see a refusal without ending the script.
#include <map>
#include <string>

#include "platform/database/database.hpp"

namespace hf::engine {
class Automation;
}

namespace hf::core {

class DatabaseAutomation {
 public:
  explicit DatabaseAutomation(db::Database& database) : database_(database) {}
  DatabaseAutomation(const DatabaseAutomation&) = delete;
  DatabaseAutomation& operator=(const DatabaseAutomation&) = delete;

  // The commands live as long as this object does.
  void Register(engine::Automation& automation);
  // Removes the script's listeners from the database; called before the
  // database shuts down, so that nothing is heard afterwards.
  void RemoveListeners();

 private:
  void RegisterReads(engine::Automation& automation);   // db
  void RegisterWrites(engine::Automation& automation);  // dbset, dbupdate
  void RegisterProbes(engine::Automation& automation);  // listen, heard, dbtry, written, writeerror
  db::Database& database_;
  // What the script's own commands left: the last value each script
  // listener heard, the outcome of each script write. Frame thread only.
  std::map<std::string, db::ListenerId> listeners_;
  std::map<std::string, std::string> heard_;  // JSON text
  std::map<std::string, bool> written_;
  std::map<std::string, std::string> writeError_;
};

}  // namespace hf::core
