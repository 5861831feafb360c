#include "server/backup.hpp"

#include "platform/auth/account_store.hpp"
#include "platform/database/tree.hpp"
#include "server/storage.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <fstream>

namespace hf::server {

namespace fs = std::filesystem;

namespace {

bool EmptyOrMissing(const fs::path& folder, bool* exists, std::string* error) {
  std::error_code ec;
  *exists = fs::exists(fs::symlink_status(folder, ec));
  if (!*exists) return true;
  if (!fs::is_directory(fs::symlink_status(folder, ec))) {
    *error = folder.string() + " is not a folder";
    return false;
  }
  if (fs::directory_iterator(folder, ec) != fs::directory_iterator()) {
    *error = folder.string() + " is not empty";
    return false;
  }
  if (ec) {
    *error = "cannot read " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

bool SyncPath(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// A whole file, copied to a new one (0600) and flushed.
bool CopyFile(const fs::path& from, const fs::path& to, std::string* error) {
  const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot read " + from.string() + ": " + std::strerror(errno);
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    *error = "cannot make " + to.string() + ": " + std::strerror(errno);
    ::close(in);
    return false;
  }
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0 || ::write(out, buffer, static_cast<size_t>(n)) != n) {
      ok = false;
      break;
    }
  }
  ok = ok && ::fsync(out) == 0;
  if (!ok) *error = "cannot copy " + from.string() + " to " + to.string() + ": " + std::strerror(errno);
  ::close(in);
  ::close(out);
  return ok;
}

}  // namespace

bool PrepareBackupFolder(const fs::path& folder, std::string* error) {
  if (folder.empty() || !folder.is_absolute()) {
    *error = "the backup folder must be an absolute path, not \"" + folder.string() + "\"";
    return false;
  }
  bool exists = false;
  if (!EmptyOrMissing(folder, &exists, error)) return false;
  std::error_code ec;
  if (!exists) {
    fs::create_directories(folder, ec);
    if (ec) {
      *error = "cannot make " + folder.string() + ": " + ec.message();
      return false;
    }
  }
  fs::permissions(folder, fs::perms::owner_all, ec);
  return true;
}

bool FinishBackup(const fs::path& data_dir, const fs::path& folder, BackupReport* report, std::string* error) {
  std::error_code ec;
  if (!data_dir.empty() && fs::exists(data_dir / kAuditFile, ec) &&
      !CopyFile(data_dir / kAuditFile, folder / kAuditFile, error))
    return false;
  report->folder = folder;
  report->files.clear();
  report->bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    report->files.push_back(entry.path().filename().string());
    report->bytes += entry.file_size(ec);
  }
  std::sort(report->files.begin(), report->files.end());
  if (!SyncPath(folder)) {
    *error = "cannot flush " + folder.string();
    return false;
  }
  return true;
}

bool BackupDataFolder(const fs::path& data_dir, const fs::path& folder, BackupReport* report, std::string* error) {
  std::error_code ec;
  if (!fs::exists(data_dir / kTreeFile, ec)) {
    *error = "no database in " + data_dir.string() + " (" + kTreeFile + ")";
    return false;
  }
  if (!PrepareBackupFolder(folder, error)) return false;
  std::string why;
  auto storage = OpenSqliteStorage(data_dir / kTreeFile, &why);
  if (!storage) {
    *error = "cannot open " + (data_dir / kTreeFile).string() + " (" + why +
             "); when a server runs on this folder, back up through its admin address (--admin)";
    return false;
  }
  if (!storage->Backup(folder / kTreeFile, error)) return false;
  storage.reset();
  if (fs::exists(data_dir / kAccountsFile, ec)) {
    auto accounts = auth::AccountStore::Open(data_dir / kAccountsFile, auth::HashCost::Cheapest());
    if (!accounts->IsPersistent()) {
      *error = "cannot open the accounts: " + accounts->MemoryOnlyReason();
      return false;
    }
    if (!accounts->Backup(folder / kAccountsFile, error)) return false;
  }
  return FinishBackup(data_dir, folder, report, error);
}

bool RestoreBackup(const fs::path& from, const fs::path& data_dir, std::string* summary, std::string* error) {
  std::error_code ec;
  if (!fs::exists(from / kTreeFile, ec)) {
    *error = from.string() + " is not a backup: it holds no " + kTreeFile;
    return false;
  }
  bool exists = false;
  if (!EmptyOrMissing(data_dir, &exists, error)) {
    *error += "; a backup is restored only into an empty data folder";
    return false;
  }
  if (!exists) {
    fs::create_directories(data_dir, ec);
    if (ec) {
      *error = "cannot make " + data_dir.string() + ": " + ec.message();
      return false;
    }
  }
  fs::permissions(data_dir, fs::perms::owner_all, ec);
  // Whatever goes wrong, the folder is left as empty as it was found.
  auto undo = [&] {
    for (const char* name : {kTreeFile, kAccountsFile, kAuditFile}) {
      for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(data_dir / (std::string(name) + side), ec);
    }
    if (!exists) fs::remove(data_dir, ec);
    return false;
  };
  for (const char* name : {kTreeFile, kAccountsFile, kAuditFile}) {
    if (fs::exists(from / name, ec) && !CopyFile(from / name, data_dir / name, error)) return undo();
  }
  // Each store opens and reads whole, as a server starting on it would.
  std::string why;
  auto storage = OpenSqliteStorage(data_dir / kTreeFile, &why);
  db::detail::Tree tree;
  if (!storage || !storage->Load(tree, &why)) {
    *error = "the backup's database cannot be read: " + why;
    return undo();
  }
  size_t records = 0;
  const db::detail::Item main = tree.Get({"Main"});
  for (const char* kind : {"Scores", "Rooms"}) records += main.Child(kind).size();
  storage.reset();
  size_t accounts_count = 0;
  if (fs::exists(data_dir / kAccountsFile, ec)) {
    auto accounts = auth::AccountStore::Open(data_dir / kAccountsFile, auth::HashCost::Cheapest());
    if (!accounts->IsPersistent()) {
      *error = "the backup's accounts cannot be read: " + accounts->MemoryOnlyReason();
      return undo();
    }
    accounts_count = accounts->Count();
  }
  if (!SyncPath(data_dir)) {
    *error = "cannot flush " + data_dir.string();
    return undo();
  }
  *summary = "restored " + from.string() + " into " + data_dir.string() + ": " + std::to_string(records) +
             " player records and rooms, " + std::to_string(accounts_count) + " accounts";
  return true;
}

}  // namespace hf::server
