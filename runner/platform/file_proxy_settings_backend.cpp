/*
 * Keeps the proxy settings in a text file of key=value lines, which Apply writes and Query reads
 * back. Both ask file_ for the path on each call and hold the same mutex throughout. Apply fills a
 * temporary file beside the target and then moves it into place, so a failed write leaves the
 * earlier settings as they were.
 */
#include <fstream>
#include <sstream>
#include <system_error>

#include "runner/platform/file_replace.h"
#include "runner/platform/proxy_settings_backend.h"
#include "runner/platform/system_error.h"
#include "runner/platform/text_encoding.h"

namespace vosk::platform {

namespace {

// Line breaks are escaped because Query reads one setting per line, and backslashes because
// Unescape would otherwise take them for the start of an escape.
std::string Escape(std::u16string_view text) {
  std::string out;
  for (char c : Utf16ToUtf8(text)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

std::u16string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end is kept as it is. Before a character other than n or r it yields
    // that character, which turns a doubled backslash back into one.
    if (text[i] == '\\' && i + 1 < text.size()) {
      char n = text[++i];
      out.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n);
    } else {
      out.push_back(text[i]);
    }
  }
  return Utf8ToUtf16(out);
}

}  // namespace

FileProxySettingsBackend::FileProxySettingsBackend(std::function<std::filesystem::path()> file)
    : file_(std::move(file)) {}

FileProxySettingsBackend::FileProxySettingsBackend(std::filesystem::path file)
    : file_([file = std::move(file)] { return file; }) {}

bool FileProxySettingsBackend::Query(PerConnectionProxyOptions& out, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  const auto file = file_();
  if (file.empty()) {
    error = 2;  // ERROR_FILE_NOT_FOUND / ENOENT: no place for the settings
    return false;
  }
  out = PerConnectionProxyOptions{};
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return true;  // never written: direct connection
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // The fallback keeps a failure from being reported with error number zero.
    error = LastSystemError() ? LastSystemError() : 5;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Only the first '=' splits the line, so a value may hold more: "server=http=h:80" gives
    // "http=h:80".
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string_view key(line.data(), eq);
    std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
    if (key == "flags") {
      // Text that is not a number leaves flags at its default instead of failing the whole query.
      try {
        out.flags = static_cast<std::uint32_t>(std::stoul(std::string(value)));
      } catch (...) {
      }
    } else if (key == "server") {
      out.proxy_server = Unescape(value);
    } else if (key == "bypass") {
      out.proxy_bypass = Unescape(value);
    } else if (key == "autoconfig_url") {
      out.autoconfig_url = Unescape(value);
    }
  }
  return true;
}

bool FileProxySettingsBackend::Apply(const PerConnectionProxyOptions& options, std::uint32_t& error) {
  std::lock_guard lock(mutex_);
  const auto file = file_();
  if (file.empty()) {
    error = 2;
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  auto tmp = file;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = LastSystemError() ? LastSystemError() : 5;
      return false;
    }
    out << "flags=" << options.flags << "\n"
        << "server=" << Escape(options.proxy_server) << "\n"
        << "bypass=" << Escape(options.proxy_bypass) << "\n"
        << "autoconfig_url=" << Escape(options.autoconfig_url) << "\n";
    // Buffered data may reach the file only on close, so the stream is checked after it; a file
    // cut short must not replace the target.
    out.close();
    if (!out) {
      error = LastSystemError() ? LastSystemError() : 5;
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  if (!ReplaceFileDurably(tmp, file, error)) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

}  // namespace vosk::platform
