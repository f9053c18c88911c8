#pragma once
#include "app/service/models/server_node.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <functional>
#include <optional>

namespace vosk {

class Clock;
class NodePingService;
class NodeSpeedService;
class ServerListController;
enum class VpnStatus;

// The find-best sheet's content: pick a country, some of its sealed nodes and a measure
// (latency or download speed), test them and switch to the best. Steps only move forward;
// the state lives as long as the sheet. Starting a test is throttled per measure for the whole
// run of the program (60 s for latency, 300 s for speed).
class FindBestSheet : public QObject {
  Q_OBJECT
  Q_PROPERTY(int step READ stepIndex NOTIFY stepChanged)
  Q_PROPERTY(int mode READ modeIndex NOTIFY modeChanged)
  Q_PROPERTY(QVariantList countries READ countries NOTIFY countriesChanged)
  Q_PROPERTY(QVariantList candidates READ candidatesVariant NOTIFY candidatesChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY candidatesChanged)
  Q_PROPERTY(int candidateCount READ candidateCount NOTIFY candidatesChanged)
  Q_PROPERTY(bool allSelected READ allSelected NOTIFY candidatesChanged)
  Q_PROPERTY(int done READ done NOTIFY progressChanged)
  Q_PROPERTY(int total READ total NOTIFY progressChanged)
  Q_PROPERTY(bool stopping READ stopping NOTIFY progressChanged)
  Q_PROPERTY(bool hasBest READ hasBest NOTIFY resultChanged)
  Q_PROPERTY(QString bestName READ bestName NOTIFY resultChanged)
  Q_PROPERTY(QString bestMeasure READ bestMeasure NOTIFY resultChanged)
  Q_PROPERTY(bool bestIsSelected READ bestIsSelected NOTIFY resultChanged)

 public:
  enum class Step { pickCountry, pickNodes, pickMode, running, result };
  enum class Mode { latency, speed };
  static constexpr int kConcurrency = 8;
  static constexpr qint64 kLatencyCooldownMs = 60'000;
  static constexpr qint64 kSpeedCooldownMs = 300'000;
  static constexpr int kMbPerSpeedTest = 20;

  struct Dependencies {
    ServerListController* servers = nullptr;
    NodePingService* ping = nullptr;
    NodeSpeedService* speed = nullptr;
    std::function<VpnStatus()> vpnStatus;  // none: disconnected
    std::function<void(int)> changeTab;
    Clock* clock = nullptr;  // Clock::instance()
  };

  explicit FindBestSheet(Dependencies deps, QObject* parent = nullptr);
  ~FindBestSheet() override;

  // The last starts of each measure, shared by every opening of the sheet.
  static void resetCooldownsForTest();

  Step step() const { return step_; }
  int stepIndex() const { return int(step_); }
  Mode mode() const { return mode_; }
  int modeIndex() const { return int(mode_); }
  QVariantList countries() const;
  const QList<ServerNode>& candidates() const { return candidates_; }
  QVariantList candidatesVariant() const;
  const QSet<qint64>& selectedIds() const { return selected_; }
  int selectedCount() const { return int(selected_.size()); }
  int candidateCount() const { return int(candidates_.size()); }
  bool allSelected() const { return !candidates_.isEmpty() && selected_.size() == candidates_.size(); }
  int done() const { return done_; }
  int total() const { return total_; }
  bool stopping() const { return stopping_; }
  bool hasBest() const { return best_.has_value(); }
  const std::optional<ServerNode>& best() const { return best_; }
  std::optional<int> bestLatencyMs() const { return bestLatencyMs_; }
  std::optional<double> bestMbps() const { return bestMbps_; }
  QString bestName() const { return best_ ? best_->name : QString(); }
  QString bestMeasure() const;
  bool bestIsSelected() const;

  Q_INVOKABLE void pickCountry(const QString& code);
  Q_INVOKABLE void toggleNode(qint64 id);
  // Clears the selection when every candidate is selected, else selects them all.
  Q_INVOKABLE void toggleAll();
  Q_INVOKABLE void continueToMode();
  Q_INVOKABLE void setMode(int mode);
  Q_INVOKABLE void startTest();
  Q_INVOKABLE void stop();
  // The result's button: switches to the best node (or only closes when it is selected).
  Q_INVOKABLE void takeBest();

  QCoro::Task<void> start();
  QCoro::Task<void> runLatency(QList<ServerNode> targets);
  QCoro::Task<void> runSpeed(QList<ServerNode> targets);

 signals:
  void stepChanged();
  void modeChanged();
  void countriesChanged();
  void candidatesChanged();
  void progressChanged();
  void resultChanged();
  void closeRequested();

 private:
  void setStep(Step step);
  bool idle() const;

  Dependencies deps_;
  Clock& clock_;
  Step step_ = Step::pickCountry;
  Mode mode_ = Mode::latency;
  QList<ServerNode> candidates_;
  QSet<qint64> selected_;
  int done_ = 0;
  int total_ = 0;
  std::optional<ServerNode> best_;
  std::optional<int> bestLatencyMs_;
  std::optional<double> bestMbps_;
  bool stopRequested_ = false;
  bool stopping_ = false;
};

}  // namespace vosk
