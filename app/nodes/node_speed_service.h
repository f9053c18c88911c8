#pragma once
#include "app/foundation/session_ports.h"
#include "app/service/models/server_node.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace vosk {

class NodeProbeChannel;

// Measures the download speed through one node with the host's `speedtest.run`, one test at a
// time, and keeps each node's last successful result for the screens.
class NodeSpeedService : public QObject, public AccountResetAt<AccountResetSlot::nodeSpeedService> {
  Q_OBJECT
  Q_PROPERTY(QVariant testing READ testingVariant NOTIFY testingChanged)
  Q_PROPERTY(QVariantMap results READ resultsVariant NOTIFY resultsChanged)

 public:
  static constexpr qint64 kMaxBytes = 20'971'520;
  static constexpr const char* kDefaultUrlSetting = "speedtest.url";
  static constexpr const char* kBuiltInUrl = "https://speed.cloudflare.com/__down?bytes=20971520";

  // Bytes per second as the application counts it (the host's speed_bps tripled); -1: unknown.
  struct SpeedResult {
    qint64 speed = -1;
    std::optional<QString> error;
  };

  explicit NodeSpeedService(NodeProbeChannel* channel = nullptr, QObject* parent = nullptr);

  // None at once when the node is not sealed or another test runs.
  QCoro::Task<std::optional<SpeedResult>> testNode(ServerNode node);
  // Never fails: a failed call or an unreadable reply gives -1 with the error's text.
  QCoro::Task<SpeedResult> run(ServerNode node, QString url);
  // The configuration bundle's test address, else the build's.
  static QString testUrl();

  std::optional<qint64> testing() const { return testing_; }
  const QHash<qint64, SpeedResult>& results() const { return results_; }
  QVariant testingVariant() const { return testing_ ? QVariant(*testing_) : QVariant(); }
  QVariantMap resultsVariant() const;

  void resetForLogout() override { reset(); }
  void reset();

 signals:
  void testingChanged();
  void resultsChanged();

 private:
  NodeProbeChannel* channel_;
  std::optional<qint64> testing_;
  QHash<qint64, SpeedResult> results_;
  int generation_ = 0;
};

}  // namespace vosk
