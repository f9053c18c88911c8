/*
 * Holds the account's devices and their limit for a view, and runs renaming, removal and sign-out.
 * The void methods start a task and detach it; the matching Task methods do the work and can be
 * awaited. A fetched list, a removal and a saved nickname each emit devicesChanged, which in turn
 * emits limitChanged. Nicknames live apart from the Device records and are merged in when rows are
 * built. Coroutines that use members after an await first check a QPointer to the controller.
 */
#include "app/account/device_list_controller.h"

#include "app/account/device_row.h"
#include "app/account/profile_account_port.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/transport/api_exception.h"

#include <QPointer>
#include <algorithm>

namespace vosk {

DeviceListController::DeviceListController(std::shared_ptr<ProfileAccountPort> account, LocalStorage* storage, QObject* parent)
    : PagedListController(parent), account_(std::move(account)), nicknames_(storage) {
  // The limit's text, ratio and level depend on both the device count and the limit, so a change
  // of either is passed on as limitChanged.
  connect(this, &DeviceListController::devicesChanged, this, &DeviceListController::limitChanged);
  connect(this, &DeviceListController::deviceLimitChanged, this, &DeviceListController::limitChanged);
}

QVariantList DeviceListController::rows() const {
  // Read once for the whole list rather than once per row.
  const QHash<QString, QString> names = nicknames_.read();
  // An empty current id marks no row; otherwise a device with an empty id would count as the
  // current one.
  const QString current = account_ ? account_->currentDeviceId() : QString();
  QVariantList out;
  for (const Device& d : devices_) {
    const auto it = names.constFind(d.deviceId);
    const std::optional<QString> nickname = it == names.constEnd() ? std::nullopt : std::optional<QString>(*it);
    out.append(DeviceRow::toMap(d, nickname, !current.isEmpty() && d.deviceId == current));
  }
  return out;
}

void DeviceListController::setDeviceLimit(qint64 limit) {
  if (limit == limit_) return;
  limit_ = limit;
  emit deviceLimitChanged();
}

QString DeviceListController::limitText() const {
  // Two devices with a limit of 5 give "2 / 5". A limit of 0 or less means unlimited.
  if (limit_ > 0) return QStringLiteral("%1 / %2").arg(devices_.size()).arg(limit_);
  return QStringLiteral("%1 · %2").arg(devices_.size()).arg(TextLookup::text(QStringLiteral("plans.unlimited")));
}

// Without the early return a limit of 0 would divide by zero. The clamp covers a list longer than
// the limit: 6 devices of 5 give 1.2, which becomes 1.0.
double DeviceListController::limitRatio() const {
  if (limit_ <= 0) return 0;
  return std::clamp(double(devices_.size()) / double(limit_), 0.0, 1.0);
}

QString DeviceListController::limitLevel() const { return limitLevelFor(int(devices_.size()), limit_); }

// With a limit of 5, three devices (0.6) are primary, four (0.8) are warning, and five or more are
// danger. The ratio is not clamped here, as anything from 1.0 up has the same level.
QString DeviceListController::limitLevelFor(int count, qint64 limit) {
  if (limit <= 0) return QStringLiteral("primary");
  const double ratio = double(count) / double(limit);
  if (ratio >= 1.0) return QStringLiteral("danger");
  if (ratio >= 0.8) return QStringLiteral("warning");
  return QStringLiteral("primary");
}

void DeviceListController::load() { detachTask(loadTask(), QStringLiteral("device list load")); }

QCoro::Task<void> DeviceListController::loadTask() { return reload(); }

QCoro::Task<void> DeviceListController::fetch() {
  QPointer<DeviceListController> self(this);
  // The local shared_ptr keeps the port alive during the await even if the controller, and with it
  // account_, is destroyed.
  const std::shared_ptr<ProfileAccountPort> account = account_;
  QList<Device> list = co_await account->listDevices();
  // A list that arrives after the controller is gone is dropped.
  if (!self) co_return;
  devices_ = std::move(list);
  emit devicesChanged();
}

// The pointer leads into devices_ and holds only until that list changes, so the callers here
// finish with it before they await anything.
const Device* DeviceListController::find(const QString& deviceId) const {
  for (const Device& d : devices_)
    if (d.deviceId == deviceId) return &d;
  return nullptr;
}

void DeviceListController::rename(const QString& deviceId) {
  // An id that is no longer in the list opens no sheet.
  if (!find(deviceId)) return;
  // The lambda captures nothing and takes its values as parameters. Parameters are copied into the
  // coroutine's frame, while captures would belong to the temporary lambda, which is gone once
  // this statement ends.
  detachTask(
      [](QString id, QString title, QVariant controller) -> QCoro::Task<void> {
        QVariantMap properties;
        properties.insert(QStringLiteral("deviceId"), id);
        properties.insert(QStringLiteral("controller"), controller);
        const QString url = QString::fromLatin1(kRenameSheetUrl);
        const SheetOptions options{title, false};
        QCoro::Task<QVariant> shown = UiHost::instance().sheet(url, properties, options);
        // The sheet's result is not used; the sheet was given the controller itself as a property.
        co_await std::move(shown);
      }(deviceId, TextLookup::text(QStringLiteral("devices.rename.title")), QVariant::fromValue<QObject*>(this)),
      QStringLiteral("device rename sheet"));
}

void DeviceListController::kick(const QString& deviceId) { detachTask(kickTask(deviceId), QStringLiteral("device removal")); }

QCoro::Task<void> DeviceListController::kickTask(QString deviceId) {
  const Device* device = find(deviceId);
  if (!device) co_return;
  QPointer<DeviceListController> self(this);
  const std::shared_ptr<ProfileAccountPort> account = account_;
  ConfirmOptions options;
  // Built before the dialog is awaited, while device still points to a valid entry.
  options.title = TextLookup::text(QStringLiteral("devices.kick.confirm.title"),
                                   {{QStringLiteral("name"), DeviceRow::shortName(*device, nicknames_.lookup(deviceId))}});
  options.body = TextLookup::text(QStringLiteral("devices.kick.confirm.body"));
  options.confirmLabel = TextLookup::text(QStringLiteral("devices.kick.confirm.ok"));
  options.destructive = true;
  // The action owns a share of the port but holds the controller weakly. If the controller goes
  // away during the request, the removal still completes on the service and only the list update
  // is skipped.
  options.action = [self, account, deviceId]() -> QCoro::Task<void> {
    const bool removed = co_await account->kickDevice(deviceId);
    // The service answering false removed nothing: the dialog stays open with the error.
    if (!removed) throw ApiException(TextLookup::text(QStringLiteral("error.generic")));
    if (!self) co_return;
    // Matched by id and not through the earlier pointer, since devices_ may have been replaced
    // while the dialog was open.
    self->devices_.removeIf([&deviceId](const Device& d) { return d.deviceId == deviceId; });
    emit self->devicesChanged();
  };
  // Nothing after this await uses a member, so no check of self is needed before the toast.
  const bool done = co_await UiHost::instance().confirm(std::move(options));
  if (done) UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("devices.kick.success")));
}

