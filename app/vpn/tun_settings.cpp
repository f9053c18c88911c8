/*
 * Accepts three exact lowercase stack names; other spellings and empty text fail.
 */
#include "app/vpn/tun_settings.h"

namespace vosk {

bool TunSettings::isValidStack(const QString& name) {
  return name == QLatin1String("system") || name == QLatin1String("gvisor") || name == QLatin1String("mixed");
}

}  // namespace vosk
