#pragma once
// The local save file: one SaveKull record in the remoting binary format,
// replaced whole and atomically on every write.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace hf {

namespace keystore {
class KeyStore;
}

// The save-file record. The members and their order are the stream's member
// list. Text members may be null. The members marked "not used" are always
// written as null, false or 0 and ignored when a file is read.
struct SaveKull {
  std::optional<std::string> savedUsername;  // the user name as typed
  std::optional<std::string> savedEmail;     // the e-mail local part, without domain
  std::optional<std::string> savedPassword;  // the password without suffix (protected in the file)
  std::optional<std::string> istToday;       // not used
  std::optional<std::string> tecToday;       // not used
  std::optional<std::string> userid;
  bool yeniOyuncus = false;
  bool isAutoLogOns = false;  // not used
  bool isSoundsOnS = false;
  bool isDuelInvite = false;
  std::int32_t proPicInd2 = 0;
  std::int32_t girisRekSayac = 0;
  std::int32_t rateSayac = 0;
  std::int32_t updateIndex = 0;  // not used
  std::int32_t istStatus = 0;    // not used
  std::int32_t toplamPuan = 0;
  std::int32_t offlineHak = 0;
  std::int32_t newMailind = 0;
  bool istDY = false;    // not used
  bool ist1v1 = false;   // not used
  bool istKlas = false;  // not used
  float ses = 0;
  float music = 0;

  bool operator==(const SaveKull&) const = default;
};

inline constexpr int kSaveKullMembers = 23;
// The library name this program writes; readers take any.
inline constexpr std::string_view kSaveLibraryName = "Harfiyen";

// The record as a stream, exactly as given (savedPassword is written as it
// stands: protect it first). nullopt, with the reason, for text that is not
// valid UTF-8 or is too long.
std::optional<std::string> EncodeSaveKull(const SaveKull& record, std::string* error = nullptr);
// The record from a stream whose root is a SaveKull with the member list
// above; any library name and object ids. nullopt, with the reason, for
// anything else.
std::optional<SaveKull> DecodeSaveKull(std::string_view bytes, std::string* error = nullptr);

// The save file on disk, as raw records.
struct SaveFile {
  static constexpr const char* kFileName = "zuvero2021.gd";
  // Larger files are not ours and are not read.
  static constexpr std::uintmax_t kMaxBytes = std::uintmax_t{1} << 20;

  // The file's place in the data folder.
  static std::filesystem::path In(const std::filesystem::path& dataFolder);

  // Writes the file whole: a temporary file in the same folder (owner-only
  // access), flushed, then renamed over the old one. A failure leaves the old
  // file as it was and returns false with the reason.
  static bool Write(const std::filesystem::path& path, const SaveKull& record, std::string* error = nullptr);
  // The record, or nullopt when the file is missing (error left empty) or
  // cannot be read or is damaged, foreign or empty (error says why).
  static std::optional<SaveKull> Read(const std::filesystem::path& path, std::string* error = nullptr);
};

// What the controller's save and load go through: the password protected on
// the way out and unprotected on the way in.
struct LoadedSave {
  SaveKull record;            // savedPassword in clear (empty if it could not be unprotected)
  bool passwordWasPlain = false;  // found unprotected: write the file again now
  // The stored form of a password that could not be unprotected (no usable
  // key, another key): written back as it is while no other password replaces
  // it, so that restoring the key brings the password back.
  std::string unopenedPassword;
};

// Reads the file at `path`. nullopt when missing or unreadable (logged).
std::optional<LoadedSave> LoadSave(const std::filesystem::path& path, keystore::KeyStore& keys);
// Writes `record` (savedPassword in clear) with the password protected and the
// unused members at their defaults. When the password cannot be protected
// nothing is written, so the file keeps its last good state (logged). An
// empty password with `unopenedPassword` given writes that stored form back
// unchanged.
bool StoreSave(const std::filesystem::path& path, const SaveKull& record, keystore::KeyStore& keys,
               std::string_view unopenedPassword = {});

}  // namespace hf
