#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

#include "app/service/models/checkout_result.h"

namespace vosk {

class CheckoutController;
class OrderRepository;
class PaymentWatcher;

// The checkout page's own steps around its controller: paying with the chosen method and acting
// on the answer (the QR sheet, the payment page in the browser, a toast), cancelling the order,
// and handing a paid order to the payment watcher once, which then follows it to the end.
class CheckoutScreen : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* controller READ controllerObject CONSTANT)
  Q_PROPERTY(QVariantMap header READ header NOTIFY orderViewChanged)
  Q_PROPERTY(QVariantMap breakdown READ breakdown NOTIFY orderViewChanged)
  // "loading", "pending", "final", "invalid" (a pending order without a payable total) or "empty".
  Q_PROPERTY(QString body READ body NOTIFY bodyChanged)
  Q_PROPERTY(bool handedOff READ handedOff NOTIFY handedOffChanged)
  Q_PROPERTY(QString payLabel READ payLabel NOTIFY payChanged)
  Q_PROPERTY(QString payIcon READ payIcon NOTIFY payChanged)
  Q_PROPERTY(bool payEnabled READ payEnabled NOTIFY payChanged)
  // The final view: {picture: "paid"|"canceled"|"other", titleKey, bodyKey, viewDetail}.
  Q_PROPERTY(QVariantMap terminal READ terminal NOTIFY bodyChanged)
  // The store channel pays from the balance instead of a payment method.
  Q_PROPERTY(bool storeChannel READ storeChannel NOTIFY payChanged)
  // {total, balance, sufficient, shortfall} in cents.
  Q_PROPERTY(QVariantMap balanceView READ balanceView NOTIFY payChanged)

 public:
  static constexpr const char* kQrSheetUrl = "qrc:/store/qml/CheckoutQrPanel.qml";

  struct BalanceView {
    qint64 total = 0;
    qint64 balance = 0;
    bool sufficient = false;
    qint64 shortfall = 0;  // 0 to total
  };
  static BalanceView balanceView(qint64 total, qint64 balance);

  struct Hooks {
    std::function<PaymentWatcher*()> watcher;  // default: the registered one
    std::function<void(const QString& tradeNo, qint64 status, std::optional<qint64> paidAt)> markStatus;
  };

  CheckoutScreen(CheckoutController* controller, OrderRepository* repository, Hooks hooks = {}, QObject* parent = nullptr);

  CheckoutController* controller() const { return controller_; }
  QObject* controllerObject() const;
  QVariantMap header() const;
  QVariantMap breakdown() const;
  QString body() const;
  QVariantMap terminal() const;
  bool handedOff() const { return handedOff_; }
  bool qrOpen() const { return qrOpen_; }
  QString payLabel() const;
  QString payIcon() const;
  bool payEnabled() const;
  bool storeChannel() const;
  QVariantMap balanceView() const;

  // The pay bar, the app bar's cancel action and the final view's way to the order detail.
  Q_INVOKABLE void pay();
  Q_INVOKABLE void confirmCancel();
  Q_INVOKABLE void viewDetail();
  // The order and its methods again (the retry of an order that could not be shown).
  Q_INVOKABLE void reload();
  // The QR panel tells the screen which sheet shows it.
  Q_INVOKABLE void setQrSheet(QObject* sheet);
  // The store channel's top-up of the shortfall with the store's products.
  Q_INVOKABLE void openTopUp();
  QCoro::Task<void> openTopUpTask();

  QCoro::Task<void> payTask();
  QCoro::Task<void> confirmCancelTask();
  QCoro::Task<void> showQr(QString payload);
  bool launchExternal(const QString& url, CheckoutKind kind);

  // The worker on the controller's status.
  void onStatus();

 signals:
  void orderViewChanged();
  void bodyChanged();
  void handedOffChanged();
  void payChanged();

 private:
  void handOff();
  void markStatus(qint64 status, std::optional<qint64> paidAt);

  QPointer<CheckoutController> controller_;
  OrderRepository* repository_;
  Hooks hooks_;
  bool handedOff_ = false;
  bool qrOpen_ = false;
  QPointer<QObject> qrSheet_;
};

}  // namespace vosk
