#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/engine/files.hpp"
#include "platform/engine/log.hpp"
#include "platform/keystore/keystore.hpp"

namespace hf::keystore {
namespace {
using engine::ReadAll;
using engine::SyncDirectory;
using engine::WriteAll;


void InitSodium() {
  // Idempotent and thread-safe. The random source initialises itself when
  // needed (and stops the program rather than give weak bytes).
  if (sodium_init() < 0) log::Error("the crypto library could not be initialised");
}

std::string Errno() { return std::strerror(errno); }

std::string Octal(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}



}  // namespace

Key::Key() = default;
Key::~Key() { sodium_memzero(bytes_.data(), bytes_.size()); }
Key::Key(const Key& other) : bytes_(other.bytes_) {}
Key& Key::operator=(const Key& other) {
  bytes_ = other.bytes_;
  return *this;
}
bool Key::operator==(const Key& other) const {
  return sodium_memcmp(bytes_.data(), other.bytes_.data(), bytes_.size()) == 0;
}

Key Key::Random() {
  InitSodium();
  Key k;
  randombytes_buf(k.bytes_.data(), k.bytes_.size());
  return k;
}

FileKeyStore::FileKeyStore(std::filesystem::path file) : path_(std::move(file)) {}

FileKeyStore::State FileKeyStore::Load(Key& key) {
  const std::string where = "key file " + path_.string();
  // Without blocking, so that a named pipe in its place is refused, not waited on.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return State::Missing;
    log::Warning(where + " cannot be opened (" + Errno() + "); the saved password cannot be unprotected");
    return State::Unusable;
  }
  struct stat st {};
  State state = State::Ok;
  if (::fstat(fd, &st) != 0) {
    log::Warning(where + " cannot be examined (" + Errno() + ")");
    state = State::Unusable;
  } else if (!S_ISREG(st.st_mode)) {
    log::Warning(where + " is not a regular file; the saved password cannot be unprotected");
    state = State::Unusable;
  } else if (st.st_size != static_cast<off_t>(kKeyBytes)) {
    log::Warning(where + " holds " + std::to_string(st.st_size) + " bytes instead of " +
                 std::to_string(kKeyBytes) + "; it is left as it is and the saved password cannot be unprotected");
    state = State::Unusable;
  } else {
    if ((st.st_mode & 077) != 0) {
      log::Warning(where + " was accessible to other users (mode " + Octal(st.st_mode) +
                   "); it is now restricted to its owner, but the key may have been seen");
      if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        log::Warning(where + " could not be restricted (" + Errno() + ")");
      }
    }
    if (!ReadAll(fd, key.bytes().data(), kKeyBytes)) {
      log::Warning(where + " cannot be read (" + Errno() + ")");
      state = State::Unusable;
    }
  }
  ::close(fd);
  return state;
}

bool FileKeyStore::Create(const Key& key) {
  const std::string where = "key file " + path_.string();
  std::error_code ec;
  const std::filesystem::path dir = path_.parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);

  // Written whole under a temporary name, then linked into place, so that the
  // key file is never seen half-written and an existing one is never replaced.
  InitSodium();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".tmp-%08x", randombytes_random());
  const std::filesystem::path tmp = path_.string() + suffix;
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    log::Warning(where + " cannot be created (" + Errno() + "); the password cannot be protected");
    return false;
  }
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key.bytes().data(), kKeyBytes) && ::fsync(fd) == 0;
  const std::string writeError = ok ? std::string() : Errno();
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    log::Warning(where + " cannot be written (" + writeError + "); the password cannot be protected");
    return false;
  }
  if (::link(tmp.c_str(), path_.c_str()) != 0) {
    const int linkErrno = errno;
    if (linkErrno == EEXIST) {
      ::unlink(tmp.c_str());
      return false;  // made by someone else meanwhile; the caller reads that one
    }
    // Some file systems have no hard links; a rename is atomic as well.
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
      const std::string renameError = Errno();
      ::unlink(tmp.c_str());
      log::Warning(where + " cannot be put in place (" + renameError + "); the password cannot be protected");
      return false;
    }
  } else {
    ::unlink(tmp.c_str());
  }
  SyncDirectory(dir.empty() ? std::filesystem::path(".") : dir);
  log::Info(where + " created");
  return true;
}

std::optional<Key> FileKeyStore::Get() {
  Key key;
  if (Load(key) != State::Ok) return std::nullopt;
  return key;
}

std::optional<Key> FileKeyStore::GetOrCreate() {
  Key key;
  switch (Load(key)) {
    case State::Ok: return key;
    case State::Unusable: return std::nullopt;
    case State::Missing: break;
  }
  const Key fresh = Key::Random();
  if (Create(fresh)) return fresh;
  // Either it could not be kept (logged) or another process made one first.
  if (Load(key) == State::Ok) return key;
  return std::nullopt;
}

}  // namespace hf::keystore
