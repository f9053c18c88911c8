/*
 * Opens TCP connections to configured targets of both IP families and reduces the outcomes to one
 * NetworkStack value. probe starts a shared run or joins the current one; probeBody stores and
 * announces what runRounds returns. Within a round both families are tried side by side, and a
 * family settles on its first connected target. Connectivity changes restart a debounce timer that
 * ends in the same probe. The prober may be destroyed while a coroutine is suspended, so members
 * are touched after an await only once a QPointer has been checked.
 */
#include "app/service/discovery/network_stack_prober.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/async_result.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/connectivity_watcher.h"
#include "app/foundation/host_port.h"
#include "app/service/service_log.h"
#include "app/service/shared_task.h"

#include <QTcpSocket>
#include <memory>
#include <stdexcept>

namespace vosk {
namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Settles a family's shared result from one target's outcome.
QCoro::Task<void> settleFamily(QCoro::Task<bool> target, AsyncResult<bool> family, std::shared_ptr<int> failures,
                               int total) {
  const bool ok = co_await std::move(target);
  // With three targets, two failures leave the family open and the third sets false. One success
  // keeps the count below total, so false cannot follow true.
  if (ok) family.set(true);
  else if (++*failures == total) family.set(false);
}

// One family's share of a pass; a family already reached counts as reached without probing.
QCoro::Task<bool> familyPass(bool needed, QString family, QList<ProbeTarget> targets) {
  if (!needed) co_return true;
  const bool ok = co_await NetworkStackProber::probeFamily(std::move(family), std::move(targets));
  co_return ok;
}

QCoro::Task<void> probeDetached(QPointer<NetworkStackProber> prober) {
  if (prober) co_await prober->probe();
}

QList<ProbeTarget> targetsOf(const char* setting, QAbstractSocket::NetworkLayerProtocol protocol) {
  QList<ProbeTarget> out;
  for (const QString& text : BuildSettings::stringList(QString::fromLatin1(setting))) {
    const auto target = ProbeTarget::parse(text);
    // An address of the other family is dropped too; otherwise an IPv6 target in the v4 list could
    // report IPv4 as reached.
    if (!target || target->address.protocol() != protocol) {
      ServiceLog::warn(QStringLiteral("[stack] ignoring probe target \"%1\" in %2").arg(text, QLatin1String(setting)));
      continue;
    }
    out << *target;
  }
  return out;
}

}  // namespace

// Stores before emitting, as probeBody does, but leaves probing, lastProbeAt and anyReachable as
// they were.
void NetworkStackProber::setStackForTest(NetworkStack stack) {
  if (stack_ == stack) return;
  stack_ = stack;
  emit stackChanged(stack_);
}

std::optional<QString> networkStackWire(NetworkStack stack) {
  switch (stack) {
    case NetworkStack::v4Only:
      return QStringLiteral("v4");
    case NetworkStack::v6Only:
      return QStringLiteral("v6");
    case NetworkStack::dual:
      return QStringLiteral("dual");
    case NetworkStack::unknown:
      break;
  }
  return std::nullopt;
}

std::optional<ProbeTarget> ProbeTarget::parse(const QString& text) {
  const auto hostPort = HostPort::parse(text, 443);
  QHostAddress address;
  // setAddress takes numeric addresses only, so a host name yields none and a probe never depends
  // on name resolution.
  if (!hostPort || !address.setAddress(hostPort->host)) return std::nullopt;
  return ProbeTarget{address, hostPort->port};
}

QString ProbeTarget::text() const { return HostPort{address.toString(), port}.text(); }

NetworkStackProber::NetworkStackProber(ConnectivityWatcher* watcher, QObject* parent)
    : QObject(parent), watcher_(watcher) {}

NetworkStackProber::~NetworkStackProber() { close(); }

void NetworkStackProber::start() {
  // A live connection means the watcher is already followed; connecting again would run the slot
  // twice per change.
  if (!watcher_ || watcherConnection_) return;
  watcherConnection_ =
      connect(watcher_, &ConnectivityWatcher::connectivityChanged, this, &NetworkStackProber::onConnectivityChanged);
}

// Does not stop a probe already under way; that one runs on and, while the prober lives, still
// stores its result.
void NetworkStackProber::close() {
  disconnect(watcherConnection_);
  watcherConnection_ = {};
  debounce_.cancel();
}

void NetworkStackProber::onConnectivityChanged() {
  // A burst of events (adapters coming and going) becomes one probe after it settles.
  debounce_.cancel();
  // Each event restarts the wait: changes at 0, 300 and 600 ms lead to one probe at 1400 ms.
  debounce_ = Clock::instance().schedule(kDebounceMs, this, [this] { (void)probeDetached(this); });
}

QList<ProbeTarget> NetworkStackProber::v4Targets() {
  return targetsOf(BuildSettings::kStackProbeV4Targets, QAbstractSocket::IPv4Protocol);
}

QList<ProbeTarget> NetworkStackProber::v6Targets() {
  return targetsOf(BuildSettings::kStackProbeV6Targets, QAbstractSocket::IPv6Protocol);
}

void NetworkStackProber::setProbing(bool probing) {
  if (probing_ == probing) return;
  probing_ = probing;
  emit probingChanged(probing);
}

QCoro::Task<NetworkStack> NetworkStackProber::probe() {
  if (!running_ || running_->done()) {
    setProbing(true);
    ServiceLog::debug(QStringLiteral("[stack] probing (current=%1)").arg(enumValueName(stack_)));
    QPointer<NetworkStackProber> self(this);
    // The completion callback can run after the prober is gone, so it holds a QPointer instead of
    // a bare this.
    running_ = SharedTask<NetworkStack>::start(probeBody(), [self] {
      if (!self) return;
      self->setProbing(false);
      self->running_.reset();
    });
  }
  // The local copy keeps the task alive while this caller waits, because the completion callback
  // resets running_. After the wait no member is touched, so the prober may be gone by then.
  auto shared = running_;
  const NetworkStack result = co_await shared->wait();
  co_return result;
}

