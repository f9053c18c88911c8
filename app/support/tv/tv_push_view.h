#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>

namespace vosk {

class LocalStorage;
class ServerListController;
class TvPushController;

// What the TV screen shows of the pairing: the state card's texts, the regions that have nodes
// the TV can run (with the TV's own region marked) and, for the chosen region, its nodes with
// the TV's latencies, the pushed node's spinner and the TV's current node. Also the screen's
// "Disconnect", which asks first only while the TV's VPN is connected.
class TvPushView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* controller READ controllerObject CONSTANT)
  Q_PROPERTY(QString selectedRegion READ selectedRegion WRITE selectRegion NOTIFY selectedRegionChanged)
  Q_PROPERTY(QVariantList regions READ regions NOTIFY contentChanged)
  Q_PROPERTY(QVariantList nodes READ nodes NOTIFY contentChanged)
  Q_PROPERTY(QString regionTitle READ regionTitle NOTIFY contentChanged)
  // The title without its flag emoji, for a screen that draws the flag as a picture.
  Q_PROPERTY(QString regionLabel READ regionLabel NOTIFY contentChanged)
  Q_PROPERTY(QString vpnLine READ vpnLine NOTIFY contentChanged)
  Q_PROPERTY(bool tvConnected READ tvConnected NOTIFY contentChanged)

 public:
  static constexpr const char* kUnpairDialogUrl = "qrc:/support/qml/TvUnpairDialog.qml";

  TvPushView(TvPushController* controller, ServerListController* servers, QObject* parent = nullptr);

  QObject* controllerObject() const;
  QString selectedRegion() const { return selectedRegion_; }
  Q_INVOKABLE void selectRegion(const QString& code);
  QVariantList regions() const { return regions_; }
  QVariantList nodes() const { return nodes_; }
  QString regionTitle() const { return regionTitle_; }
  QString regionLabel() const { return regionLabel_; }
  QString vpnLine() const;
  bool tvConnected() const;

  Q_INVOKABLE void clearRegion() { selectRegion(QString()); }
  Q_INVOKABLE void pushNode(qint64 id);
  Q_INVOKABLE void confirmUnpair();
  QCoro::Task<void> confirmUnpairTask();
  // 4 columns from 600 px, 3 from 400 px, else 2.
  Q_INVOKABLE static int columnsFor(double width);

 signals:
  void selectedRegionChanged();
  void contentChanged();

 private:
  void rebuild();
  QString tvState() const;

  QPointer<TvPushController> controller_;
  QPointer<ServerListController> servers_;
  QString selectedRegion_;
  QVariantList regions_;
  QVariantList nodes_;
  QString regionTitle_;
  QString regionLabel_;
};

// The pairing form: the TV's IP address and port as last typed (kept as text under
// "tv_manual_ip" and "tv_manual_port"), and the submit that pairs with them.
class TvPairForm : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString ip READ ip WRITE setIp NOTIFY ipChanged)
  Q_PROPERTY(QString port READ port WRITE setPort NOTIFY portChanged)
  Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)

 public:
  static constexpr const char* kIpKey = "tv_manual_ip";
  static constexpr const char* kPortKey = "tv_manual_port";

  TvPairForm(TvPushController* controller, LocalStorage* storage, QObject* parent = nullptr);

  QString ip() const { return ip_; }
  void setIp(const QString& ip);
  QString port() const { return port_; }
  void setPort(const QString& port);
  bool submitting() const { return submitting_; }

  // An empty address or a port outside 1..65535 does nothing (the button stays as it is).
  Q_INVOKABLE void submit();
  QCoro::Task<void> submitTask();
  // What the submit asks the controller (tests: something else).
  using PairFn = std::function<QCoro::Task<void>(QString address)>;
  void setPairForTest(PairFn fn) { pairForTest_ = std::move(fn); }

 signals:
  void ipChanged();
  void portChanged();
  void submittingChanged();

 private:
  void setSubmitting(bool v);

  QPointer<TvPushController> controller_;
  LocalStorage* storage_;
  QString ip_;
  QString port_;
  bool submitting_ = false;
  PairFn pairForTest_;
};

}  // namespace vosk
