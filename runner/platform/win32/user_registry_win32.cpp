/*
 * Keeps strings and 32-bit numbers under HKEY_CURRENT_USER. Both write methods go through Set,
 * which opens the key, writes one value and closes it again, so no handle outlives a call. Set
 * does not create a key: for a new one, CreateKey has to succeed first. Failures come back as
 * false or std::nullopt, without the system's error code.
 */
#include <windows.h>

#include "runner/platform/user_registry.h"
#include "runner/platform/win32/win32_util.h"

namespace vosk::platform {

namespace {

class Win32UserRegistry : public UserRegistry {
 public:
  bool CreateKey(std::string_view key) override {
    HKEY h = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, win32::Widen(key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                        nullptr, &h, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(h);
    return true;
  }

  bool WriteString(std::string_view key, std::string_view value_name, std::u16string_view data) override {
    const std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size());
    // The size is in bytes: "ab" gives (2 + 1) * 2 = 6.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));  // with the terminating zero
    return Set(key, value_name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes);
  }

  bool WriteDword(std::string_view key, std::string_view value_name, std::uint32_t data) override {
    const DWORD value = data;
    return Set(key, value_name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }

  std::optional<std::u16string> ReadString(std::string_view key, std::string_view value_name) override {
    const std::wstring k = win32::Widen(key), n = win32::Widen(value_name);
    DWORD bytes = 0;
    // Without a buffer this call only reports the size in bytes. A null value name means the key's
    // default value, and a value that is not REG_SZ fails here.
    if (RegGetValueW(HKEY_CURRENT_USER, k.c_str(), n.empty() ? nullptr : n.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                     &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // One character more than reported: 6 bytes give 6 / 2 + 1 = 4 characters. If the value
    // outgrows this before the second read, that read fails and the result is std::nullopt.
    std::wstring buf(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, k.c_str(), n.empty() ? nullptr : n.c_str(), RRF_RT_REG_SZ, nullptr, buf.data(),
                     &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    // Cuts at the first zero, so the terminator and the spare character do not count as text.
    buf.resize(wcsnlen(buf.c_str(), buf.size()));
    return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), buf.size());
  }

  std::optional<std::uint32_t> ReadDword(std::string_view key, std::string_view value_name) override {
    const std::wstring k = win32::Widen(key), n = win32::Widen(value_name);
    DWORD value = 0, bytes = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, k.c_str(), n.empty() ? nullptr : n.c_str(), RRF_RT_REG_DWORD, nullptr, &value,
                     &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return value;
  }

  bool DeleteTree(std::string_view key) override {
    const std::wstring k = win32::Widen(key);
    if (k.empty()) return false;  // never the whole of HKEY_CURRENT_USER
    LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, k.c_str());
    // A missing key counts as deleted at both steps, so a repeated call still returns true.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return false;
    status = RegDeleteKeyW(HKEY_CURRENT_USER, k.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }

 private:
  static bool Set(std::string_view key, std::string_view value_name, DWORD type, const BYTE* data, DWORD bytes) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, win32::Widen(key).c_str(), 0, KEY_SET_VALUE, &h) != ERROR_SUCCESS) return false;
    const std::wstring n = win32::Widen(value_name);
    const LSTATUS status = RegSetValueExW(h, n.empty() ? nullptr : n.c_str(), 0, type, data, bytes);
    RegCloseKey(h);
    return status == ERROR_SUCCESS;
  }
};

}  // namespace

UserRegistry& UserRegistry::Default() {
  static Win32UserRegistry registry;
  return registry;
}

}  // namespace vosk::platform
