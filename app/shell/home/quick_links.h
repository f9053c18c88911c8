#pragma once
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

#include "app/service/transport/json_text.h"

namespace vosk {

class AppConfigBundleService;

// One web link of the configuration bundle's "app.connection.quick_links".
struct QuickLink {
  QString name;
  QString url;  // never empty
  std::optional<QString> icon;
};

// The quick links of the home page: read from the bundle, their icon address, and opening.
class QuickLinks {
 public:
  static constexpr const char* kConfigKey = "app.connection.quick_links";
  // The favicon service is an outside endpoint, so it is a setting.
  static constexpr const char* kFaviconBaseSetting = "quick_links.favicon_base";
  static inline const QString kDefaultFaviconBase = QStringLiteral("https://www.google.com");

  static QList<QuickLink> fromConfig(const AppConfigBundleService& bundle);
  // A list (or a text holding one) of objects with `url`, `name` and `icon`. Elements that are
  // not objects, have no text `url`, or carry a `name`/`icon` that is not text are skipped.
  static QList<QuickLink> parse(const Json& value);
  static QString iconUrl(const QuickLink& link);
  // "qrc:/assets/images/quick_links/<name>.png" for the exact host of a well-known service.
  static std::optional<QString> assetFor(const QuickLink& link);
  // Hands the link to the system browser (http and https only).
  static bool open(const QuickLink& link);

  // The QML form: a list of {name, url, icon, asset, iconUrl, letter}.
  static QVariantList toVariant(const QList<QuickLink>& links);
};

}  // namespace vosk
