#pragma once
#include "app/account/device_limit_info.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <functional>

namespace vosk {

// The device-limit sheet: the account's devices, one picked, removed with the management token
// after a confirmation; the sheet then closes with true and the sign-in repeats the login.
class DeviceLimitDialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString body READ body CONSTANT)
  Q_PROPERTY(QVariantList devices READ devices CONSTANT)
  Q_PROPERTY(QString selectedId READ selectedId WRITE select NOTIFY selectedIdChanged)
  Q_PROPERTY(bool canContinue READ canContinue NOTIFY selectedIdChanged)
 public:
  // Removes one device with the management token ("" for none); true when the service said so.
  using Kick = std::function<QCoro::Task<bool>(QString deviceId, QString managementToken)>;

  DeviceLimitDialog(DeviceLimitInfo info, QString currentDeviceId, Kick kick, QObject* parent = nullptr);

  QString body() const;
  // One map per device in the order received: the devices screen's row (DeviceRow::toMap: title,
  // lastSeen, details, icon, current) with its id and the short name of the confirmation.
  QVariantList devices() const;
  QString selectedId() const { return selectedId_; }
  void select(const QString& deviceId);
  bool canContinue() const { return !selectedId_.isEmpty(); }
  const DeviceLimitInfo& info() const { return info_; }

  Q_INVOKABLE void continueLogin();
  QCoro::Task<void> continueLoginAsync();

 signals:
  void selectedIdChanged();
  void closeRequested(const QVariant& value);

 private:
  DeviceLimitInfo info_;
  QString currentDeviceId_;
  Kick kick_;
  QString selectedId_;
  bool confirming_ = false;
};

}  // namespace vosk
