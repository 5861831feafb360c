#pragma once
// Storage of the installation's secret key, kept apart from the files it
// protects. The interface leaves room for a desktop secret service; the file
// store below is the one every platform has.
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>

namespace hf::keystore {

inline constexpr std::size_t kKeyBytes = 32;

// A secret key. Its bytes are wiped when it is destroyed.
class Key {
 public:
  Key();
  ~Key();
  Key(const Key& other);
  Key& operator=(const Key& other);

  std::span<const unsigned char, kKeyBytes> bytes() const { return bytes_; }
  std::span<unsigned char, kKeyBytes> bytes() { return bytes_; }
  bool operator==(const Key& other) const;

  // A fresh key from the system's secure random source.
  static Key Random();

 private:
  std::array<unsigned char, kKeyBytes> bytes_{};
};

class KeyStore {
 public:
  virtual ~KeyStore() = default;
  // The stored key, or nullopt when there is none or it cannot be used (the
  // reason is logged). Never creates a key.
  virtual std::optional<Key> Get() = 0;
  // The stored key, made and stored first when there is none. nullopt (and a
  // logged warning) when a key exists but cannot be used, or cannot be kept.
  // An unusable key is never replaced: whatever it protects stays as it was.
  virtual std::optional<Key> GetOrCreate() = 0;
};

// The key as 32 raw bytes in a file readable only by its owner (mode 0600),
// created atomically. A file of the wrong size is refused with a warning; a
// file that the group or others may read is used, restricted to the owner,
// and reported.
class FileKeyStore final : public KeyStore {
 public:
  // The file's usual name inside the data folder.
  static constexpr const char* kFileName = "save.key";

  explicit FileKeyStore(std::filesystem::path file);

  const std::filesystem::path& path() const { return path_; }

  std::optional<Key> Get() override;
  std::optional<Key> GetOrCreate() override;

 private:
  enum class State { Ok, Missing, Unusable };
  State Load(Key& key);
  bool Create(const Key& key);

  std::filesystem::path path_;
};

}  // namespace hf::keystore
