// The WinINet per-connection options of the default (LAN) connection, for the whole user.
// wininet.dll is loaded from System32 by full path when first needed.
#include <windows.h>
#include <wininet.h>

#include "runner/platform/proxy_settings_backend.h"
#include "runner/platform/win32/win32_util.h"

namespace vosk::platform {

namespace {

using InternetQueryOptionWFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, LPDWORD);
using InternetSetOptionWFn = BOOL(WINAPI*)(HINTERNET, DWORD, LPVOID, DWORD);

// The initialisers look up each function when the struct is built. A pointer is null when the
// library or the function is missing, so Query and Apply test the one they need before calling it.
struct WinInet {
  InternetQueryOptionWFn query = win32::SystemProc<InternetQueryOptionWFn>(L"wininet.dll", "InternetQueryOptionW");
  InternetSetOptionWFn set = win32::SystemProc<InternetSetOptionWFn>(L"wininet.dll", "InternetSetOptionW");
};

const WinInet& Api() {
  // Built on the first call and kept until the process ends, so a failed lookup is not tried
  // again.
  static const WinInet api;
  return api;
}

// Takes ownership of a string that WinINet allocated: copies it, then frees it, so the caller must
// not touch the pointer afterwards. Null becomes an empty string.
std::u16string TakeGlobalString(LPWSTR text) {
  if (!text) return {};
  std::u16string copy(reinterpret_cast<const char16_t*>(text));
  GlobalFree(text);
  return copy;
}

class WinInetProxySettingsBackend : public ProxySettingsBackend {
 public:
  // Fills out only after the system call has succeeded; on failure out keeps its old contents and
  // error gets the Win32 code.
  bool Query(PerConnectionProxyOptions& out, std::uint32_t& error) override {
    if (!Api().query) {
      error = ERROR_PROC_NOT_FOUND;
      return false;
    }
    INTERNET_PER_CONN_OPTIONW options[4] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr;  // the LAN settings
    list.dwOptionCount = 4;
    list.pOptions = options;
    DWORD size = sizeof list;
    if (!Api().query(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &size)) {
      error = GetLastError();
      return false;
    }
    // WinINet fills the slots in place, so these indexes must follow the order of the dwOption
    // values set above.
    out.flags = options[0].Value.dwValue;
    out.proxy_server = TakeGlobalString(options[1].Value.pszValue);
    out.proxy_bypass = TakeGlobalString(options[2].Value.pszValue);
    out.autoconfig_url = TakeGlobalString(options[3].Value.pszValue);
    return true;
  }

  bool Apply(const PerConnectionProxyOptions& in, std::uint32_t& error) override {
    if (!Api().set) {
      error = ERROR_PROC_NOT_FOUND;
      return false;
    }
    // Writable copies, because pszValue is not const; they must live until the set call returns.
    // Each copy ends at the first zero character.
    std::wstring server(reinterpret_cast<const wchar_t*>(in.proxy_server.c_str()));
    std::wstring bypass(reinterpret_cast<const wchar_t*>(in.proxy_bypass.c_str()));
    std::wstring script(reinterpret_cast<const wchar_t*>(in.autoconfig_url.c_str()));
    INTERNET_PER_CONN_OPTIONW options[4] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = in.flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = server.data();
    options[2].dwOption = INTERNET_PER_CONN_PROXY_BYPASS;
    options[2].Value.pszValue = bypass.data();
    options[3].dwOption = INTERNET_PER_CONN_AUTOCONFIG_URL;
    options[3].Value.pszValue = script.data();
    INTERNET_PER_CONN_OPTION_LISTW list{};
    list.dwSize = sizeof list;
    list.pszConnection = nullptr;
    list.dwOptionCount = 4;
    list.pOptions = options;
    if (!Api().set(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list)) {
      error = GetLastError();
      return false;
    }
    // The options are stored by now. These two calls tell WinINet that the settings changed and
    // make it read them again; their results are ignored, so Apply returns true even if they fail.
    Api().set(nullptr, INTERNET_OPTION_PROXY_SETTINGS_CHANGED, nullptr, 0);
    Api().set(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
    return true;
  }
};

}  // namespace

ProxySettingsBackend& ProxySettingsBackend::Default() {
  static WinInetProxySettingsBackend backend;
  return backend;
}

}  // namespace vosk::platform
