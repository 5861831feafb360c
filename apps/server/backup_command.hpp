#pragma once
// harfiyen-server backup DEST and harfiyen-server restore SRC: the data
// folder's backups (src/server/backup.hpp). A running server is asked
// through its admin address, since it holds its files under an exclusive
// lock and knows what it has acknowledged; a folder no server runs on is
// backed up directly. Exit status: 0 done, 1 refused or failed, 2 a wrong
// command line, 3 no answer from the admin address.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace hf::apps {

struct BackupCommand {
  std::string admin;  // [ADDR:]PORT of the running server
  std::filesystem::path token_file, data_dir, folder;
  CLI::App* backup = nullptr;
  CLI::App* restore = nullptr;
};

// Adds "backup" and "restore" to `app`; they fill `c`.
void AddBackupCommands(CLI::App& app, BackupCommand* c);
// The exit status of the parsed command, or nothing when neither was given.
std::optional<int> RunBackupCommand(const BackupCommand& c);

}  // namespace hf::apps
