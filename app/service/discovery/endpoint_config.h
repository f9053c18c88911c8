#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vosk {

class ApiClient;
class DnsResolver;
class EndpointResolver;
class LeanApiClient;
class RescueConfigClient;
struct EndpointSettings;

// The holder of endpoint discovery: the DNS resolver (fixed), the current endpoint resolver
// (replaced by a rescue) and the rescue client. One app-wide instance.
class EndpointConfig : public QObject {
  Q_OBJECT
 public:
  // Built from the built-in endpoint settings.
  explicit EndpointConfig(QObject* parent = nullptr);
  EndpointConfig(const EndpointSettings& settings, QObject* parent = nullptr);
  ~EndpointConfig() override;

  DnsResolver* dnsResolver() const { return dns_; }
  EndpointResolver* resolver() const { return resolver_; }
  RescueConfigClient* rescueClient() const { return rescue_; }

  // Resolves again on the current resolver; the base URL (read resolver()->verified()).
  QCoro::Task<QString> reResolve();
  // Fetches the rescue file; with a new endpoint set it becomes the current resolver and its
  // resolution's base URL is returned. None when no usable file was found.
  QCoro::Task<std::optional<QString>> rescue();

  // Gives the client the current resolver's base URL when it has one.
  void applyApiBase(ApiClient& client) const;
  void applyApiBase(LeanApiClient& client) const;

  // Makes EndpointHealth's counted failures start the recovery (re-resolve, then rescue) over
  // this configuration. isOffline is asked before each recovery (none: never offline); it must
  // not throw. The configuration must outlive the installation (uninstallRecovery, or the
  // destructor, removes it).
  using OfflineProbe = std::function<bool()>;
  void installRecovery(OfflineProbe isOffline = {});
  void uninstallRecovery();

 signals:
  void resolverChanged();

 private:
  DnsResolver* dns_ = nullptr;
  EndpointResolver* resolver_ = nullptr;
  RescueConfigClient* rescue_ = nullptr;
  bool recoveryInstalled_ = false;
};

}  // namespace vosk
