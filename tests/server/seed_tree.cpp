// server_seed_tree DIR PATH JSON: writes JSON at PATH straight into the tree
// file of the data folder DIR, past the access rules, as a record left by an
// older server would be there. The console's tests start a server on it to
// show what the console makes of data no game could write today.
#include "platform/database/write_check.hpp"
#include "server/storage.hpp"
#include "server/tree_store.hpp"

#include <chrono>
#include <iostream>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: server_seed_tree DIR PATH JSON\n";
    return 2;
  }
  std::string error;
  auto storage = hf::server::OpenSqliteStorage(std::filesystem::path(argv[1]) / "tree.sqlite3", &error);
  if (!storage) {
    std::cerr << "server_seed_tree: " << error << "\n";
    return 1;
  }
  hf::server::TreeStore store(std::move(storage), [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  });
  if (!store.Load(&error)) {
    std::cerr << "server_seed_tree: " << error << "\n";
    return 1;
  }
  auto value = hf::db::Value::parse(argv[3], nullptr, false);
  if (value.is_discarded()) {
    std::cerr << "server_seed_tree: not JSON: " << argv[3] << "\n";
    return 2;
  }
  std::vector<hf::db::WritePart> parts;
  error = hf::db::PrepareSet(argv[2], value, &parts);
  if (error.empty()) error = store.Write(std::move(parts));
  if (!error.empty()) {
    std::cerr << "server_seed_tree: " << error << "\n";
    return 1;
  }
  return 0;
}
