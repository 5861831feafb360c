/*
 * Converts a SaveKull to and from its binary stream and keeps that stream in a file. The table
 * kFields drives both directions: encoding walks it to build the members, decoding walks it to
 * check each name and type before copying the value. SaveFile moves raw records to and from disk,
 * while LoadSave and StoreSave sit above it and open or seal the password on the way. Failures
 * travel upwards as a reason text, which these two log.
 */
#include "account/save_kull.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <type_traits>
#include <variant>

#include "platform/engine/files.hpp"
#include "account/password_protect.hpp"
#include "platform/engine/log.hpp"
#include "platform/nrbf/nrbf.hpp"

namespace hf {
namespace {
using engine::SyncDirectory;
using engine::WriteAll;


using TextField = std::optional<std::string> SaveKull::*;
using BoolField = bool SaveKull::*;
using IntField = std::int32_t SaveKull::*;
using FloatField = float SaveKull::*;

// One row of the member table: the stream name, a pointer to the SaveKull member whose type also
// decides the stream type, and whether the value is carried. A row with used false still takes its
// place in the stream.
struct Field {
  const char* name;
  std::variant<TextField, BoolField, IntField, FloatField> member;
  bool used;
};

// The member list of the stream, in order.
const Field kFields[kSaveKullMembers] = {
    {"savedUsername", &SaveKull::savedUsername, true},
    {"savedEmail", &SaveKull::savedEmail, true},
    {"savedPassword", &SaveKull::savedPassword, true},
    {"istToday", &SaveKull::istToday, false},
    {"tecToday", &SaveKull::tecToday, false},
    {"userid", &SaveKull::userid, true},
    {"yeniOyuncus", &SaveKull::yeniOyuncus, true},
    {"isAutoLogOns", &SaveKull::isAutoLogOns, false},
    {"isSoundsOnS", &SaveKull::isSoundsOnS, true},
    {"isDuelInvite", &SaveKull::isDuelInvite, true},
    {"proPicInd2", &SaveKull::proPicInd2, true},
    {"girisRekSayac", &SaveKull::girisRekSayac, true},
    {"rateSayac", &SaveKull::rateSayac, true},
    {"updateIndex", &SaveKull::updateIndex, false},
    {"istStatus", &SaveKull::istStatus, false},
    {"toplamPuan", &SaveKull::toplamPuan, true},
    {"offlineHak", &SaveKull::offlineHak, true},
    {"newMailind", &SaveKull::newMailind, true},
    {"istDY", &SaveKull::istDY, false},
    {"ist1v1", &SaveKull::ist1v1, false},
    {"istKlas", &SaveKull::istKlas, false},
    {"ses", &SaveKull::ses, true},
    {"music", &SaveKull::music, true},
};

constexpr const char* kClassName = "SaveKull";

// An unused field is taken from a default-constructed record, so whatever the caller left in it
// never reaches the file.
nrbf::Member ToMember(const Field& f, const SaveKull& r) {
  const SaveKull defaults;
  const SaveKull& from = f.used ? r : defaults;
  // The variant holds one of four member-pointer types; the branch for the one held is chosen at
  // compile time from the type it points to.
  return std::visit(
      [&](auto ptr) -> nrbf::Member {
        using T = std::remove_cvref_t<decltype(from.*ptr)>;
        if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          return nrbf::Member::Text(f.name, from.*ptr);
        } else if constexpr (std::is_same_v<T, bool>) {
          return nrbf::Member::Boolean(f.name, from.*ptr);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          return nrbf::Member::Int32(f.name, from.*ptr);
        } else {
          return nrbf::Member::Single(f.name, from.*ptr);
        }
      },
      f.member);
}

// Copies the member's value into `r` when its type is the field's; false
// when the member is not what the field needs.
bool FromMember(const Field& f, const nrbf::Member& m, SaveKull& r) {
  return std::visit(
      [&](auto ptr) -> bool {
        using T = std::remove_cvref_t<decltype(r.*ptr)>;
        if constexpr (std::is_same_v<T, std::optional<std::string>>) {
          if (m.binaryType != nrbf::BinaryType::String) return false;
          // The type is checked before this point even for an unused field, so a stream with a
          // wrong type there is still refused; only the value is dropped.
          if (!f.used) return true;
          if (const auto* s = std::get_if<std::string>(&m.value)) {
            r.*ptr = *s;
          } else {
            // A string member that holds no text is a null, kept apart from an empty string.
            r.*ptr = std::nullopt;
          }
          return true;
        } else {
          constexpr nrbf::PrimitiveType want = std::is_same_v<T, bool>           ? nrbf::PrimitiveType::Boolean
                                               : std::is_same_v<T, std::int32_t> ? nrbf::PrimitiveType::Int32
                                                                                 : nrbf::PrimitiveType::Single;
          if (m.binaryType != nrbf::BinaryType::Primitive || m.primitiveType != want) return false;
          const T* v = std::get_if<T>(&m.value);
          if (!v) return false;
          if (f.used) r.*ptr = *v;
          return true;
        }
      },
      f.member);
}

// Must be called before any other system call can overwrite errno.
std::string Errno() { return std::strerror(errno); }


// Stores the reason if the caller asked for one and returns the failure value, so that an error
// path is a single return statement. By default that value is an empty T, such as nullopt.
template <typename T>
T Fail(std::string* error, std::string message, T result = T()) {
  if (error) *error = std::move(message);
  return result;
}

}  // namespace

