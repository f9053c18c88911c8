/*
 * Switches the user's system proxy to a given server and later puts the earlier settings back. Set
 * saves the live settings to a backup file before its first change; Restore applies that file and
 * deletes it, so an existing backup marks a change still to be undone. RecoverAtStartup uses this
 * to clean up after a run that ended without restoring, and RestoreForExit restores and closes the
 * object to further Set calls. Public operations take mutex_ once and work through the Locked
 * methods, which expect it to be held. Failure texts are kept per thread, so LastError must be
 * read on the thread whose call failed.
 */
#include "runner/core/system_proxy.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "runner/platform/file_replace.h"
#include "runner/platform/paths.h"
#include "runner/platform/system_error.h"
#include "runner/platform/text_encoding.h"

namespace vosk {

namespace {

// Failure texts per thread and manager (tests run several managers in one process).
thread_local std::map<const SystemProxy*, std::string> t_last_error;

bool IsLoopbackProxy(const std::u16string& server) {
  const std::string s = platform::Utf16ToUtf8(server);
  for (const char* prefix : {"127.", "localhost:", "[::1]:", "http=127.", "socks=127."}) {
    if (s.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

}  // namespace

SystemProxy& SystemProxy::Instance() {
  // Allocated once and not deleted, so the reference stays valid even while other static objects
  // are being destroyed.
  static SystemProxy* instance =
      new SystemProxy(platform::ProxySettingsBackend::Default(), [] { return platform::Paths::RoamingAppData(); });
  return *instance;
}

SystemProxy::SystemProxy(platform::ProxySettingsBackend& backend,
                         std::function<std::filesystem::path()> roaming_folder)
    : backend_(backend), roaming_folder_(std::move(roaming_folder)) {}

// A later success doesn't clear the text, so it has meaning only right after a failed call.
void SystemProxy::SetLastError(std::string text) { t_last_error[this] = std::move(text); }

std::string SystemProxy::LastError() const {
  auto it = t_last_error.find(this);
  return it == t_last_error.end() ? std::string() : it->second;
}

// Also creates the folders when they are missing; an empty result means that the roaming folder
// couldn't be resolved.
std::filesystem::path SystemProxy::DataFolder() const {
  return platform::Paths::EnsureFolderChain(roaming_folder_(), {"Vosk", "VoskVPN"});
}

std::filesystem::path SystemProxy::BackupPath() const {
  auto folder = DataFolder();
  return folder.empty() ? folder : folder / "proxy_backup.json";
}

bool SystemProxy::BackupExists() const {
  auto path = BackupPath();
  std::error_code ec;
  // A directory of that name doesn't count as a backup. The error_code overloads report a file
  // system error as a value instead of throwing.
  return !path.empty() && std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

std::string SystemProxy::JsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that UTF-8 bytes from 0x80 up aren't taken for negative values below 0x20; they
  // pass through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  return out;
}

bool SystemProxy::Query(ProxySettings& out) {
  std::lock_guard lock(mutex_);
  return QueryLocked(out);
}

bool SystemProxy::QueryLocked(ProxySettings& out) {
  platform::PerConnectionProxyOptions options;
  std::uint32_t error = 0;
  if (!backend_.Query(options, error)) {
    SetLastError("InternetQueryOption failed: " + std::to_string(error));
    return false;
  }
  // The options arrive as a bit set, of which the proxy and auto-detect bits become booleans. On
  // failure the method returns earlier and leaves out untouched.
  out.enabled = (options.flags & platform::kProxyTypeProxy) != 0;
  out.auto_detect = (options.flags & platform::kProxyTypeAutoDetect) != 0;
  out.server = options.proxy_server;
  out.bypass = options.proxy_bypass;
  out.auto_config_url = options.autoconfig_url;
  return true;
}

bool SystemProxy::Apply(const ProxySettings& settings) {
  std::lock_guard lock(mutex_);
  return ApplyLocked(settings);
}

bool SystemProxy::ApplyLocked(const ProxySettings& settings) {
  platform::PerConnectionProxyOptions options;
  // The direct bit is set in every case and the others are added to it. The script bit has no
  // boolean of its own: it follows from a non-empty auto_config_url.
  options.flags = platform::kProxyTypeDirect;
  if (settings.enabled) options.flags |= platform::kProxyTypeProxy;
  if (!settings.auto_config_url.empty()) options.flags |= platform::kProxyTypeAutoProxyUrl;
  if (settings.auto_detect) options.flags |= platform::kProxyTypeAutoDetect;
  options.proxy_server = settings.server;
  options.proxy_bypass = settings.bypass;
  options.autoconfig_url = settings.auto_config_url;
  std::uint32_t error = 0;
  if (!backend_.Apply(options, error)) {
    SetLastError("InternetSetOption failed: " + std::to_string(error));
    return false;
  }
  return true;
}

bool SystemProxy::WriteBackup(const ProxySettings& settings) {
  std::lock_guard lock(mutex_);
  return WriteBackupLocked(settings);
}

// Writes a temporary file and then renames it over the backup, so a failure halfway leaves an
// earlier backup as it was.
bool SystemProxy::WriteBackupLocked(const ProxySettings& settings) {
  const auto path = BackupPath();
  if (path.empty()) {
    SetLastError("cannot resolve %APPDATA%\\Vosk\\VoskVPN");
    return false;
  }
  std::string text = "{\n";
  text += "  \"enabled\": " + std::string(settings.enabled ? "true" : "false") + ",\n";
  text += "  \"auto_detect\": " + std::string(settings.auto_detect ? "true" : "false") + ",\n";
  text += "  \"server\": \"" + JsonEscape(platform::Utf16ToUtf8(settings.server)) + "\",\n";
  text += "  \"bypass_list\": \"" + JsonEscape(platform::Utf16ToUtf8(settings.bypass)) + "\",\n";
  text += "  \"auto_config_url\": \"" + JsonEscape(platform::Utf16ToUtf8(settings.auto_config_url)) + "\"\n";
  text += "}\n";

  auto tmp = path;
  tmp += ".tmp";
  std::error_code ec;
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) {
      SetLastError("open backup tmp file failed");
      return false;
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    out.close();
    // Checked after the close, because buffered data may fail to reach the disk only at that
    // point.
    if (!out) {
      SetLastError("write backup tmp file failed");
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::uint32_t error = 0;
  if (!platform::ReplaceFileDurably(tmp, path, error)) {
    SetLastError("rename backup file failed: " + std::to_string(error));
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

bool SystemProxy::ReadBackup(ProxySettings& out) {
  std::lock_guard lock(mutex_);
  return ReadBackupLocked(out);
}

// Sets no failure text of its own; RestoreLocked supplies one. The values go to out only after the
// checks have passed, so a rejected file leaves it unchanged.
bool SystemProxy::ReadBackupLocked(ProxySettings& out) {
  const auto path = BackupPath();
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  // A real parser: an empty, truncated or foreign file must read as unparseable, never as a
  // half-read server string.
  const auto json = nlohmann::json::parse(buffer.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) return false;
  auto enabled = json.find("enabled");
  auto auto_detect = json.find("auto_detect");
  // Both flags are required, whereas a missing or non-string text below reads as empty.
  if (enabled == json.end() || !enabled->is_boolean() || auto_detect == json.end() || !auto_detect->is_boolean()) {
    return false;
  }
  auto text = [&](const char* key) {
    auto it = json.find(key);
    return (it != json.end() && it->is_string()) ? platform::Utf8ToUtf16(it->get<std::string>()) : std::u16string();
  };
  out.enabled = enabled->get<bool>();
  out.auto_detect = auto_detect->get<bool>();
  out.server = text("server");
  out.bypass = text("bypass_list");
  out.auto_config_url = text("auto_config_url");
  return true;
}

bool SystemProxy::Set(std::string_view server, std::string_view bypass) {
  std::lock_guard lock(mutex_);
  // Tested under the mutex, so a Set that was waiting while RestoreForExit ran is refused instead
  // of turning the proxy on again.
  if (closed_) {
    SetLastError("the host is shutting down");
    return false;
  }
  // An existing backup is kept. On a second Set the live settings are already the ones applied
  // here, and saving them would lose the user's. If the backup can't be made, the proxy isn't
  // touched.
  if (!BackupExists()) {
    ProxySettings live;
    if (!QueryLocked(live) || !WriteBackupLocked(live)) return false;
  }
  ProxySettings settings;
  settings.enabled = true;
  settings.server = platform::Utf8ToUtf16(server);
  settings.bypass = platform::Utf8ToUtf16(bypass.empty() ? std::string_view(kDefaultBypass) : bypass);
  settings.auto_detect = false;
  return ApplyLocked(settings);
}

bool SystemProxy::Restore() {
  std::lock_guard lock(mutex_);
  return RestoreLocked();
}

bool SystemProxy::RestoreLocked() {
  // No backup means nothing to undo, which counts as success; repeated calls are therefore
  // harmless.
  if (!BackupExists()) return true;
  const auto path = BackupPath();
  ProxySettings saved;
  if (!ReadBackupLocked(saved)) {
    // The user's settings are lost with the file; what must not happen is a system proxy left
    // pointing at a port where nothing will listen once this process is gone.
    ProxySettings live;
    // Settings that can't be read are replaced too, as they may still point at this machine. A
    // readable proxy on another host is left alone, since someone else must have chosen it.
    if (!QueryLocked(live) || (live.enabled && IsLoopbackProxy(live.server))) ApplyLocked(ProxySettings{});
    auto aside = path;
    aside += ".broken";
    std::uint32_t error = 0;
    std::error_code ec;
    std::filesystem::remove(aside, ec);
    // The bad file has to leave this path, or the next Set would take it for a valid backup and
    // save nothing. If it can't be renamed, it is deleted.
    if (!platform::ReplaceFileDurably(path, aside, error)) std::filesystem::remove(path, ec);
    // Set last, so that this text replaces any left by the query or apply above.
    SetLastError(kUnparseableBackup);
    return false;
  }
  // The backup is deleted only after its settings were applied; a failed apply keeps it for
  // another attempt.
  if (!ApplyLocked(saved)) return false;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return true;
}

// Tells whether the proxy is still on and its server text still equals expected exactly. The
// reason may be null and is written only on failure.
bool SystemProxy::Check(std::string_view expected, std::string* reason) {
  std::lock_guard lock(mutex_);
  ProxySettings live;
  if (!QueryLocked(live)) {
    // LastError takes no lock, so it can be called while mutex_ is held.
    if (reason) *reason = "cannot read system proxy: " + LastError();
    return false;
  }
  if (!live.enabled) {
    if (reason) *reason = "system proxy was turned off externally";
    return false;
  }
  if (live.server != platform::Utf8ToUtf16(expected)) {
    if (reason) *reason = "system proxy was redirected to " + platform::Utf16ToUtf8(live.server);
    return false;
  }
  return true;
}

void SystemProxy::RecoverAtStartup() {
  std::lock_guard lock(mutex_);
  const auto current = BackupPath();
  // A backup in the current folder takes precedence; the older locations are searched only without
  // one.
  if (!current.empty() && !BackupExists()) {
    const auto roaming = roaming_folder_();
    if (!roaming.empty()) {
      for (const auto& legacy : {roaming / "com.voskvpn.voskvpn" / "proxy_backup.json",
                                 roaming / "VoskVPN" / "proxy_backup.json"}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(legacy, ec)) continue;
        std::uint32_t error = 0;
        // Stops at the first file moved, so one backup at most is adopted; if a move fails, the
        // next location is tried.
        if (platform::MoveFileNoReplace(legacy, current, error)) break;
      }
    }
  }
  // The result is dropped: without a backup this does nothing, and after a failed apply the file
  // remains for a later Restore.
  RestoreLocked();
}

bool SystemProxy::RestoreForExit() {
  std::lock_guard lock(mutex_);
  // Set before restoring and under the same lock, so no Set can slip in between the restore and
  // the exit.
  closed_ = true;
  return RestoreLocked();
}

}  // namespace vosk
