#pragma once
// Small POSIX file helpers for the files the game keeps in its data folder:
// whole writes and reads that survive interrupted system calls, and the
// directory sync that makes a rename durable.
#include <cstddef>
#include <filesystem>

namespace hf::engine {

// Writes all `n` bytes; false on an error.
bool WriteAll(int fd, const void* data, std::size_t n);
// Reads exactly `n` bytes; false on an error or an early end of file.
bool ReadAll(int fd, void* data, std::size_t n);
// Flushes a directory's entries (after a rename or link inside it); an empty
// path is the current directory.
void SyncDirectory(const std::filesystem::path& dir);

}  // namespace hf::engine
