#pragma once
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QVariantMap>

#include "app/foundation/ui_host.h"

namespace vosk {

// The shared dialogs and sheet, from C++ (over UiHost::instance()) and from QML. Before the
// navigator exists: confirm answers false, alert does nothing, a sheet answers none.
class AppDialogs : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  static QCoro::Task<bool> confirm(ConfirmOptions options) { return UiHost::instance().confirm(std::move(options)); }
  static QCoro::Task<void> alert(const QString& title, const QString& message, const QString& confirmLabel = {}) {
    return UiHost::instance().alert(message, title, confirmLabel);
  }
  // AppBottomSheet.show: the value the sheet is closed with, or none.
  static QCoro::Task<QVariant> showSheet(const QString& componentUrl, const QString& title,
                                         const QVariantMap& properties = {}, bool scrollable = true) {
    return UiHost::instance().sheet(componentUrl, properties, SheetOptions{title, scrollable});
  }

  // QML: options {title, message, confirmLabel, cancelLabel, destructive, action (a function,
  // may return a promise), contentUrl, contentProperties}; onResult(bool).
  Q_INVOKABLE void confirm(const QVariantMap& options, const QJSValue& onResult = QJSValue());
  Q_INVOKABLE void showAlert(const QString& title, const QString& message, const QString& confirmLabel = QString(),
                         const QJSValue& onClosed = QJSValue());
  // QML: onResult(value) with undefined when dismissed.
  Q_INVOKABLE void sheet(const QString& componentUrl, const QString& title, const QVariantMap& properties = {},
                         bool scrollable = true, const QJSValue& onResult = QJSValue());
  Q_INVOKABLE bool hasNavigator() const { return UiHost::instance().hasNavigator(); }
};

}  // namespace vosk
