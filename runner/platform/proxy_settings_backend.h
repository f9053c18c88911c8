#pragma once
// The per-connection proxy options of the default (LAN) connection, as WinINet keeps them.
// Windows: INTERNET_OPTION_PER_CONNECTION_OPTION for the whole user, followed by
// INTERNET_OPTION_PROXY_SETTINGS_CHANGED and INTERNET_OPTION_REFRESH. Elsewhere a file holds
// the same options, so the proxy manager's whole logic runs unchanged.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace vosk::platform {

inline constexpr std::uint32_t kProxyTypeDirect = 0x1;
inline constexpr std::uint32_t kProxyTypeProxy = 0x2;
inline constexpr std::uint32_t kProxyTypeAutoProxyUrl = 0x4;
inline constexpr std::uint32_t kProxyTypeAutoDetect = 0x8;

struct PerConnectionProxyOptions {
  std::uint32_t flags = kProxyTypeDirect;  // INTERNET_PER_CONN_FLAGS
  std::u16string proxy_server;             // INTERNET_PER_CONN_PROXY_SERVER
  std::u16string proxy_bypass;             // INTERNET_PER_CONN_PROXY_BYPASS
  std::u16string autoconfig_url;           // INTERNET_PER_CONN_AUTOCONFIG_URL
  bool operator==(const PerConnectionProxyOptions&) const = default;
};

class ProxySettingsBackend {
 public:
  virtual ~ProxySettingsBackend() = default;
  // Absent strings read as empty. On failure `error` is the system error number.
  virtual bool Query(PerConnectionProxyOptions& out, std::uint32_t& error) = 0;
  // Writes all four options and tells the system they changed.
  virtual bool Apply(const PerConnectionProxyOptions& options, std::uint32_t& error) = 0;

  // WinINet on Windows; elsewhere a FileProxySettingsBackend on
  // <roaming>/Vosk/system_proxy_settings (resolved at each call, so tests can move it).
  static ProxySettingsBackend& Default();
};

// File store of the same options. A missing file reads as a direct connection.
class FileProxySettingsBackend : public ProxySettingsBackend {
 public:
  explicit FileProxySettingsBackend(std::function<std::filesystem::path()> file);
  explicit FileProxySettingsBackend(std::filesystem::path file);
  bool Query(PerConnectionProxyOptions& out, std::uint32_t& error) override;
  bool Apply(const PerConnectionProxyOptions& options, std::uint32_t& error) override;

 private:
  std::function<std::filesystem::path()> file_;
  std::mutex mutex_;
};

}  // namespace vosk::platform