std::optional<std::string> EncodeSaveKull(const SaveKull& record, std::string* error) {
  nrbf::ClassRecord c;
  c.objectId = 1;
  c.className = kClassName;
  c.libraryId = 2;
  c.libraryName = std::string(kSaveLibraryName);
  c.members.reserve(kSaveKullMembers);
  for (const Field& f : kFields) c.members.push_back(ToMember(f, record));
  return nrbf::Write(c, {}, error);
}

std::optional<SaveKull> DecodeSaveKull(std::string_view bytes, std::string* error) {
  std::string why;
  std::optional<nrbf::ClassRecord> c = nrbf::Read(bytes, &why);
  if (!c) return Fail<std::optional<SaveKull>>(error, why);
  if (c->className != kClassName) {
    return Fail<std::optional<SaveKull>>(error, "the root object is a " + c->className + ", not a SaveKull");
  }
  // This check also keeps kFields[i] within the table in the loop below.
  if (c->members.size() != static_cast<std::size_t>(kSaveKullMembers)) {
    return Fail<std::optional<SaveKull>>(
        error, "SaveKull has " + std::to_string(c->members.size()) + " members instead of 23");
  }
  SaveKull r;
  for (std::size_t i = 0; i < c->members.size(); ++i) {
    const Field& f = kFields[i];
    const nrbf::Member& m = c->members[i];
    // Members are matched by position and name together: the right 23 names in another order are
    // refused.
    if (m.name != f.name) {
      return Fail<std::optional<SaveKull>>(error, "member " + std::to_string(i + 1) + " is " + m.name +
                                                      " instead of " + f.name);
    }
    if (!FromMember(f, m, r)) {
      return Fail<std::optional<SaveKull>>(error, std::string("member ") + f.name + " has the wrong type");
    }
  }
  // Cleared on success, so a reason left from an earlier call cannot be mistaken for a new one.
  if (error) error->clear();
  return r;
}

std::filesystem::path SaveFile::In(const std::filesystem::path& dataFolder) { return dataFolder / kFileName; }

