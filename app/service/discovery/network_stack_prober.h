#pragma once
#include "app/foundation/clock.h"
#include "app/foundation/enum_names.h"
#include "app/service/discovery/network_stack.h"

#include <QDateTime>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <memory>
#include <optional>

namespace vosk {

class ConnectivityWatcher;
template <typename T>
class SharedTask;

// The form requests carry: "v4", "v6" or "dual"; none for unknown.
std::optional<QString> networkStackWire(NetworkStack stack);

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::NetworkStack, "unknown", "v4Only", "v6Only", "dual");
Q_DECLARE_METATYPE(vosk::NetworkStack)

namespace vosk {

// One probe target: an address and a TCP port.
struct ProbeTarget {
  QHostAddress address;
  quint16 port = 443;

  // "1.2.3.4", "1.2.3.4:443", "[2001:db8::1]:443" or a bare IPv6 address; none when malformed.
  static std::optional<ProbeTarget> parse(const QString& text);
  QString text() const;  // address:port, IPv6 in brackets
};

// Finds out whether the machine reaches the internet over IPv4, IPv6 or both, by opening TCP
// connections to well-known public resolvers (the targets are build settings) over each family.
// It probes again 800 ms after the last of a burst of connectivity changes; other parts ask for a
// fresh probe. Only one probe runs at a time: callers during a probe share its result.
class NetworkStackProber : public QObject {
  Q_OBJECT
  Q_PROPERTY(vosk::NetworkStack stack READ stack NOTIFY stackChanged)
  Q_PROPERTY(bool probing READ probing NOTIFY probingChanged)
  Q_PROPERTY(QDateTime lastProbeAt READ lastProbeAt NOTIFY lastProbeAtChanged)
 public:
  static constexpr qint64 kConnectTimeoutMs = 1'500;
  static constexpr qint64 kDebounceMs = 800;
  static constexpr int kPasses = 2;

  // watcher may be null (no re-probe on connectivity changes).
  explicit NetworkStackProber(ConnectivityWatcher* watcher = nullptr, QObject* parent = nullptr);
  ~NetworkStackProber() override;

  // Follows the watcher's changes (debounced).
  void start();
  // Stops following them and drops a pending debounce.
  void close();

  NetworkStack stack() const { return stack_; }
  bool probing() const { return probing_; }
  QDateTime lastProbeAt() const { return lastProbeAt_; }
  // The last probe reached at least one target of either family.
  bool anyReachable() const { return anyReachable_; }

  // Never fails: an unexpected error leaves the previous stack in place.
  QCoro::Task<NetworkStack> probe();
  // Tests of the stack's followers set the result as a probe would, without probing.
  void setStackForTest(NetworkStack stack);

  // The first success completes the family with true; false once every target failed.
  static QCoro::Task<bool> probeFamily(QString family, QList<ProbeTarget> targets);
  // One TCP connection with the 1.5 s limit (on the injected Clock). Never fails.
  static QCoro::Task<bool> probeTarget(QString family, ProbeTarget target);

  // The targets of the build settings; entries that are malformed or of the other family are
  // skipped with a warning.
  static QList<ProbeTarget> v4Targets();
  static QList<ProbeTarget> v6Targets();

 signals:
  void stackChanged(vosk::NetworkStack stack);
  void probingChanged(bool probing);
  void lastProbeAtChanged(const QDateTime& at);

 protected:
  // The probing rounds over the network; tests answer for the network here.
  virtual QCoro::Task<NetworkStack> runRounds();
  void setAnyReachable(bool reachable) { anyReachable_ = reachable; }

 private:
  QCoro::Task<NetworkStack> probeBody();
  void setProbing(bool probing);
  void onConnectivityChanged();

  QPointer<ConnectivityWatcher> watcher_;
  QMetaObject::Connection watcherConnection_;
  TimerHandle debounce_;
  NetworkStack stack_ = NetworkStack::unknown;
  bool probing_ = false;
  QDateTime lastProbeAt_;
  bool anyReachable_ = false;
  std::shared_ptr<SharedTask<NetworkStack>> running_;
};

}  // namespace vosk