QCoro::Task<NetworkStack> NetworkStackProber::probeBody() {
  QPointer<NetworkStackProber> self(this);
  try {
    const NetworkStack result = co_await runRounds();
    if (!self) co_return result;
    // stackChanged reports only a different stack, while lastProbeAt_ moves with each run that
    // completes.
    if (stack_ != result) {
      stack_ = result;
      emit stackChanged(result);
    }
    lastProbeAt_ = Clock::instance().now();
    emit lastProbeAtChanged(lastProbeAt_);
    ServiceLog::info(QStringLiteral("network stack probe → %1").arg(enumValueName(result)));
    co_return result;
  } catch (...) {
    if (!self) co_return NetworkStack::unknown;
    ServiceLog::warn(QStringLiteral("network stack probe failed: ") + AppLogger::describe(std::current_exception()));
    // When the rounds throw, stack_ and lastProbeAt_ keep their values and callers get the
    // previous stack, which is unknown if no probe has succeeded yet.
    co_return stack_;
  }
}

QCoro::Task<NetworkStack> NetworkStackProber::runRounds() {
  QPointer<NetworkStackProber> self(this);
  const QList<ProbeTarget> v4 = v4Targets();
  const QList<ProbeTarget> v6 = v6Targets();
  bool v4ok = false;
  bool v6ok = false;
  for (int pass = 1; pass <= kPasses; ++pass) {
    // A QCoro task starts running when it is created, so both families are under way before the
    // first await. A pass therefore takes about as long as the slower family, roughly 1.5 s at
    // worst, not the sum of both.
    QCoro::Task<bool> v4pass = familyPass(!v4ok, QStringLiteral("v4"), v4);
    QCoro::Task<bool> v6pass = familyPass(!v6ok, QStringLiteral("v6"), v6);
    // A family once reached stays true, because familyPass answers true without probing. If pass 1
    // gives v4=true and v6=false, pass 2 tries only v6.
    v4ok = co_await std::move(v4pass);
    v6ok = co_await std::move(v6pass);
    // Leaves before anyReachable_ is written on a destroyed object. probeBody catches this, finds
    // its own pointer empty and returns unknown.
    if (!self) throw std::runtime_error("prober closed during the probe");
    ServiceLog::debug(QStringLiteral("[stack] round %1/%2: v4=%3 v6=%4").arg(pass).arg(kPasses).arg(flag(v4ok), flag(v6ok)));
    if (v4ok && v6ok) break;
  }
  anyReachable_ = v4ok || v6ok;
  if (v4ok && v6ok) co_return NetworkStack::dual;
  if (v6ok) co_return NetworkStack::v6Only;
  // Nothing reached shows as v4Only with anyReachable cleared: callers that only need a family
  // get the common one, callers that care about reachability ask anyReachable.
  co_return NetworkStack::v4Only;
}

QCoro::Task<bool> NetworkStackProber::probeFamily(QString family, QList<ProbeTarget> targets) {
  // Without targets nothing would ever settle the result, and the await below would not end.
  if (targets.isEmpty()) co_return false;
  AsyncResult<bool> result;
  // The counter is shared on the heap because attempts still running after the first success
  // outlive this coroutine.
  auto failures = std::make_shared<int>(0);
  // Every target is tried at once; the ones still running after the family settled run to
  // their own end.
  for (const ProbeTarget& target : targets) (void)settleFamily(probeTarget(family, target), result, failures, int(targets.size()));
  const bool ok = co_await result;
  co_return ok;
}

QCoro::Task<bool> NetworkStackProber::probeTarget(QString family, ProbeTarget target) {
  enum class Outcome { connected, failed, timedOut };
  Clock& clock = Clock::instance();
  const qint64 started = clock.monotonicMs();
  // Three sources feed this one outcome: the connected signal, the error signal and the timer.
  AsyncResult<Outcome> outcome;
  // Freed with deleteLater: the outcome arrives inside the socket's own signals.
  auto* socket = new QTcpSocket;
  QObject::connect(socket, &QTcpSocket::connected, socket, [outcome]() mutable { outcome.set(Outcome::connected); });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [outcome]() mutable { outcome.set(Outcome::failed); });
  TimerHandle limit = clock.schedule(kConnectTimeoutMs, nullptr, [outcome]() mutable { outcome.set(Outcome::timedOut); });
  socket->connectToHost(target.address, target.port);
  const Outcome result = co_await outcome;
  limit.cancel();
  const QString where = QStringLiteral("[stack] %1 %2").arg(family, target.text());
  const qint64 elapsed = clock.monotonicMs() - started;
  // Read before abort, which resets the socket.
  const QString error = socket->errorString();
  // Cuts the signal connections, not the TCP one, so that closing the socket below cannot set the
  // outcome again.
  socket->disconnect();
  switch (result) {
    case Outcome::connected:
      socket->disconnectFromHost();  // not waited for
      ServiceLog::debug(QStringLiteral("%1 OK %2ms").arg(where).arg(elapsed));
      break;
    case Outcome::failed:
      socket->abort();
      ServiceLog::debug(QStringLiteral("%1 FAIL %2ms: %3").arg(where).arg(elapsed).arg(error));
      break;
    case Outcome::timedOut:
      socket->abort();
      ServiceLog::debug(QStringLiteral("%1 TIMEOUT %2ms").arg(where).arg(elapsed));
      break;
  }
  socket->deleteLater();
  co_return result == Outcome::connected;
}

}  // namespace vosk
