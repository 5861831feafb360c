#pragma once
// Backups of a node's SQLite data folder, and their restore.
//
// A backup is a folder holding tree.sqlite3 and accounts.sqlite3, each a
// whole SQLite database as its last commit left it (SQLite's online backup),
// and a copy of the moderation audit log; never the operator tokens (a
// restored node makes new ones). A running server makes it itself (the
// admin address's POST /api/backup): it keeps each file under an exclusive
// lock, so no other process may read them while it runs, and only it knows
// which writes it has acknowledged. A folder no server runs on is backed up
// by BackupDataFolder, which takes the same locks.
//
// A PostgreSQL store is backed up with pg_dump (README), not here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace hf::server {

inline constexpr const char* kTreeFile = "tree.sqlite3";
inline constexpr const char* kAccountsFile = "accounts.sqlite3";
inline constexpr const char* kAuditFile = "moderation-audit.log";

struct BackupReport {
  std::filesystem::path folder;
  std::vector<std::string> files;  // names in the folder
  uint64_t bytes = 0;
};

// Makes `folder` (absolute; missing, or an empty folder) for a backup,
// readable by its owner only. False, with `error`, otherwise.
bool PrepareBackupFolder(const std::filesystem::path& folder, std::string* error);
// Copies the audit log of `data_dir` into `folder` when there is one, and
// flushes `folder`; fills `report` with what the folder holds.
bool FinishBackup(const std::filesystem::path& data_dir, const std::filesystem::path& folder, BackupReport* report,
                  std::string* error);

// Backs up the data folder of a server that is not running.
bool BackupDataFolder(const std::filesystem::path& data_dir, const std::filesystem::path& folder,
                      BackupReport* report, std::string* error);

// Restores the backup in `from` into `data_dir`, which must be missing or
// empty: the files are copied, flushed, and each store is opened and read
// whole before this says yes; on any failure `data_dir` is left as it was
// found (empty). `summary` tells what was restored.
bool RestoreBackup(const std::filesystem::path& from, const std::filesystem::path& data_dir, std::string* summary,
                   std::string* error);

}  // namespace hf::server
