#pragma once
// Small POSIX file helpers for the files the game keeps in its data folder:
// whole writes and reads that survive interrupted system calls, and the
// directory sync that makes a rename durable.
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace hf::engine {

// Writes all `n` bytes; false on an error.
bool WriteAll(int fd, const void* data, std::size_t n);
// Reads exactly `n` bytes; false on an error or an early end of file.
bool ReadAll(int fd, void* data, std::size_t n);
// Flushes a directory's entries (after a rename or link inside it); an empty
// path is the current directory.
void SyncDirectory(const std::filesystem::path& dir);

// Removes the temporary files "<name>.tmp-*" that a write of one of `names`
// in `folder` left behind when the process was killed mid-write (only regular
// files; links and folders are left). Only safe while the folder is locked.
// Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::initializer_list<std::string_view> names);

// An exclusive lock on a data folder, held while the object lives: one game
// per folder. The lock is on a file in the folder ("harfiyen.lock", owner
// only), released by the system when the process ends, however it ends.
class FolderLock {
 public:
  static constexpr const char* kFileName = "harfiyen.lock";
  // The lock, or nullptr with the reason: `in_use` tells a folder that
  // another process holds from one that cannot be locked at all.
  static std::unique_ptr<FolderLock> Take(const std::filesystem::path& folder, std::string* error,
                                          bool* in_use = nullptr);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace hf::engine
