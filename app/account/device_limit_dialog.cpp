#include "app/account/device_limit_dialog.h"

#include "app/account/device_label.h"
#include "app/account/device_row.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

#include <QPointer>
#include <QVariantMap>

namespace vosk {
namespace {

// Takes its arguments by value: the dialog may outlive the closure that started it.
QCoro::Task<void> kickDevice(DeviceLimitDialog::Kick kick, QString deviceId, QString token) {
  QCoro::Task<bool> request = kick(deviceId, token);
  co_await std::move(request);  // the reply's boolean is not looked at
}

}  // namespace

DeviceLimitDialog::DeviceLimitDialog(DeviceLimitInfo info, QString currentDeviceId, Kick kick, QObject* parent)
    : QObject(parent), info_(std::move(info)), currentDeviceId_(std::move(currentDeviceId)), kick_(std::move(kick)) {}

QString DeviceLimitDialog::body() const {
  return TextLookup::text(QStringLiteral("devices.limit.body"), {{QStringLiteral("limit"), QString::number(info_.limit)}});
}

QVariantList DeviceLimitDialog::devices() const {
  QVariantList out;
  for (const Device& d : info_.devices) {
    // The row as the devices screen shows it (no nicknames here), plus the short name the
    // removal confirmation uses.
    QVariantMap row = DeviceRow::toMap(d, std::nullopt, !currentDeviceId_.isEmpty() && d.deviceId == currentDeviceId_);
    row.insert(QStringLiteral("id"), d.deviceId);
    row.insert(QStringLiteral("name"), DeviceLabel::displayName(d));
    out.append(row);
  }
  return out;
}

void DeviceLimitDialog::select(const QString& deviceId) {
  if (selectedId_ == deviceId) return;
  selectedId_ = deviceId;
  emit selectedIdChanged();
}

void DeviceLimitDialog::continueLogin() {
  QCoro::Task<void> started = continueLoginAsync();
  Q_UNUSED(started);
}

QCoro::Task<void> DeviceLimitDialog::continueLoginAsync() {
  if (selectedId_.isEmpty() || confirming_) co_return;
  // Only the device whose id matches exactly is removed; nothing else stands in for it.
  const Device* chosen = nullptr;
  for (const Device& d : info_.devices)
    if (d.deviceId == selectedId_) chosen = &d;
  if (!chosen) co_return;
  const QString deviceId = chosen->deviceId;
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("devices.kick.confirm.title"),
                                   {{QStringLiteral("name"), DeviceLabel::displayName(*chosen)}});
  options.body = TextLookup::text(QStringLiteral("devices.kick.confirm.body"));
  options.confirmLabel = TextLookup::text(QStringLiteral("devices.kick.confirm.ok"));
  options.destructive = true;
  options.action = [kick = kick_, deviceId, token = info_.managementToken]() { return kickDevice(kick, deviceId, token); };
  QPointer<DeviceLimitDialog> self(this);
  confirming_ = true;
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool confirmed = co_await std::move(dialog);
  if (!self) co_return;
  confirming_ = false;
  if (confirmed) emit closeRequested(true);
}

}  // namespace vosk
