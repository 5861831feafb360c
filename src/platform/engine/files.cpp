/*
 * Wraps POSIX calls for whole-buffer I/O, directory syncing, leftover cleanup and a per-folder
 * lock. The read and write loops retry on EINTR and report other failures as false, while the
 * directory sync drops its errors. Cleanup goes by file name alone and cannot tell a leftover from
 * a file still being written, so the lock from Take has to be held first.
 */
#include "platform/engine/files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hf::engine {

bool WriteAll(int fd, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part: with n = 10 and w = 4, the next pass sends the last 6 bytes.
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReadAll(int fd, void* data, std::size_t n) {
  auto* p = static_cast<unsigned char*>(data);
  while (n > 0) {
    const ssize_t r = ::read(fd, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Zero means end of file; n would not shrink and the loop would spin.
    if (r == 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

void SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& folder, std::initializer_list<std::string_view> names) {
  int removed = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    bool stale = false;
    for (std::string_view name : names) {
      const std::string prefix = std::string(name) + ".tmp-";
      // The strict size test wants something after the prefix: for the name "a", "a.tmp-1" matches
      // and "a.tmp-" does not.
      if (file.size() > prefix.size() && file.compare(0, prefix.size(), prefix) == 0) stale = true;
    }
    std::error_code kind;
    // is_regular_file follows links, so a link to a regular file needs the second test.
    if (!stale || !it->is_regular_file(kind) || it->is_symlink(kind)) continue;
    std::error_code gone;
    if (std::filesystem::remove(it->path(), gone)) ++removed;
  }
  return removed;
}

std::unique_ptr<FolderLock> FolderLock::Take(const std::filesystem::path& folder, std::string* error, bool* in_use) {
  if (in_use) *in_use = false;
  auto fail = [&](const std::string& why) -> std::unique_ptr<FolderLock> {
    if (error) *error = why;
    return nullptr;
  };
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::filesystem::path file = folder / kFileName;
  // O_NOFOLLOW refuses a link in the lock file's place; O_CLOEXEC keeps an exec'd program from
  // inheriting the descriptor and, with it, the lock.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return fail("cannot open " + file.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(file.string() + " is not a regular file");
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Saved first because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) {
      if (in_use) *in_use = true;
      return fail("the data folder " + folder.string() + " is in use by another Harfiyen game");
    }
    return fail("cannot lock " + file.string() + ": " + std::strerror(e));
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

// Closing the descriptor drops the flock; the file itself stays for the next Take.
FolderLock::~FolderLock() { ::close(fd_); }

}  // namespace hf::engine