void DeviceListController::logoutCurrent() { detachTask(logoutCurrentTask(), QStringLiteral("device sign-out")); }

QCoro::Task<void> DeviceListController::logoutCurrentTask() {
  const std::shared_ptr<ProfileAccountPort> account = account_;
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("devices.logout.current.confirm.title"));
  options.body = TextLookup::text(QStringLiteral("devices.logout.current.confirm.body"));
  options.confirmLabel = TextLookup::text(QStringLiteral("devices.logout.current.confirm.ok"));
  options.destructive = true;
  // The action needs only the port, so it does not depend on the controller still existing when
  // the user confirms.
  options.action = [account]() -> QCoro::Task<void> { co_await account->signOut(); };
  co_await UiHost::instance().confirm(std::move(options));
}

// The user's nickname wins over the name from the service. An unknown id, or a device with neither
// name, gives the empty string.
QString DeviceListController::nicknameFor(const QString& deviceId) const {
  if (const auto nickname = nicknames_.lookup(deviceId); nickname && !nickname->isEmpty()) return *nickname;
  const Device* device = find(deviceId);
  return device && device->deviceName ? *device->deviceName : QString();
}

// onDone receives the text that saveNicknameTask returns: a message when the name is empty,
// otherwise the empty string.
void DeviceListController::saveNickname(const QString& deviceId, const QString& text, const QJSValue& onDone) {
  // As in rename, the values travel as parameters so that they outlive this statement. The
  // callback is among them and can still be called if the controller is destroyed during the
  // write.
  detachTask(
      [](QPointer<DeviceListController> self, QString id, QString name, QJSValue done) -> QCoro::Task<void> {
        if (!self) co_return;
        const QString error = co_await self->saveNicknameTask(id, name);
        if (done.isCallable()) done.call({QJSValue(error)});
      }(this, deviceId, text, onDone),
      QStringLiteral("device rename"));
}

QCoro::Task<QString> DeviceListController::saveNicknameTask(QString deviceId, QString text) {
  // Trimming comes before the check, so a name made only of spaces is refused as empty and does
  // not reach the nickname store.
  const QString name = text.trimmed();
  if (name.isEmpty()) co_return TextLookup::text(QStringLiteral("devices.rename.empty"));
  QPointer<DeviceListController> self(this);
  const bool written = co_await nicknames_.write(deviceId, name);
  // Both the signal and the toast are skipped when the controller was destroyed during the write.
  if (!self) co_return QString();
  if (written) {
    // The Device records have not changed; the signal tells listeners to read rows again, which
    // then picks up the new nickname.
    emit devicesChanged();
    UiHost::instance().toast(AppToastType::success, TextLookup::text(QStringLiteral("devices.rename.success")));
  }
  co_return QString();
}

}  // namespace vosk
