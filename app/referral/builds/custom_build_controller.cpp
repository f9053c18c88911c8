/*
 * Follows a partner's build status for one code and derives the rows, the action and the polling
 * from it. Choosing a code starts fetchStatus, which stores the reply through setStatus and lets
 * updatePolling start or stop the timer; trigger orders the picked platforms and then fetches
 * again. Rows are computed on each read from status_, selected_ and appVersion_, so a change to
 * one of these must emit rowsChanged. The coroutines can resume after the object is gone, so they
 * test a QPointer before touching members.
 */
#include "app/referral/builds/custom_build_controller.h"

#include <QPointer>
#include <utility>
#include <QVariantMap>

#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/referral/builds/custom_build_rules.h"
#include "app/service/data/invite_repository.h"
#include "app/referral/referral_errors.h"

#include <QCoreApplication>

namespace vosk {

// The lambdas hold the bare repository pointer, so the repository must outlive every controller
// that uses this source.
CustomBuildController::Source CustomBuildController::Source::over(InviteRepository* repository) {
  Source s;
  s.status = [repository](qint64 id) { return repository->buildStatus(id); };
  s.trigger = [repository](qint64 id, QStringList platforms, QString version) {
    return repository->buildTrigger(id, std::move(platforms), std::move(version));
  };
  s.appVersion = [] { return QCoreApplication::applicationVersion(); };
  return s;
}

CustomBuildController::CustomBuildController(Source source, QObject* parent) : QObject(parent), source_(std::move(source)) {}

CustomBuildController::~CustomBuildController() { onClose(); }

// Without a version function appVersion_ stays empty, and isSelectable then refuses every
// platform.
void CustomBuildController::onInit() {
  if (!source_.appVersion) return;
  appVersion_ = source_.appVersion();
  emit appVersionChanged();
  emit rowsChanged();
}

// closed_ is not reset: a status reply that arrives later is dropped, and startPolling refuses to
// start. The destructor calls this too, so it must stand being run twice.
void CustomBuildController::onClose() {
  closed_ = true;
  stopPolling();
}

void CustomBuildController::setLoading(bool value) {
  if (loading_ == value) return;
  loading_ = value;
  emit loadingChanged();
}

void CustomBuildController::setStatus(std::optional<CustomBuildStatus> status) {
  status_ = std::move(status);
  emit statusChanged();
  emit rowsChanged();
}

void CustomBuildController::setSelectedCode(qint64 id) {
  selectedCode_ = id;
  emit selectedCodeChanged();
}

void CustomBuildController::clearSelection() {
  if (selected_.isEmpty()) return;
  selected_.clear();
  emit selectionChanged();
  emit rowsChanged();
}

// A selected code whose status is missing is fetched again. On a change of code the old status
// stays until the reply comes, whereas pickCode drops it at once and so empties the rows.
void CustomBuildController::selectCode(qint64 id) {
  if (selectedCode_ == id && status_) return;
  setSelectedCode(id);
  clearSelection();
  detachTask(fetchStatus(), QStringLiteral("custom build status"));
}

void CustomBuildController::pickCode(qint64 id) {
  if (selectedCode_ == id) return;
  setSelectedCode(id);
  setStatus(std::nullopt);
  clearSelection();
  detachTask(fetchStatus(), QStringLiteral("custom build status"));
}

void CustomBuildController::togglePlatform(const QString& platform) {
  if (!status_ || !CustomBuildRules::isSelectable(*status_, platform, appVersion_)) return;
  if (selected_.contains(platform))
    selected_.removeAll(platform);
  else
    selected_.append(platform);
  emit selectionChanged();
  emit rowsChanged();
}

QCoro::Task<void> CustomBuildController::fetchStatus() {
  if (!selectedCode_) co_return;
  // Kept to recognise a late reply: if code 7 was asked and the user has moved to 9 meanwhile, the
  // status of 7 is not stored.
  const qint64 id = *selectedCode_;
  QPointer<CustomBuildController> self(this);
  setLoading(true);
  try {
    CustomBuildStatus fetched = co_await source_.status(id);
    if (!self || closed_) co_return;
    if (selectedCode_ == id) {
      // With code 3 selected and a reply naming 8, the selection moves to 8 and the nested fetch
      // asks for 8. The flag ends the chain: a later reply naming yet another code is stored as it
      // is.
      if (fetched.usedCodeId && *fetched.usedCodeId != id && !switchedToUsedCode_) {
        // The provider already bound this partner's builds to another code: follow it, once.
        switchedToUsedCode_ = true;
        setSelectedCode(*fetched.usedCodeId);
        clearSelection();
        setStatus(std::nullopt);
        co_await fetchStatus();
        if (!self) co_return;
      } else {
        setStatus(std::move(fetched));
        updatePolling();
      }
    }
  } catch (...) {
    // A failure keeps the last status and leaves a running poll alone, so the next tick tries
    // again.
    if (self && !closed_) ReferralErrors::showError(std::current_exception());
  }
  if (self) setLoading(false);
}

void CustomBuildController::triggerNow() { detachTask(trigger(), QStringLiteral("custom build order")); }

QCoro::Task<void> CustomBuildController::trigger() {
  if (!selectedCode_ || selected_.isEmpty()) co_return;
  QPointer<CustomBuildController> self(this);
  triggering_ = true;
  emit triggeringChanged();
  bool ordered = false;
  try {
    const QString version = source_.appVersion ? source_.appVersion() : QString();
    co_await source_.trigger(*selectedCode_, selected_, version);
    if (!self) co_return;
    // Cleared only after the order succeeded; a failed order keeps the picks for another try.
    clearSelection();
    ordered = true;
  } catch (...) {
    if (self) ReferralErrors::showError(std::current_exception());
  }
  if (!self) co_return;
  if (ordered) {
    ReferralErrors::success(TextLookup::text(QStringLiteral("invite.build.queuedToast")));
    // The new builds reach updatePolling through this fetch, and triggering_ stays true until it
    // ends.
    co_await fetchStatus();
    if (!self) co_return;
  }
  triggering_ = false;
  emit triggeringChanged();
}

void CustomBuildController::updatePolling() {
  if (status_ && CustomBuildRules::hasActiveBuild(*status_))
    startPolling();
  else
    stopPolling();
}

// An active timer is left as it is, so a fetch between ticks does not shift the rhythm. On a
// hidden page the poll is only marked as resting, for setPageShown to take up.
void CustomBuildController::startPolling() {
  if (poll_.active() || closed_) return;
  if (!pageShown_) {
    pollResting_ = true;
    return;
  }
  schedulePoll();
}

void CustomBuildController::setPageShown(bool shown) {
  if (pageShown_ == shown) return;
  pageShown_ = shown;
  emit pageShownChanged();
  if (!shown) {
    if (!poll_.active()) return;
    poll_.cancel();
    poll_ = TimerHandle();
    pollResting_ = true;
    return;
  }
  // The exchange consumes the resting mark. A poll hidden at 20 s and shown again at 200 s fetches
  // at 200 s and ticks next at 260 s.
  if (!std::exchange(pollResting_, false) || closed_) return;
  schedulePoll();
  detachTask(fetchStatus(), QStringLiteral("custom build poll"));
}

void CustomBuildController::schedulePoll() {
  // Every 60 s, whether or not the previous fetch has ended.
  poll_ = Clock::instance().schedule(kPollMs, this, [this] {
    // Re-armed before the fetch, so the timer is already set when the reply reaches updatePolling,
    // which keeps or cancels it.
    schedulePoll();
    detachTask(fetchStatus(), QStringLiteral("custom build poll"));
  });
}

void CustomBuildController::stopPolling() {
  // Cleared as well, or showing the page again would resume a poll that was stopped while hidden.
  pollResting_ = false;
  poll_.cancel();
  poll_ = TimerHandle();
}

QVariantList CustomBuildController::rows() const {
  QVariantList out;
  if (!status_) return out;
  for (const QString& p : CustomBuildRules::platforms()) {
    const auto version = CustomBuildRules::buildableVersion(*status_, p);
    const QList<CustomBuild> current = CustomBuildRules::currentBuilds(*status_, p);
    const bool selectable = CustomBuildRules::isSelectable(*status_, p, appVersion_);
    const auto has = [&](InviteBuildStatus s) {
      return std::any_of(current.begin(), current.end(), [s](const CustomBuild& b) { return b.status == s; });
    };
    QString state;
    // The order ranks the states, as one platform can have several builds: with one Linux package
    // completed and another building, the row says "download". A "failed" row can still be
    // selectable, because isSelectable ignores failed builds.
    if (has(InviteBuildStatus::completed))
      state = QStringLiteral("download");
    else if (has(InviteBuildStatus::pending) || has(InviteBuildStatus::building))
      state = QStringLiteral("building");
    else if (has(InviteBuildStatus::failed))
      state = QStringLiteral("failed");
    else if (selectable)
      state = QStringLiteral("select");
    QVariantMap row;
    row.insert(QStringLiteral("platform"), p);
    row.insert(QStringLiteral("title"), CustomBuildRules::platformTitle(p));
    row.insert(QStringLiteral("version"), version.value_or(QString()));
    row.insert(QStringLiteral("selectable"), selectable);
    row.insert(QStringLiteral("selected"), selected_.contains(p));
    row.insert(QStringLiteral("state"), state);
    row.insert(QStringLiteral("olderDownloads"), !CustomBuildRules::olderCompleted(*status_, p).isEmpty());
    out << row;
  }
  return out;
}

// The first match wins, so a disabled service reports maintenance even when everything is built or
// the app version differs.
QString CustomBuildController::action() const {
  if (!status_) return QStringLiteral("trigger");
  if (!status_->enabled) return QStringLiteral("maintenance");
  if (CustomBuildRules::allBuilt(*status_)) return QStringLiteral("allBuilt");
  if (CustomBuildRules::updateRequired(*status_, appVersion_)) return QStringLiteral("updateRequired");
  return QStringLiteral("trigger");
}

bool CustomBuildController::runningHint() const { return status_ && CustomBuildRules::hasRunningCurrentBuild(*status_); }

// One build in any state, even a failed one, is enough to lock the code.
bool CustomBuildController::codeLocked() const { return status_ && (status_->usedCodeId || !status_->builds.isEmpty()); }

QVariantList CustomBuildController::downloadsFor(const QString& platform, bool olderOnly) const {
  QVariantList out;
  if (!status_) return out;
  QList<CustomBuild> builds;
  if (!olderOnly)
    for (const CustomBuild& b : CustomBuildRules::currentBuilds(*status_, platform))
      if (b.status == InviteBuildStatus::completed) builds << b;
  builds << CustomBuildRules::olderCompleted(*status_, platform);
  for (const CustomBuild& b : builds) {
    if (!b.downloadUrl || b.downloadUrl->isEmpty()) continue;
    QVariantMap row;
    row.insert(QStringLiteral("label"), CustomBuildRules::label(b));
    row.insert(QStringLiteral("url"), *b.downloadUrl);
    out << row;
  }
  return out;
}

}  // namespace vosk
