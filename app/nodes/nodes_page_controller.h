#pragma once
#include "app/service/data/connect_preflight_port.h"
#include "app/service/models/server_node.h"
#include "app/shell/common/paged_list_controller.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QJSValue>
#include <QPointer>
#include <functional>
#include <optional>

namespace vosk {

class AppConfigBundleService;
class CdnOptimizer;
class Clock;
class LocalStorage;
class NetworkStackProber;
class NodePingService;
class NodeSpeedService;
class NodesListModel;
class ServerListController;
class ServiceRegistry;
enum class VpnStatus;

// The nodes tab's controller: which country is open, the two node preferences, the throttles of
// the probes and the state of a running group ping; it loads the server list for the tab and
// carries out every action of the tab (pings, speed test, switching, the address optimizer).
// Pings and the optimizer pass the subscription gate first, which explains in a dialog why they
// cannot run and leads to a remedy. It owns no node data: the list, the selection and the
// measurements belong to the server list and the probe services.
class NodesPageController : public PagedListController {
  Q_OBJECT
  Q_PROPERTY(QString expandedCountry READ expandedCountryText NOTIFY expandedCountryChanged)
  Q_PROPERTY(bool autoSwitch READ autoSwitch NOTIFY autoSwitchChanged)
  Q_PROPERTY(bool sortByLatency READ sortByLatency NOTIFY sortByLatencyChanged)
  Q_PROPERTY(QString pingingCountry READ pingingCountryText NOTIFY pingingCountryChanged)
  Q_PROPERTY(bool cancellingPing READ cancellingPing NOTIFY cancellingPingChanged)
  Q_PROPERTY(QObject* groups READ groupsObject CONSTANT)
  Q_PROPERTY(QObject* optimizer READ optimizerObject CONSTANT)
  Q_PROPERTY(int nodeCount READ nodeCount NOTIFY nodeCountChanged)
  Q_PROPERTY(bool hasLatency READ hasLatency NOTIFY hasLatencyChanged)
  Q_PROPERTY(bool exportEnabled READ exportEnabled NOTIFY featuresChanged)
  Q_PROPERTY(bool findBestEnabled READ findBestEnabled NOTIFY featuresChanged)
  Q_PROPERTY(bool cdnOptimizeEnabled READ cdnOptimizeEnabled NOTIFY featuresChanged)

 public:
  static constexpr const char* kAutoSwitchKey = "auto_switch_node";
  static constexpr const char* kSortKey = "nodes.sort_by_latency";
  static constexpr qint64 kNodePingCooldownMs = 30'000;
  static constexpr qint64 kGroupPingCooldownMs = 60'000;
  static constexpr qint64 kSwitchPauseMs = 300;
  static constexpr qint64 kReconnectPauseMs = 200;
  static constexpr int kSpeedTestMb = 20;

  struct Dependencies {
    ServerListController* servers = nullptr;
    NodePingService* ping = nullptr;
    NodeSpeedService* speed = nullptr;
    CdnOptimizer* optimizer = nullptr;  // none: no optimize rows
    NetworkStackProber* prober = nullptr;
    LocalStorage* storage = nullptr;
    AppConfigBundleService* bundle = nullptr;  // none: every flag at its default
    ConnectPreflightPort* gate = nullptr;      // the subscription checks the connect press runs too
    ConnectGateActions gateActions;            // where the gate's dialogs lead
    std::function<VpnStatus()> vpnStatus;      // none: disconnected
    QObject* vpnStatusNotifier = nullptr;      // its statusChanged() refreshes the tiles' enabled look
    std::function<QCoro::Task<void>()> disconnect;
    std::function<QCoro::Task<void>()> connectGuarded;
    std::function<void(int)> changeTab;
    Clock* clock = nullptr;  // Clock::instance()
  };

  explicit NodesPageController(Dependencies deps, QObject* parent = nullptr);
  ~NodesPageController() override;

  // The tab shell's wiring: the registered services, the tabs and the home tab's flows.
  static Dependencies fromRegistry(ServiceRegistry& registry, std::function<void(int)> changeTab,
                                   ConnectGateActions gateActions);

  // The app-wide services; none once they are gone (the page may outlive them at exit).
  ServerListController* servers() const;
  NodePingService* ping() const;
  NodeSpeedService* speed() const;
  CdnOptimizer* optimizer() const;
  NetworkStackProber* prober() const;
  NodesListModel* groups() const { return groups_; }

