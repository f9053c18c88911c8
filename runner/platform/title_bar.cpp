/*
 * Reads the app theme value anew on each call, so a changed setting shows next time; any nonzero
 * number counts as light.
 */
#include "runner/platform/title_bar.h"

#include "runner/platform/user_registry.h"

namespace vosk::platform {

std::optional<bool> AppsUseLightTheme() {
  auto value = UserRegistry::Default().ReadDword("Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                                 "AppsUseLightTheme");
  if (!value) return std::nullopt;
  return *value != 0;
}

}  // namespace vosk::platform
