#include "app/shell/frame/qml_ui_host.h"

#include <QDebug>
#include <QQuickItem>

#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/overlays/app_toast.h"
#include "app/shell/overlays/sheet_controller.h"

namespace vosk {

QmlUiHost::QmlUiHost(QObject* parent) : QObject(parent) {}

QmlUiHost::~QmlUiHost() {
  if (&UiHost::instance() == this) UiHost::setInstance(nullptr);
  detach();
}

void QmlUiHost::attach(QQuickItem* frame) {
  frame_ = frame;
  AppToast::instance().setOverlayAvailable(frame != nullptr);
}

void QmlUiHost::detach() {
  if (frame_) AppToast::instance().clear();
  frame_ = nullptr;
  AppToast::instance().setOverlayAvailable(false);
}

void QmlUiHost::replaceAll(const QString& route, const QVariantMap& args) {
  if (!frame_ || !resolver_) return;
  const QUrl url = resolver_(route);
  if (url.isEmpty()) return;
  QMetaObject::invokeMethod(frame_, "replaceAllPages", Q_ARG(QVariant, url), Q_ARG(QVariant, args));
  routes_ = QStringList{route};
}

void QmlUiHost::push(const QString& route, const QVariantMap& args) {
  if (!frame_ || !resolver_) return;
  const QUrl url = resolver_(route);
  if (url.isEmpty()) return;
  QMetaObject::invokeMethod(frame_, "pushPage", Q_ARG(QVariant, url), Q_ARG(QVariant, args));
  routes_.append(route);
}

void QmlUiHost::pop() {
  if (!frame_ || routes_.size() <= 1) return;
  QMetaObject::invokeMethod(frame_, "popPage");
  routes_.removeLast();
}

void QmlUiHost::forget(QObject* popup) {
  std::erase_if(popups_, [popup](const QPointer<QObject>& p) { return !p || p == popup; });
}

QCoro::Task<bool> QmlUiHost::showDialog(AppDialogController* controller) {
  QPointer<QmlUiHost> self(this);
  popups_.emplace_back(controller);
  QMetaObject::invokeMethod(frame_, "openDialog", Q_ARG(QVariant, QVariant::fromValue<QObject*>(controller)));
  const bool result = co_await controller->result();
  if (self) forget(controller);
  controller->deleteLater();
  co_return result;
}

QCoro::Task<void> QmlUiHost::alert(const QString& message, const QString& title, const QString& confirmLabel) {
  if (!frame_) co_return;
  ConfirmOptions options;
  options.title = title;
  options.body = message;
  options.confirmLabel = confirmLabel;
  co_await showDialog(new AppDialogController(AppDialogController::Kind::alert, std::move(options), this));
}

QCoro::Task<bool> QmlUiHost::confirm(ConfirmOptions options) {
  if (!frame_) co_return false;
  co_return co_await showDialog(new AppDialogController(AppDialogController::Kind::confirm, std::move(options), this));
}

QCoro::Task<QVariant> QmlUiHost::sheet(const QString& componentUrl, const QVariantMap& properties,
                                       SheetOptions options) {
  if (!frame_) co_return QVariant();
  QPointer<QmlUiHost> self(this);
  auto* controller = new SheetController(componentUrl, properties, std::move(options), this);
  popups_.emplace_back(controller);
  QMetaObject::invokeMethod(frame_, "openSheet", Q_ARG(QVariant, QVariant::fromValue<QObject*>(controller)));
  QVariant result = co_await controller->result();
  if (self) forget(controller);
  controller->deleteLater();
  co_return result;
}

void QmlUiHost::toast(AppToastType type, const QString& text) { AppToast::instance().show(text, type); }

void QmlUiHost::closeTopPopup() {
  while (!popups_.empty() && !popups_.back()) popups_.pop_back();
  if (popups_.empty()) return;
  QObject* top = popups_.back();
  if (auto* dialog = qobject_cast<AppDialogController*>(top)) {
    dialog->closeFromOutside();
  } else if (auto* sheetController = qobject_cast<SheetController*>(top)) {
    sheetController->dismiss();
  }
}

}  // namespace vosk
