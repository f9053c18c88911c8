/*
 * Rewrites a URL to plain HTTP on a given address, carrying over only an explicit port and the
 * encoded path; a query is dropped.
 */
#include "app/service/discovery/rescue_config.h"

#include "app/service/discovery/ipv4.h"

#include <QUrl>

namespace vosk {

bool RescueConfig::isIpv4Literal(const QString& host) { return Ipv4::isLiteral(host); }

QString RescueConfig::ipUrl(const QString& address, const QString& url) {
  const QUrl parsed(url);
  QString out = QStringLiteral("http://") + address;
  if (parsed.port() != -1) out += u':' + QString::number(parsed.port());
  return out + parsed.path(QUrl::FullyEncoded);
}

}  // namespace vosk
