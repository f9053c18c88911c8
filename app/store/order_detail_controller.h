#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "app/service/transport/json_text.h"

namespace vosk {

class OrderRepository;

// The order detail screen's state: the order's record as the service returns it (kept while a
// reload runs, replaced only by the newest answer), the pay action (through the checkout, then a
// reload once the detail shows again; further taps ignored meanwhile), the cancellation and the
// copy of the trade number.
class OrderDetailController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString tradeNo READ tradeNo CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY detailChanged)
  Q_PROPERTY(int status READ status NOTIFY detailChanged)
  Q_PROPERTY(bool deposit READ deposit NOTIFY detailChanged)
  Q_PROPERTY(QVariantMap header READ header NOTIFY detailChanged)
  Q_PROPERTY(QVariantList summary READ summary NOTIFY detailChanged)
  Q_PROPERTY(QVariantMap breakdown READ breakdown NOTIFY detailChanged)
  Q_PROPERTY(QVariantList timeline READ timeline NOTIFY detailChanged)
  Q_PROPERTY(bool paying READ paying NOTIFY payingChanged)

 public:
  OrderDetailController(OrderRepository* repository, QString tradeNo, QObject* parent = nullptr);

  QString tradeNo() const { return tradeNo_; }
  bool loading() const { return loading_; }
  const std::optional<Json>& detail() const { return detail_; }
  bool hasDetail() const { return detail_ && detail_->is_object() && !detail_->empty(); }
  // -1 when the record has none.
  int status() const;
  bool deposit() const;
  QVariantMap header() const;
  QVariantList summary() const;
  QVariantMap breakdown() const;
  QVariantList timeline() const;
  bool paying() const { return payGuard_; }

  Q_INVOKABLE void load();
  QCoro::Task<void> loadDetail();
  Q_INVOKABLE void goPay();
  // The page shows again (the checkout above it was closed).
  Q_INVOKABLE void onShown();
  Q_INVOKABLE void cancelOrder();
  QCoro::Task<void> cancelOrderTask();
  Q_INVOKABLE void copyTradeNo();

 signals:
  void loadingChanged();
  void detailChanged();
  void payingChanged();

 private:
  void setLoading(bool value);
  void setPayGuard(bool value);

  OrderRepository* repository_;
  QString tradeNo_;
  std::optional<Json> detail_;
  bool loading_ = false;
  int loads_ = 0;
  quint64 generation_ = 0;
  bool payGuard_ = false;
  bool awaitingReturn_ = false;
};

}  // namespace vosk
