/*
 * Builds the what() text of the two channel errors, while PlatformException also keeps its parts
 * for separate reading.
 */
#include "app/vpn/platform_exception.h"

namespace vosk {

namespace {
std::string describe(const QString& code, const std::optional<QString>& message) {
  return QStringLiteral("PlatformException(%1, %2)").arg(code, message.value_or(QString())).toStdString();
}
}  // namespace

// The base class is initialised before the members, so describe() reads code and message before
// they are moved away.
PlatformException::PlatformException(QString code, std::optional<QString> message, QString details)
    : std::runtime_error(describe(code, message)),
      code_(std::move(code)),
      message_(std::move(message)),
      details_(std::move(details)) {}

// RegionService recognises this error by finding "MissingPlugin" in what(), so the prefix must
// stay.
MissingPluginException::MissingPluginException(const QString& method)
    : std::runtime_error(QStringLiteral("MissingPluginException(No implementation found for method %1)")
                             .arg(method)
                             .toStdString()) {}

}  // namespace vosk
