/*
 * Computes fields of a start request from stored settings, the clock and the endpoint data. The
 * functions keep no state, so they can be called in any order.
 */
#include "app/vpn/core_config_inputs.h"

#include "app/foundation/clock.h"
#include "app/foundation/local_storage.h"
#include "app/vpn/direct_domain_rules.h"

#include <QRegularExpression>
#include <QUrl>

namespace vosk {

bool CoreConfigInputs::coreFileLogEnabled(LocalStorage& storage, const Clock& clock) {
  // The disable switch wins even while a capture window is open.
  if (storage.readBool(QStringLiteral("core.file_log_disabled"), false)) return false;
  const qint64 until = storage.readInt(QStringLiteral("core.log_capture_until"), 0);
  // The window's end is in seconds and the clock in milliseconds: with until = 100, 99999 ms gives
  // 99 and logs, 100000 ms gives 100 and does not.
  return until > 0 && clock.nowMs() / 1000 < until;
}

QStringList CoreConfigInputs::userDirectDomains(CoreRegion region, RoutingMode routing, const QStringList& stored) {
  if (region != CoreRegion::cn || routing != RoutingMode::smart) return {};
  return DirectDomainRules::sanitizeList(stored);
}

CoreConfigInputs::DirectLists CoreConfigInputs::directLists(const std::optional<Endpoints>& endpoints,
                                                            const QStringList& echoHosts) {
  DirectLists lists;
  if (!endpoints) {
    lists.domains = echoHosts;
    return lists;
  }
  static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
  const QString host = QUrl(endpoints->apiBaseUrl).host();
  // Only a dotted IPv4 host is taken from the base address; a host name there goes into neither
  // list.
  if (ipv4.match(host).hasMatch()) lists.ips << host;
  auto add = [&lists](const QString& domain) {
    if (!domain.isEmpty() && !lists.domains.contains(domain)) lists.domains << domain;
  };
  // The first occurrence fixes an entry's position, so relay domains come first and echo hosts
  // last.
  for (const QString& d : endpoints->relayDomains) add(d);
  for (const QString& d : endpoints->apiDirectDomains) add(d);
  add(endpoints->defaultApiHost);
  for (const QString& d : echoHosts) add(d);
  return lists;
}

}  // namespace vosk
