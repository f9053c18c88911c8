#pragma once
// Values of the current user's registry (HKEY_CURRENT_USER). Elsewhere a folder tree stands in
// for it, so code that writes keys runs the same way.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vosk::platform {

class UserRegistry {
 public:
  virtual ~UserRegistry() = default;
  // `key` is a backslash-separated path under HKEY_CURRENT_USER, e.g. "Software\\Classes\\x";
  // an empty value name means the key's default value.
  virtual bool CreateKey(std::string_view key) = 0;  // non-volatile, write access, closed at once
  // REG_SZ; the stored size counts the terminating zero.
  virtual bool WriteString(std::string_view key, std::string_view value_name, std::u16string_view data) = 0;
  virtual bool WriteDword(std::string_view key, std::string_view value_name, std::uint32_t data) = 0;
  virtual std::optional<std::u16string> ReadString(std::string_view key, std::string_view value_name) = 0;
  virtual std::optional<std::uint32_t> ReadDword(std::string_view key, std::string_view value_name) = 0;
  virtual bool DeleteTree(std::string_view key) = 0;

  // The real per-user registry on Windows; elsewhere a folder store under the roaming folder.
  static UserRegistry& Default();
};

// Folder-backed store: a key is a folder, a value a file named after it ("@" for the default
// value) holding "sz:" or "dword:" and the data in UTF-8.
class FolderUserRegistry : public UserRegistry {
 public:
  explicit FolderUserRegistry(std::filesystem::path root);
  bool CreateKey(std::string_view key) override;
  bool WriteString(std::string_view key, std::string_view value_name, std::u16string_view data) override;
  bool WriteDword(std::string_view key, std::string_view value_name, std::uint32_t data) override;
  std::optional<std::u16string> ReadString(std::string_view key, std::string_view value_name) override;
  std::optional<std::uint32_t> ReadDword(std::string_view key, std::string_view value_name) override;
  bool DeleteTree(std::string_view key) override;

 private:
  std::filesystem::path KeyFolder(std::string_view key) const;
  std::filesystem::path ValueFile(std::string_view key, std::string_view value_name) const;
  std::filesystem::path root_;
};

}  // namespace vosk::platform
