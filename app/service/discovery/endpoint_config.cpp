/*
 * Owns the current endpoint resolver together with the DNS resolver and rescue client behind it,
 * and hands the resolved base URL to the API clients. Resolution normally races the current
 * resolver. A rescue fetches another configuration, builds a new resolver from it, swaps that in
 * and races it at once. The swap comes before the race, so the new resolver stays current however
 * the race ends.
 */
#include "app/service/discovery/endpoint_config.h"

#include "app/service/transport/api_client.h"
#include "app/service/discovery/dns_resolver.h"
#include "app/service/discovery/endpoint_health.h"
#include "app/service/discovery/endpoint_resolver.h"
#include "app/service/discovery/endpoint_settings.h"
#include "app/service/transport/lean_api_client.h"
#include "app/service/discovery/rescue_config_client.h"

#include <QPointer>

namespace vosk {

EndpointConfig::EndpointConfig(QObject* parent) : EndpointConfig(EndpointSettings::load(), parent) {}

EndpointConfig::EndpointConfig(const EndpointSettings& s, QObject* parent) : QObject(parent) {
  // Created first because both the endpoint resolver and the rescue client are given it.
  dns_ = new DnsResolver(s.dohResolvers, this);
  resolver_ = new EndpointResolver(s.defaultHost(), s.directDomains, dns_, s.relayDomains, s.relayIps, this);
  resolver_->setPorts(s.httpsPorts, s.httpPorts);
  rescue_ = new RescueConfigClient(dns_, this);
  rescue_->setLocations(s.rescueLocations);
  rescue_->setKeys(s.rescueAesKey, s.rescueVerifyKey);
}

EndpointConfig::~EndpointConfig() {
  if (recoveryInstalled_) EndpointHealth::instance().uninstallRecovery(this);
}

QCoro::Task<QString> EndpointConfig::reResolve() {
  // The resolver may be replaced by a rescue while this one races; it stays alive for the race.
  QPointer<EndpointResolver> resolver(resolver_);
  QString url = co_await resolver->resolve();
  co_return url;
}

QCoro::Task<std::optional<QString>> EndpointConfig::rescue() {
  QPointer<EndpointConfig> self(this);
  const std::optional<RescueConfig> config = co_await rescue_->fetch();
  // The configuration may be destroyed during the fetch. Leaving here also keeps the current
  // resolver when nothing usable was fetched.
  if (!self || !config || !config->hasEndpoints()) co_return std::nullopt;

  // An empty list makes this resolver use the built-in DNS-over-HTTPS servers.
  auto* dns = new DnsResolver(config->doh, this);
  QStringList direct;
  if (!config->cf.isEmpty()) direct << config->cf;
  if (!config->cft.isEmpty()) direct << config->cft;
  // Without a cf value the built-in default host is kept.
  const QString defaultHost = config->cf.isEmpty() ? EndpointSettings::load().defaultHost() : config->cf;
  QStringList relayDomains;
  if (!config->relayDomain.isEmpty()) relayDomains << config->relayDomain;
  auto* resolver = new EndpointResolver(defaultHost, direct, dns, relayDomains, config->relayIps, this);
  // The old resolver and its own DNS resolver (when a rescue made them) go once nothing uses them.
  EndpointResolver* old = resolver_;
  resolver_ = resolver;
  if (old) {
    DnsResolver* oldDns = old->dnsResolver();
    old->deleteLater();
    // The first rescue finds dns_ here and keeps it, since the rescue client goes on using it. A
    // second rescue finds the DNS resolver made by the first and releases it.
    if (oldDns && oldDns != dns_) oldDns->deleteLater();
  }
  // Emitted before the race, so listeners can switch to the new resolver before it has finished
  // resolving.
  emit resolverChanged();
  QPointer<EndpointResolver> current(resolver);
  QString url = co_await current->resolve();
  co_return std::optional<QString>(url);
}

void EndpointConfig::applyApiBase(ApiClient& client) const {
  // Until a base URL is known, the client keeps the one it has.
  if (resolver_ && !resolver_->baseUrl().isEmpty()) client.setBaseUrl(resolver_->baseUrl());
}

void EndpointConfig::applyApiBase(LeanApiClient& client) const {
  if (resolver_ && !resolver_->baseUrl().isEmpty()) client.setBaseUrl(resolver_->baseUrl());
}

void EndpointConfig::installRecovery(OfflineProbe isOffline) {
  EndpointHealth::instance().installRecovery(this, std::move(isOffline));
  // Tells the destructor to uninstall the recovery, so that it does not outlive this object.
  recoveryInstalled_ = true;
}

void EndpointConfig::uninstallRecovery() {
  EndpointHealth::instance().uninstallRecovery(this);
  recoveryInstalled_ = false;
}

}  // namespace vosk
