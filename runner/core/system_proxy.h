#pragma once
// Points the system proxy (WinINet settings of the default connection) at the core's local
// mixed proxy, safely: the user's own settings are saved in proxy_backup.json before anything
// changes, and putting them back deletes the file. The file outlives the process, so a host that
// died while the proxy was set repairs the machine at its next start.
//
// Every operation is serialised by one lock, so a backup and a restore never interleave, and
// the failure text is kept per calling thread: the monitor's once-a-second check can't replace
// the text a start worker is about to report.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "runner/platform/proxy_settings_backend.h"

namespace vosk {

struct ProxySettings {
  bool enabled = false;
  std::u16string server;
  std::u16string bypass;
  bool auto_detect = false;
  std::u16string auto_config_url;
  bool operator==(const ProxySettings&) const = default;
};

class SystemProxy {
 public:
  static constexpr const char* kDefaultBypass = "<local>;192.168.*;10.*;172.16.*;127.*";
  static constexpr const char* kUnparseableBackup = "backup file unparseable; manual cleanup may be needed";

  // The process-wide manager on the system's settings and the roaming folder.
  static SystemProxy& Instance();

  SystemProxy(platform::ProxySettingsBackend& backend, std::function<std::filesystem::path()> roaming_folder);
  SystemProxy(const SystemProxy&) = delete;
  SystemProxy& operator=(const SystemProxy&) = delete;

  // <roaming>/Vosk/VoskVPN, created when missing; empty when the roaming folder is unknown.
  std::filesystem::path DataFolder() const;
  std::filesystem::path BackupPath() const;
  bool BackupExists() const;

  bool Query(ProxySettings& out);
  bool Apply(const ProxySettings& settings);
  bool WriteBackup(const ProxySettings& settings);
  bool ReadBackup(ProxySettings& out);

  // Backs the live settings up once (an existing backup stays), then points the system at
  // `server` (UTF-8) with `bypass`, or the default bypass list when it is empty.
  bool Set(std::string_view server, std::string_view bypass);
  // Puts the backed-up settings back and deletes the backup; true when there was none. A
  // backup that can't be read never leaves the system pointing at the local proxy: when the
  // live settings point at a loopback proxy they become a direct connection, and the broken
  // file is kept aside as proxy_backup.json.broken (false, with kUnparseableBackup).
  bool Restore();
  // True when the live proxy is on and names exactly `expected` (UTF-8); otherwise false with
  // the reason in `reason` (left untouched on success).
  bool Check(std::string_view expected, std::string* reason);
  // Adopts a backup left by an older installation, then Restore.
  void RecoverAtStartup();
  // Restore for the end of the process (window destroyed, session ending): later Set calls
  // are refused, so a start still running can't leave the proxy set behind a dead core.
  bool RestoreForExit();

  // The text of the calling thread's last failure in this manager.
  std::string LastError() const;

  // JSON string escaping of the backup file (UTF-8 bytes are copied).
  static std::string JsonEscape(std::string_view text);

 private:
  bool QueryLocked(ProxySettings& out);
  bool ApplyLocked(const ProxySettings& settings);
  bool WriteBackupLocked(const ProxySettings& settings);
  bool ReadBackupLocked(ProxySettings& out);
  bool RestoreLocked();
  void SetLastError(std::string text);

  platform::ProxySettingsBackend& backend_;
  const std::function<std::filesystem::path()> roaming_folder_;
  mutable std::recursive_mutex mutex_;
  bool closed_ = false;
};

}  // namespace vosk
