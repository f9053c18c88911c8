#pragma once
// Whether TCP gets through the tunnel: connections to three public HTTPS hosts at once (one of
// them reachable from mainland China), each with a 5 s limit, closed as soon as they open. The
// hosts are the build setting "firewall_probe.hosts" ("host:port" texts).
#include <QStringList>

#include <QCoro/QCoroTask>

namespace vosk {

class FirewallProbe {
 public:
  static constexpr qint64 kConnectTimeoutMs = 5'000;
  static constexpr const char* kHostsSetting = "firewall_probe.hosts";

  static QStringList hosts();
  // True as soon as one connection opens; false once all failed. Without a host to try there is
  // no verdict against the firewall: true.
  static QCoro::Task<bool> run(QStringList hosts);
};

}  // namespace vosk