bool SaveFile::Write(const std::filesystem::path& path, const SaveKull& record, std::string* error) {
  std::string why;
  std::optional<std::string> bytes = EncodeSaveKull(record, &why);
  if (!bytes) return Fail(error, "the record cannot be written: " + why, false);

  const std::filesystem::path dir = path.parent_path();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);

  // Needed before randombytes_random, which supplies the temporary file's suffix.
  if (sodium_init() < 0) return Fail(error, std::string("the crypto library could not be initialised"), false);
  char suffix[24];
  // The suffix takes 5 characters, 8 hex digits and the NUL, 14 of the 24 bytes.
  std::snprintf(suffix, sizeof suffix, ".tmp-%08x", randombytes_random());
  const std::filesystem::path tmp = path.string() + suffix;
  // O_EXCL makes the open fail if the name already exists, so no other file is overwritten or
  // followed through a link.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return Fail(error, "cannot create " + tmp.string() + ": " + Errno(), false);
  // The data is flushed before the rename; otherwise a crash could leave the final name on a file
  // whose contents never reached the disk.
  bool ok = WriteAll(fd, bytes->data(), bytes->size()) && ::fsync(fd) == 0;
  std::string ioError = ok ? std::string() : Errno();
  // The descriptor is closed whatever happened before, but a close error is reported only when
  // there is no earlier one to hide.
  if (::close(fd) != 0 && ok) {
    ok = false;
    ioError = Errno();
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    ioError = Errno();
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return Fail(error, "cannot write " + path.string() + ": " + ioError, false);
  }
  // The fsync above covered the file's contents; the new name is an entry in the folder, which is
  // synced separately.
  SyncDirectory(dir);
  if (error) error->clear();
  return true;
}

std::optional<SaveKull> SaveFile::Read(const std::filesystem::path& path, std::string* error) {
  using Result = std::optional<SaveKull>;
  if (error) error->clear();
  // Without blocking: a named pipe or a device in its place must not hang the
  // start. Whatever is not a regular file is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // The error stays empty here, which is how LoadSave tells a missing file from an unreadable
    // one.
    if (errno == ENOENT) return std::nullopt;
    return Fail<Result>(error, "cannot open " + path.string() + ": " + Errno());
  }
  struct stat st {};
  std::string bytes;
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = "cannot examine it: " + Errno();
  } else if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxBytes) {
    why = std::to_string(st.st_size) + " bytes is too large";
  } else {
    // The size seen by fstat fixes how much is read. Short reads add up, an interrupted read is
    // repeated, and bytes appended meanwhile are not picked up.
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    if (got < bytes.size()) why = "it became shorter while being read";
  }
  ::close(fd);
  if (!why.empty()) return Fail<Result>(error, path.string() + ": " + why);
  Result r = DecodeSaveKull(bytes, &why);
  if (!r) return Fail<Result>(error, path.string() + ": " + why);
  return r;
}

std::optional<LoadedSave> LoadSave(const std::filesystem::path& path, keystore::KeyStore& keys) {
  std::string why;
  std::optional<SaveKull> record = SaveFile::Read(path, &why);
  if (!record) {
    if (!why.empty()) log::Info("the save file is unreadable and treated as missing: " + why);
    return std::nullopt;
  }
  LoadedSave loaded;
  loaded.record = std::move(*record);
  if (loaded.record.savedPassword) {
    UnprotectedPassword p = UnprotectPassword(*loaded.record.savedPassword, keys);
    // The stored form is kept only when opening failed; the record's own password then becomes
    // empty, and StoreSave needs this copy to write it back.
    if (p.failed) loaded.unopenedPassword = *loaded.record.savedPassword;
    loaded.record.savedPassword = std::move(p.password);
    loaded.passwordWasPlain = p.wasPlain;
  }
  return loaded;
}

bool StoreSave(const std::filesystem::path& path, const SaveKull& record, keystore::KeyStore& keys,
               std::string_view unopenedPassword) {
  // Sealing works on a copy, so the caller's record keeps its password in clear.
  SaveKull out = record;
  // Three cases: no password but an unopened form, which goes out untouched because sealing it
  // again would wrap it twice; a password, which is sealed; neither, where the null or empty text
  // is written as it is.
  if (out.savedPassword.value_or("").empty() && !unopenedPassword.empty()) {
    out.savedPassword = std::string(unopenedPassword);
  } else if (out.savedPassword && !out.savedPassword->empty()) {
    std::optional<std::string> sealed = ProtectPassword(*out.savedPassword, keys);
    if (!sealed) {
      log::Warning("the save file is not written: the password cannot be protected");
      return false;
    }
    out.savedPassword = std::move(sealed);
  }
  std::string why;
  if (!SaveFile::Write(path, out, &why)) {
    log::Info("the save file is not written: " + why);
    return false;
  }
  return true;
}

}  // namespace hf
