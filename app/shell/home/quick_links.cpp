/*
 * Turns the bundle's list of web links into records and then into the maps that QML reads.
 * fromConfig hands the configured value to parse, which drops unusable entries; toVariant gives
 * each link a bundled image if its host is in the icon table, an icon address and a fallback
 * letter. The icon address is only built as text, and nothing is fetched here.
 */
#include "app/shell/home/quick_links.h"

#include <QHash>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantMap>

#include "app/foundation/build_settings.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/shell/common/external_url.h"

namespace vosk {
namespace {

const QHash<QString, QString>& iconTable() {
  static const QHash<QString, QString> table = {
      {QStringLiteral("www.google.com"), QStringLiteral("google")},
      {QStringLiteral("www.youtube.com"), QStringLiteral("youtube")},
      {QStringLiteral("chat.openai.com"), QStringLiteral("chatgpt")},
      {QStringLiteral("chatgpt.com"), QStringLiteral("chatgpt")},
      {QStringLiteral("x.com"), QStringLiteral("x")},
      {QStringLiteral("www.instagram.com"), QStringLiteral("instagram")},
      {QStringLiteral("web.telegram.org"), QStringLiteral("telegram")},
      {QStringLiteral("github.com"), QStringLiteral("github")},
      {QStringLiteral("www.netflix.com"), QStringLiteral("netflix")},
      {QStringLiteral("claude.ai"), QStringLiteral("claude")},
      {QStringLiteral("web.whatsapp.com"), QStringLiteral("whatsapp")},
      {QStringLiteral("discord.com"), QStringLiteral("discord")},
      {QStringLiteral("www.reddit.com"), QStringLiteral("reddit")},
      {QStringLiteral("open.spotify.com"), QStringLiteral("spotify")},
      {QStringLiteral("www.facebook.com"), QStringLiteral("facebook")},
      {QStringLiteral("www.notion.so"), QStringLiteral("notion")},
      {QStringLiteral("drive.google.com"), QStringLiteral("google_drive")},
      {QStringLiteral("www.wikipedia.org"), QStringLiteral("wikipedia")},
      {QStringLiteral("medium.com"), QStringLiteral("medium")},
      {QStringLiteral("store.steampowered.com"), QStringLiteral("steam")},
      {QStringLiteral("www.twitch.tv"), QStringLiteral("twitch")},
  };
  return table;
}

// QUrl gives the host in lower case and without the port, as the table lookup needs; a text
// without a scheme has an empty host.
QString hostOf(const QString& url) { return QUrl(url.trimmed()).host(); }

// A missing or null member is allowed and gives nullopt. A member of another type gives nullopt
// too but sets bad, which is never cleared here, so one flag can gather the result of several
// calls.
std::optional<QString> optionalText(const Json& object, const char* key, bool* bad) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    *bad = true;
    return std::nullopt;
  }
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QList<QuickLink> QuickLinks::fromConfig(const AppConfigBundleService& bundle) {
  const auto list = AppConfigBundleService::readList(bundle.item(QString::fromLatin1(kConfigKey)));
  return list ? parse(*list) : QList<QuickLink>{};
}

QList<QuickLink> QuickLinks::parse(const Json& value) {
  QList<QuickLink> out;
  // The value goes through readList here as well, because parse also accepts a text that holds a
  // list.
  std::optional<Json> list = AppConfigBundleService::readList(value);
  if (!list) return out;
  for (const Json& element : *list) {
    if (!element.is_object()) continue;
    // A fresh flag for each entry, so that a bad one does not drop those after it.
    bool bad = false;
    const auto url = optionalText(element, "url", &bad);
    const auto name = optionalText(element, "name", &bad);
    const auto icon = optionalText(element, "icon", &bad);
    // An entry with a non-text member follows no rule of the configuration: it is left out
    // rather than guessed at.
    if (bad || !url || url->trimmed().isEmpty()) continue;
    // Only the url is required: an entry with nothing else gets an empty name and no icon.
    out.append(QuickLink{name.value_or(QString()), *url, icon});
  }
  return out;
}

QString QuickLinks::iconUrl(const QuickLink& link) {
  // A configured icon is used as it stands, and no address is built.
  if (link.icon) return *link.icon;
  QString host = hostOf(link.url);
  const QStringList labels = host.split(QLatin1Char('.'));
  // Keeps the last two labels: chat.openai.com becomes openai.com, while github.com has only two
  // and stays whole.
  if (labels.size() > 2) host = labels.mid(labels.size() - 2).join(QLatin1Char('.'));
  // The setting may end in slashes; they are cut so that the joined path starts with exactly one.
  QString base = BuildSettings::string(QString::fromLatin1(kFaviconBaseSetting), kDefaultFaviconBase);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("domain"), host);
  return base + QStringLiteral("/s2/favicons?") + query.toString(QUrl::FullyEncoded) + QStringLiteral("&sz=64");
}

std::optional<QString> QuickLinks::assetFor(const QuickLink& link) {
  const auto it = iconTable().constFind(hostOf(link.url));
  if (it == iconTable().constEnd()) return std::nullopt;
  return QStringLiteral("qrc:/assets/images/quick_links/") + *it + QStringLiteral(".png");
}

bool QuickLinks::open(const QuickLink& link) { return ExternalUrl::open(link.url); }

QVariantList QuickLinks::toVariant(const QList<QuickLink>& links) {
  QVariantList out;
  for (const QuickLink& link : links) {
    QVariantMap m;
    m.insert(QStringLiteral("name"), link.name);
    m.insert(QStringLiteral("url"), link.url);
    // A host outside the icon table gives an empty asset; iconUrl is filled in either way.
    m.insert(QStringLiteral("asset"), assetFor(link).value_or(QString()));
    m.insert(QStringLiteral("iconUrl"), iconUrl(link));
    // A name of " github " gives the letter G, and an empty or blank one gives a question mark.
    const QString trimmed = link.name.trimmed();
    m.insert(QStringLiteral("letter"), trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
    out.append(m);
  }
  return out;
}

}  // namespace vosk
