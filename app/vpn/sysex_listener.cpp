/*
 * Keeps one status fed by pushed events and by queries, both of which pass through applyWireState,
 * where changes are compared and announced. A return to the foreground while approval is pending
 * starts a query. Callbacks and coroutines hold a QPointer, so an answer that arrives after
 * destruction is dropped.
 */
#include "app/vpn/sysex_listener.h"

#include "app/foundation/app_lifecycle.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

namespace vosk {

SysexListener::SysexListener(SysexChannel* channel, AppLifecycle* lifecycle, QObject* parent)
    : QObject(parent), channel_(channel), lifecycle_(lifecycle) {}

SysexListener::~SysexListener() { close(); }

void SysexListener::start() {
  if (channel_ && !listening_) {
    listening_ = true;
    QPointer<SysexListener> self(this);
    channel_->listen(
        [self](const QVariant& event) {
          if (self) self->applyWireState(wireText(event));
        },
        [](const QString& error) { AppLogger::warn(QStringLiteral("sysex state channel error: ") + error); });
  }
  if (lifecycle_)
    connect(lifecycle_, &AppLifecycle::changed, this, [this](AppLifecycleState state) {
      // The user may have approved the extension in the system settings meanwhile.
      if (state != AppLifecycleState::resumed || status_ != SysexStatus::pendingApproval) return;
      // The pointer is passed as a parameter because captures would die with the temporary lambda
      // while the coroutine is still suspended.
      detachTask([](QPointer<SysexListener> self) -> QCoro::Task<void> {
        if (!self) co_return;
        QCoro::Task<SysexStatus> query = self->queryStatus();
        co_await std::move(query);
      }(QPointer<SysexListener>(this)), QStringLiteral("sysex status"));
    });
}

void SysexListener::close() {
  if (lifecycle_) disconnect(lifecycle_, nullptr, this, nullptr);
  // Cancelling only while subscribed makes a second close harmless, such as the destructor's after
  // an explicit one. The channel is a plain pointer and must live until then.
  if (channel_ && listening_) channel_->cancel();
  listening_ = false;
}

QString SysexListener::wireText(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

SysexStatus SysexListener::applyWireState(const QString& text) {
  SysexStatus next;
  std::optional<SysexFailureKind> kind;
  if (text.startsWith(QLatin1String("failed"))) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // For "failed:invalidSignature:x" the colon is at 6, the rest is "invalidSignature:x" and its
    // first section is the kind. A bare "failed" has no colon and ends as unknown.
    const QString kindText = colon < 0 ? QString() : text.mid(colon + 1).section(QLatin1Char(':'), 0, 0);
    kind = enumFromName<SysexFailureKind>(kindText).value_or(SysexFailureKind::unknown);
    next = SysexStatus::failed;
  } else {
    const auto named = enumFromName<SysexStatus>(text);
    if (!named) {
      AppLogger::warn(QStringLiteral("sysex: unknown wire state \"%1\"").arg(text));
      return status_;
    }
    next = *named;
  }
  const SysexStatus previous = status_;
  // The kind is compared too, so a second failure of another kind is announced. Any other status
  // leaves the kind empty, which clears an earlier failure.
  const bool changed = previous != next || failureKind_ != kind;
  status_ = next;
  failureKind_ = kind;
  if (changed) emit statusChanged();
  // Only the step from pending to installed shows the toast; a repeated installed state stays
  // silent.
  if (previous == SysexStatus::pendingApproval && next == SysexStatus::installed)
    UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("vpn.tun.macos.sysex.approved.toast")));
  return next;
}

QCoro::Task<SysexStatus> SysexListener::queryStatus() {
  QPointer<SysexListener> self(this);
  QVariant answer;
  try {
    // Thrown so that a missing channel takes the same path as a failed call.
    if (!channel_) throw std::runtime_error("the sysex channel is not served");
    QCoro::Task<QVariant> call = channel_->status();
    answer = co_await std::move(call);
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("sysex.status failed: ") + QString::fromUtf8(e.what()));
    co_return self ? self->status_ : SysexStatus::needsActivation;
  }
  if (!self) co_return SysexStatus::needsActivation;
  co_return applyWireState(wireText(answer));
}

QCoro::Task<SysexGateOutcome> SysexListener::gate() { co_return SysexGateOutcome::proceed; }

}  // namespace vosk
