/*
 * Reduces a link to its name and the query values that this name allows, without storing anything.
 * Codes and tags come out as written; isAcceptableChannel() is a separate test that the caller
 * applies before keeping a tag.
 */
#include "app/referral/links/deep_link_parser.h"

#include <QUrlQuery>

namespace vosk {
namespace {

QString linkName(const QUrl& link) {
  const QString host = link.host(QUrl::FullyDecoded);
  if (!host.isEmpty()) return host.toLower();
  QString path = link.path(QUrl::FullyDecoded);
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  const qsizetype slash = path.indexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.left(slash);
}

// The value of the first key that is present, even when it is empty; none when none is.
std::optional<QString> firstPresent(const QUrlQuery& query, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const QString name = QString::fromLatin1(key);
    if (query.hasQueryItem(name)) return query.queryItemValue(name, QUrl::FullyDecoded);
  }
  return std::nullopt;
}

}  // namespace

DeepLinkRequest DeepLinkParser::parse(const QUrl& link) {
  DeepLinkRequest request;
  request.name = linkName(link);
  const QUrlQuery query(link);
  if (request.name == QLatin1String("open") || request.name == QLatin1String("invite")) {
    request.kind = DeepLinkRequest::Kind::invite;
    request.code = firstPresent(query, {"code"});
  } else if (request.name == QLatin1String("channel")) {
    request.kind = DeepLinkRequest::Kind::channel;
    // The order decides when both keys are present, and it is reversed for registrations.
    // "ref=&channel=abc" gives an empty value here, since a present key wins even without content.
    request.channel = firstPresent(query, {"ref", "channel"});
  } else if (request.name == QLatin1String("register")) {
    request.kind = DeepLinkRequest::Kind::registration;
    request.code = firstPresent(query, {"invite"});
    request.channel = firstPresent(query, {"channel", "ref"});
  }
  // An unknown name leaves the kind at unhandled and both values absent.
  return request;
}

DeepLinkRequest DeepLinkParser::parse(const QString& link) { return parse(QUrl(link, QUrl::TolerantMode)); }

bool DeepLinkParser::isAcceptableChannel(const QString& tag) {
  if (tag.isEmpty() || tag.size() > kMaxChannelLength) return false;
  for (const QChar c : tag) {
    const char16_t u = c.unicode();
    // Plain ranges admit ASCII only; letters and digits of other scripts are refused.
    const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace vosk
