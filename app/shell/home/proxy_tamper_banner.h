#pragma once
#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace vosk {

// The home page's strip for a system proxy that another program changed while the VPN runs in
// system-proxy mode: shown while the VPN session's tampered flag is set, with a restore button
// that is busy (and deaf to taps) while the restore runs. A failing restore is the bridge's to
// log; the strip only leaves its busy state.
class ProxyTamperBanner : public QObject {
  Q_OBJECT
  // The VPN session controller (anything with a notifying `tampered` property).
  Q_PROPERTY(QObject* vpn READ vpn WRITE setVpn NOTIFY vpnChanged)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  using RestoreAction = std::function<QCoro::Task<void>()>;

  explicit ProxyTamperBanner(QObject* parent = nullptr);
  ~ProxyTamperBanner() override;

  QObject* vpn() const { return vpn_; }
  void setVpn(QObject* vpn);
  bool shown() const { return shown_; }
  bool busy() const { return busy_; }

  // Replaces the restore (the VPN bridge's restoreProxy of the session by default).
  void setRestoreAction(RestoreAction action) { restore_ = std::move(action); }

  Q_INVOKABLE void restore();

 signals:
  void vpnChanged();
  void shownChanged();
  void busyChanged();

 private slots:
  void readFlag();

 private:
  QCoro::Task<void> runRestore(RestoreAction action);
  void setBusy(bool busy);

  QPointer<QObject> vpn_;
  QMetaObject::Connection flagConnection_;
  RestoreAction restore_;
  bool shown_ = false;
  bool busy_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vosk
