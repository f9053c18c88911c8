#pragma once
// Enumerations owned by the application foundation, with their value names.
#include "app/foundation/enum_names.h"

// GNU dialects (and moc's predefined macros) define `linux`, which would break the platform
// value of the same name; portable code tests __linux__ instead.
#ifdef linux
#undef linux
#endif

namespace vosk {

// The build flavor. This build always runs `prod`; the others are development flavors.
enum class AppFlavor { prod, dev, staging };

// The value name is sent as the request header X-App-Platform.
enum class AppPlatform { ios, macos, android, linux, windows };

// How a newer version reaches the user.
enum class UpdateStrategy { appstore, playstore, downloadAndRun };

// The user's language choice; declared in this order (compared by position).
enum class LocaleMode { system, zhCN, zhTW, enUS, jaJP, koKR };

// The appearance choice; only read at load in this build.
enum class ThemeMode { system, light, dark };

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::AppFlavor, "prod", "dev", "staging");
VOSK_ENUM_NAMES(vosk::AppPlatform, "ios", "macos", "android", "linux", "windows");
VOSK_ENUM_NAMES(vosk::UpdateStrategy, "appstore", "playstore", "downloadAndRun");
VOSK_ENUM_NAMES(vosk::LocaleMode, "system", "zhCN", "zhTW", "enUS", "jaJP", "koKR");
VOSK_ENUM_NAMES(vosk::ThemeMode, "system", "light", "dark");
