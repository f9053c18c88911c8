#pragma once
// The pieces of the host's start that need no UI toolkit: the process arguments as UTF-8, the
// start-minimised flag and the deep-link URL scheme registration.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runner/platform/user_registry.h"

namespace vosk {

inline constexpr const char* kSingleInstanceName = "Global\\VoskVPN-Singleton";
inline constexpr const char16_t* kMainWindowTitle = u"VoskVPN";
// The class of the main window; a second start looks for class and title together.
inline constexpr const char16_t* kMainWindowClass = u"VOSKVPN_MAIN_WINDOW";
inline constexpr const char* kMainWindowTitleUtf8 = "VoskVPN";
inline constexpr const char* kAlreadyRunningText = "VoskVPN 已在运行。";
inline constexpr const char* kUrlScheme = "qzbvoskapp";
inline constexpr const char* kUrlSchemeKey = "Software\\Classes\\qzbvoskapp";
inline constexpr const char* kUrlSchemeCommandKey = "Software\\Classes\\qzbvoskapp\\shell\\open\\command";
inline constexpr const char16_t* kUrlSchemeDescription = u"VoskVPN Deep Link";
inline constexpr const char* kStartMinimizedArgument = "--minimized";
// Main window geometry in logical pixels.
inline constexpr int kMainWindowX = 10;
inline constexpr int kMainWindowY = 10;
inline constexpr int kMainWindowWidth = 640;
inline constexpr int kMainWindowHeight = 720;

// One argument as UTF-8; an argument holding an invalid UTF-16 sequence (an unpaired
// surrogate) becomes an empty string, keeping its place in the list.
std::string ArgumentToUtf8(std::u16string_view argument);
// The arguments after the program path, in order.
std::vector<std::string> ArgumentsAsUtf8(const std::vector<std::u16string>& arguments_after_program);
// True when an argument equals "--minimized" exactly.
bool IsStartMinimized(const std::vector<std::string>& arguments);
// The first argument that is a link of the application's scheme ("qzbvoskapp:" in any letter
// case), or the empty string: what a second start hands over to the first.
std::string FindLinkArgument(const std::vector<std::string>& arguments);

// The command the URL scheme runs: the program's full path in quotes, a blank and "%1" in quotes.
std::u16string UrlSchemeCommand(const std::filesystem::path& executable);
// Writes the scheme key with its default value and "URL Protocol", then (only when the scheme
// key was created) the command key. Failures are ignored: the keys are rewritten at every start.
void RegisterUrlScheme(platform::UserRegistry& registry, const std::filesystem::path& executable);

}  // namespace vosk
