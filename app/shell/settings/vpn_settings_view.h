#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace vosk {

class NetworkStackProber;
class VpnSettings;
enum class RoutingMode;
enum class TunnelMode;

// The VPN settings screen ("/settings/vpn"): the routing mode and the direct domains (China
// region only), the IP stack, the local proxy's port, the TUN options and the reset. It keeps
// nothing of its own: every value is an observable of the settings store, the session or the
// network-stack prober, and every change goes through their operations. Only the routing mode
// and the IP stack lead to a reconnection (the session's own watchers); the port and the TUN
// options take effect at the next connect.
class VpnSettingsView : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool routingShown READ routingShown CONSTANT)
  Q_PROPERTY(bool helperShown READ helperShown CONSTANT)
  Q_PROPERTY(QString routingMode READ routingMode NOTIFY changed)
  Q_PROPERTY(QString ipStack READ ipStack NOTIFY changed)
  Q_PROPERTY(bool v6Available READ v6Available NOTIFY changed)
  Q_PROPERTY(bool compatWarning READ compatWarning NOTIFY changed)
  Q_PROPERTY(QString directSubtitle READ directSubtitle NOTIFY changed)
  Q_PROPERTY(int mixedPort READ mixedPort NOTIFY changed)
  Q_PROPERTY(QString tunStack READ tunStack NOTIFY changed)
  Q_PROPERTY(bool strictRoute READ strictRoute NOTIFY changed)
  Q_PROPERTY(QString mtuText READ mtuText NOTIFY changed)

 public:
  static constexpr int kMinMixedPort = 1024;
  static constexpr int kMinMtu = 1280;

  // The session's modes, the port its core has open (0: none) and its routing-mode change;
  // none: smart routing, TUN mode, no open port. `follow` calls back on every change of the
  // modes for as long as the receiver lives.
  struct Session {
    std::function<void(QObject* receiver, std::function<void()> changed)> follow;
    std::function<RoutingMode()> routingMode;
    std::function<TunnelMode()> tunnelMode;
    std::function<int()> activeMixedPort;
    std::function<QCoro::Task<void>(RoutingMode)> setRoutingMode;
  };

  struct Sources {
    VpnSettings* settings = nullptr;
    Session session;
    NetworkStackProber* prober = nullptr;  // none: the stack is unknown
    bool helper = false;                       // the distribution ships a privileged helper
    // Whether something already listens on 127.0.0.1 at the port.
    std::function<bool(int)> portTaken;
  };

  explicit VpnSettingsView(Sources sources, QObject* parent = nullptr);
  static Sources fromRegistry();

  bool routingShown() const { return routingShown_; }
  bool helperShown() const { return sources_.helper; }
  QString routingMode() const;
  QString ipStack() const;
  bool v6Available() const;
  bool compatWarning() const;
  QString directSubtitle() const;
  int mixedPort() const;
  QString tunStack() const;  // "mixed" when unset
  bool strictRoute() const;
  QString mtuText() const;   // the MTU, or the default's text when unset

  // Saving an editor's text: none when stored, else the message to show under the field.
  QCoro::Task<std::optional<QString>> saveMixedPort(QString text);
  QCoro::Task<std::optional<QString>> saveMtu(QString text);
  QCoro::Task<bool> resetAll();

  Q_INVOKABLE void setRoutingMode(const QString& name);
  Q_INVOKABLE void setIpStack(const QString& name);
  Q_INVOKABLE void setTunStack(const QString& name);
  Q_INVOKABLE void setStrictRoute(bool on);
  Q_INVOKABLE void editMixedPort();
  Q_INVOKABLE void editMtu();
  Q_INVOKABLE void confirmResetAll();
  Q_INVOKABLE void openDirectDomains();

  // Something listens on 127.0.0.1 at the port (a bind there fails as in use).
  static bool loopbackPortTaken(int port);

 signals:
  void changed();

 private:
  Sources sources_;
  bool routingShown_ = false;
};

}  // namespace vosk