  const std::optional<QString>& expandedCountry() const { return expandedCountry_; }
  QString expandedCountryText() const { return expandedCountry_.value_or(QString()); }
  bool autoSwitch() const { return autoSwitch_; }
  bool sortByLatency() const { return sortByLatency_; }
  const std::optional<QString>& pingingCountry() const { return pingingCountry_; }
  QString pingingCountryText() const { return pingingCountry_.value_or(QString()); }
  bool cancellingPing() const { return cancellingPing_; }
  bool isPingCancelled() const { return cancelRequested_; }
  int nodeCount() const;
  bool hasLatency() const;
  bool exportEnabled() const;
  bool findBestEnabled() const;
  bool cdnOptimizeEnabled() const;
  bool vpnIdle() const;

  // Loads the server list through the page state (loading, loaded, error). Never throws.
  QCoro::Task<void> refreshTask();
  QCoro::Task<void> setSortByLatency(bool on);
  QCoro::Task<void> setAutoSwitch(bool on);
  Q_INVOKABLE void toggleCountry(const QString& code);
  void setExpandedCountry(std::optional<QString> code);

  // Some node of the country names a content-delivery provider.
  bool countryHasCdnNode(const QString& code) const;
  // The first of the codes that can be optimized, when the optimizer is there and switched on.
  std::optional<QString> firstCdnCountry(const QList<QString>& codes) const;

  // True when the action must not run (after its toast or dialog).
  QCoro::Task<bool> gate();
  // True (after the cooldown toast) while less than `durationMs` has passed since `sinceMono`.
  bool cooldownActive(std::optional<qint64> sinceMono, qint64 durationMs);

  QCoro::Task<void> pingNode(ServerNode node);
  QCoro::Task<void> pingCountry(QString code);
  void cancelPing();
  QCoro::Task<void> speedTestNode(ServerNode node);
  QCoro::Task<void> switchTo(ServerNode node);
  QCoro::Task<void> optimizeCountry(QString code);
  void cancelOptimize();
  void renewPlan();

  // QML: the actions by node id or country code; each runs without being awaited.
  Q_INVOKABLE void refresh(const QJSValue& onDone = QJSValue());
  Q_INVOKABLE void toggleSort();
  Q_INVOKABLE void setAutoSwitchFromView(bool on);
  Q_INVOKABLE void pingNodeById(qint64 id);
  Q_INVOKABLE void pingGroup(const QString& code);
  Q_INVOKABLE void cancelGroupPing() { cancelPing(); }
  Q_INVOKABLE void speedTestById(qint64 id);
  Q_INVOKABLE void switchToId(qint64 id);
  Q_INVOKABLE void optimizeGroup(const QString& code);
  Q_INVOKABLE void cancelOptimizeFromView() { cancelOptimize(); }
  // The node of an id in the server list, if any.
  std::optional<ServerNode> nodeById(qint64 id) const;

  QObject* groupsObject() const;
  QObject* optimizerObject() const;

 signals:
  void expandedCountryChanged();
  void autoSwitchChanged();
  void sortByLatencyChanged();
  void pingingCountryChanged();
  void cancellingPingChanged();
  void nodeCountChanged();
  void hasLatencyChanged();
  void featuresChanged();

 protected:
  void onOpen() override;

 private:
  void setPingingCountry(std::optional<QString> code);
  void setCancellingPing(bool on);
  static void info(const char* key, const QList<QPair<QString, QString>>& params = {});

  Dependencies deps_;
  QPointer<ServerListController> servers_;
  QPointer<NodePingService> ping_;
  QPointer<NodeSpeedService> speed_;
  QPointer<CdnOptimizer> optimizer_;
  QPointer<NetworkStackProber> prober_;
  QPointer<AppConfigBundleService> bundle_;
  Clock& clock_;
  NodesListModel* groups_ = nullptr;
  std::optional<QString> expandedCountry_;
  bool autoSwitch_ = false;
  bool sortByLatency_ = false;
  QHash<qint64, qint64> lastNodePing_;  // monotonic ms
  std::optional<qint64> lastGroupPing_;
  std::optional<QString> pingingCountry_;
  bool cancellingPing_ = false;
  bool cancelRequested_ = false;
  int lastNodeCount_ = 0;
  bool lastHasLatency_ = false;
};

}  // namespace vosk
