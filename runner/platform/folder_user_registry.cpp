/*
 * Keeps registry-like keys and values in a folder tree under root_: a key is a folder, a value is
 * a file in it, and the text's prefix tells the value's type. Each operation gets its path through
 * KeyFolder, directly or by way of ValueFile, and treats an empty path as failure. A key's folder
 * must exist before a value can be written to it.
 */
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "runner/platform/text_encoding.h"
#include "runner/platform/user_registry.h"

namespace vosk::platform {

namespace {

// Splits a backslash key into safe folder names; empty, "." and ".." parts make it invalid.
bool KeyParts(std::string_view key, std::vector<std::string>& parts) {
  std::string part;
  // Runs one step past the end so that the last part is checked and stored too. "Software\App"
  // gives two parts; an empty key or a trailing backslash leaves an empty part and is refused.
  for (std::size_t i = 0; i <= key.size(); ++i) {
    if (i == key.size() || key[i] == '\\') {
      if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) return false;
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(key[i]);
    }
  }
  return !parts.empty();
}

// A separator would move the file out of its key's folder. An empty name passes, as it means the
// key's unnamed value.
bool ValueNameOk(std::string_view name) {
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos && name != "." &&
         name != "..";
}

std::optional<std::string> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteAll(const std::filesystem::path& file, const std::string& data) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << data;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

FolderUserRegistry::FolderUserRegistry(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path FolderUserRegistry::KeyFolder(std::string_view key) const {
  std::vector<std::string> parts;
  if (root_.empty() || !KeyParts(key, parts)) return {};
  std::filesystem::path folder = root_;
  for (const auto& p : parts) folder /= std::filesystem::u8path(p);
  return folder;
}

// The unnamed value is stored as "@" and a value called "Port" as "=Port". The prefix keeps a
// value really named "@" apart, since that becomes "=@".
std::filesystem::path FolderUserRegistry::ValueFile(std::string_view key, std::string_view value_name) const {
  auto folder = KeyFolder(key);
  if (folder.empty() || !ValueNameOk(value_name)) return {};
  // Appended rather than `"=" + name`, in which GCC 12 sees a false overlap (-Wrestrict).
  std::string file_name = value_name.empty() ? "@" : "=";
  file_name.append(value_name);
  return folder / std::filesystem::u8path(file_name);
}

bool FolderUserRegistry::CreateKey(std::string_view key) {
  auto folder = KeyFolder(key);
  if (folder.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // create_directories also returns false for a folder that already exists, so success is judged
  // by whether the folder is there afterwards.
  return std::filesystem::is_directory(folder, ec);
}

bool FolderUserRegistry::WriteString(std::string_view key, std::string_view value_name, std::u16string_view data) {
  auto file = ValueFile(key, value_name);
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_directory(file.parent_path(), ec)) return false;
  return WriteAll(file, "sz:" + Utf16ToUtf8(data));
}

bool FolderUserRegistry::WriteDword(std::string_view key, std::string_view value_name, std::uint32_t data) {
  auto file = ValueFile(key, value_name);
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_directory(file.parent_path(), ec)) return false;
  // Strings and numbers share one file per name, so writing either type replaces the other.
  return WriteAll(file, "dword:" + std::to_string(data));
}

std::optional<std::u16string> FolderUserRegistry::ReadString(std::string_view key, std::string_view value_name) {
  auto file = ValueFile(key, value_name);
  if (file.empty()) return std::nullopt;
  auto text = ReadAll(file);
  // A value stored as a number has another prefix and reads as absent here, not as text.
  if (!text || text->rfind("sz:", 0) != 0) return std::nullopt;
  return Utf8ToUtf16(std::string_view(*text).substr(3));
}

std::optional<std::uint32_t> FolderUserRegistry::ReadDword(std::string_view key, std::string_view value_name) {
  auto file = ValueFile(key, value_name);
  if (file.empty()) return std::nullopt;
  auto text = ReadAll(file);
  if (!text || text->rfind("dword:", 0) != 0) return std::nullopt;
  try {
    std::size_t used = 0;
    unsigned long long v = std::stoull(text->substr(6), &used, 10);
    // The whole rest of the text must be digits that fit 32 bits: "dword:12x" uses 2 of 3
    // characters and is refused, as is 4294967296.
    if (used != text->size() - 6 || v > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<std::uint32_t>(v);
  } catch (...) {
    return std::nullopt;
  }
}

bool FolderUserRegistry::DeleteTree(std::string_view key) {
  auto folder = KeyFolder(key);
  if (folder.empty()) return false;
  std::error_code ec;
  // Removing a key that does not exist is no error and returns true. The root itself can't be
  // removed this way, because KeyFolder refuses an empty key.
  std::filesystem::remove_all(folder, ec);
  return !ec;
}

}  // namespace vosk::platform
