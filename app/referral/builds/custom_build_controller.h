#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <optional>

#include "app/foundation/clock.h"
#include "app/service/models/custom_build.h"

namespace vosk {

class InviteRepository;

// A partner's custom client builds for one of their invitation codes: the provider's status,
// the platforms the user picked, ordering and following the builds (a status fetch every 60 s
// while any build is pending or building).
class CustomBuildController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool triggering READ triggering NOTIFY triggeringChanged)
  Q_PROPERTY(bool hasStatus READ hasStatus NOTIFY statusChanged)
  Q_PROPERTY(qint64 selectedCode READ selectedCodeId NOTIFY selectedCodeChanged)
  Q_PROPERTY(QStringList selectedPlatforms READ selectedPlatforms NOTIFY selectionChanged)
  Q_PROPERTY(QString appVersion READ appVersionText NOTIFY appVersionChanged)
  // Per platform row: platform, title, version, selectable, selected, state ("download",
  // "building", "failed", "select" or ""), olderDownloads.
  Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
  Q_PROPERTY(bool pageShown READ pageShown WRITE setPageShown NOTIFY pageShownChanged)
  // "maintenance", "allBuilt", "updateRequired" or "trigger".
  Q_PROPERTY(QString action READ action NOTIFY rowsChanged)
  Q_PROPERTY(bool runningHint READ runningHint NOTIFY rowsChanged)
  // The code picker is locked once the provider bound builds to a code.
  Q_PROPERTY(bool codeLocked READ codeLocked NOTIFY rowsChanged)

 public:
  static constexpr qint64 kPollMs = 60'000;

  struct Source {
    std::function<QCoro::Task<CustomBuildStatus>(qint64 codeId)> status;
    std::function<QCoro::Task<QList<CustomBuild>>(qint64 codeId, QStringList platforms, QString appVersion)> trigger;
    // The package's version name, read when asked.
    std::function<QString()> appVersion;
    static Source over(InviteRepository* repository);
  };

  explicit CustomBuildController(Source source, QObject* parent = nullptr);
  ~CustomBuildController() override;

  // Asks the package information for the version (the start of the controller).
  void onInit();
  void onClose();

  bool loading() const { return loading_; }
  bool triggering() const { return triggering_; }
  bool hasStatus() const { return status_.has_value(); }
  const std::optional<CustomBuildStatus>& status() const { return status_; }
  std::optional<qint64> selectedCode() const { return selectedCode_; }
  qint64 selectedCodeId() const { return selectedCode_.value_or(-1); }
  QStringList selectedPlatforms() const { return selected_; }
  std::optional<QString> appVersion() const { return appVersion_; }
  QString appVersionText() const { return appVersion_.value_or(QString()); }
  bool polling() const { return poll_.active(); }
  // Whether the page is on screen (its window shown): the status poll rests while it is not,
  // and fetches at once when it is back.
  bool pageShown() const { return pageShown_; }
  void setPageShown(bool shown);

  QVariantList rows() const;
  QString action() const;
  bool runningHint() const;
  bool codeLocked() const;

  // The screen's automatic choice: keeps a loaded status of the same code.
  Q_INVOKABLE void selectCode(qint64 id);
  // The user's choice in the code picker: starts over for that code.
  Q_INVOKABLE void pickCode(qint64 id);
  // A row tap on a selectable platform.
  Q_INVOKABLE void togglePlatform(const QString& platform);
  // What a row tap opens when the platform is not selectable: the download rows (label, url)
  // of its current completed builds and then its older completed ones; empty: nothing opens.
  Q_INVOKABLE QVariantList downloadsFor(const QString& platform, bool olderOnly) const;
  Q_INVOKABLE void triggerNow();

  QCoro::Task<void> fetchStatus();
  QCoro::Task<void> trigger();

 signals:
  void loadingChanged();
  void triggeringChanged();
  void statusChanged();
  void selectedCodeChanged();
  void selectionChanged();
  void appVersionChanged();
  void rowsChanged();
  void pageShownChanged();

 private:
  void setLoading(bool value);
  void setStatus(std::optional<CustomBuildStatus> status);
  void setSelectedCode(qint64 id);
  void clearSelection();
  void updatePolling();
  void startPolling();
  void stopPolling();
  void schedulePoll();

  Source source_;
  std::optional<CustomBuildStatus> status_;
  bool loading_ = true;
  bool triggering_ = false;
  QStringList selected_;
  std::optional<qint64> selectedCode_;
  std::optional<QString> appVersion_;
  TimerHandle poll_;
  bool switchedToUsedCode_ = false;
  bool closed_ = false;
  bool pageShown_ = true;
  bool pollResting_ = false;  // polling, but held while the page is hidden
};

}  // namespace vosk
