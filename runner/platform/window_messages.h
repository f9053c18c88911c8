#pragma once
// Window messages and handles the host reacts to. On Windows they arrive through the top-level
// window; other systems give the same meaning through their own channels (the glue translates).
#include <cstdint>
#include <optional>

namespace vosk::platform {

using NativeWindow = void*;  // HWND on Windows

inline constexpr std::uint32_t kWmDestroy = 0x0002;
inline constexpr std::uint32_t kWmQueryEndSession = 0x0011;
inline constexpr std::uint32_t kWmEndSession = 0x0016;
inline constexpr std::uint32_t kWmFontChange = 0x001D;
inline constexpr std::uint32_t kWmPowerBroadcast = 0x0218;
inline constexpr std::uint32_t kWmDwmColorizationColorChanged = 0x0320;
inline constexpr std::uint32_t kWmApp = 0x8000;
inline constexpr std::uint32_t kWmAppWake = kWmApp + 1;  // drains the plugin's task queue

inline constexpr std::uintptr_t kPbtApmSuspend = 4;
inline constexpr std::uintptr_t kPbtApmResumeSuspend = 7;
inline constexpr std::uintptr_t kPbtApmResumeAutomatic = 18;

enum class PowerEvent { Suspend, ResumeSuspend, ResumeAutomatic, Other };
// WM_POWERBROADCAST's wparam as an event; std::nullopt for any other message.
std::optional<PowerEvent> DecodePowerBroadcast(std::uint32_t message, std::uintptr_t wparam);

enum class SessionMessage { QueryEnd, Ending, EndCancelled };
// WM_QUERYENDSESSION / WM_ENDSESSION (wparam != 0: the session really ends).
std::optional<SessionMessage> DecodeSessionMessage(std::uint32_t message, std::uintptr_t wparam);

// The top-level (root) ancestor of a window, or the window itself when it has none.
NativeWindow RootWindowOf(NativeWindow window);

}  // namespace vosk::platform
