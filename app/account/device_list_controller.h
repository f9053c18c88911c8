#pragma once
#include "app/account/device_nicknames.h"
#include "app/service/models/device.h"
#include "app/shell/common/paged_list_controller.h"

#include <QJSValue>
#include <QList>
#include <QVariantList>
#include <memory>

namespace vosk {

class ProfileAccountPort;

// The devices screen: the account's devices (fetched on every visit, never stored), the plan's
// device slots, local nicknames, removing another device and signing this one out.
class DeviceListController : public PagedListController {
  Q_OBJECT
  Q_PROPERTY(QVariantList devices READ rows NOTIFY devicesChanged)
  Q_PROPERTY(int deviceCount READ deviceCount NOTIFY devicesChanged)
  Q_PROPERTY(qint64 deviceLimit READ deviceLimit NOTIFY deviceLimitChanged)
  Q_PROPERTY(QString limitText READ limitText NOTIFY limitChanged)
  Q_PROPERTY(double limitRatio READ limitRatio NOTIFY limitChanged)
  // "danger" (full or over), "warning" (80 % or more) or "primary".
  Q_PROPERTY(QString limitLevel READ limitLevel NOTIFY limitChanged)

 public:
  static constexpr const char* kRenameSheetUrl = "qrc:/account/qml/DeviceRenameSheet.qml";

  DeviceListController(std::shared_ptr<ProfileAccountPort> account, LocalStorage* storage, QObject* parent = nullptr);

  const QList<Device>& deviceList() const { return devices_; }
  QVariantList rows() const;
  int deviceCount() const { return int(devices_.size()); }
  qint64 deviceLimit() const { return limit_; }
  void setDeviceLimit(qint64 limit);
  QString limitText() const;
  double limitRatio() const;
  QString limitLevel() const;
  static QString limitLevelFor(int count, qint64 limit);

  // Never fails towards the caller: a failed first load shows the error state, a failed reload
  // keeps the list and shows the error toast.
  Q_INVOKABLE void load();
  QCoro::Task<void> loadTask();

  // The row menu's actions.
  Q_INVOKABLE void rename(const QString& deviceId);
  Q_INVOKABLE void kick(const QString& deviceId);
  Q_INVOKABLE void logoutCurrent();
  QCoro::Task<void> kickTask(QString deviceId);
  QCoro::Task<void> logoutCurrentTask();

  // The rename sheet: the text it starts with, and the save (onDone(errorText or "")).
  Q_INVOKABLE QString nicknameFor(const QString& deviceId) const;
  Q_INVOKABLE void saveNickname(const QString& deviceId, const QString& text, const QJSValue& onDone = QJSValue());
  // The error text for `text` ("" when it may be saved); true → written and the list redrawn.
  QCoro::Task<QString> saveNicknameTask(QString deviceId, QString text);

 signals:
  void devicesChanged();
  void deviceLimitChanged();
  void limitChanged();

 protected:
  QCoro::Task<void> fetch() override;

 private:
  const Device* find(const QString& deviceId) const;

  // Shared with the requests in flight: the page (and this controller) may go before they end.
  std::shared_ptr<ProfileAccountPort> account_;
  DeviceNicknames nicknames_;
  QList<Device> devices_;
  qint64 limit_ = 0;
};

}  // namespace vosk
