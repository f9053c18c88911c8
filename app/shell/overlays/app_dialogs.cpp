/*
 * Bridges QML to the coroutine dialogs of UiHost. Each method copies its arguments into a
 * coroutine, starts it and drops the returned task, so QML regains control while the dialog is
 * still open. The answer comes back later through the JS callback, which callBack skips when it is
 * not a function.
 */
#include "app/shell/overlays/app_dialogs.h"

#include <QJSEngine>
#include <QPointer>

#include "app/shell/common/js_async.h"

namespace vosk {
namespace {
void callBack(QJSValue callback, const QJSValueList& args) {
  if (callback.isCallable()) callback.call(args);
}
}  // namespace

void AppDialogs::confirm(const QVariantMap& options, const QJSValue& onResult) {
  // Captured next to the JS function below, because runJsAction needs the engine to run it.
  QJSEngine* engine = qjsEngine(this);
  ConfirmOptions o;
  o.title = options.value(QStringLiteral("title")).toString();
  o.body = options.value(QStringLiteral("message")).toString();
  o.confirmLabel = options.value(QStringLiteral("confirmLabel")).toString();
  o.cancelLabel = options.value(QStringLiteral("cancelLabel")).toString();
  o.destructive = options.value(QStringLiteral("destructive")).toBool();
  o.contentUrl = options.value(QStringLiteral("contentUrl")).toString();
  o.contentProperties = options.value(QStringLiteral("contentProperties")).toMap();
  const QJSValue action = options.value(QStringLiteral("action")).value<QJSValue>();
  // Without a callable `action`, o.action stays unset.
  if (action.isCallable()) o.action = [engine, action] { return runJsAction(engine, action); };
  // The lambda captures nothing: it is a temporary that dies at the end of this statement, while
  // its parameters are kept in the coroutine frame until the dialog answers.
  [](ConfirmOptions o, QJSValue cb) -> QCoro::Task<void> {
    const bool result = co_await UiHost::instance().confirm(std::move(o));
    callBack(cb, {QJSValue(result)});
  }(std::move(o), onResult);
}

void AppDialogs::showAlert(const QString& title, const QString& message, const QString& confirmLabel,
                       const QJSValue& onClosed) {
  [](QString title, QString message, QString label, QJSValue cb) -> QCoro::Task<void> {
    // UiHost takes the message before the title, the reverse of this method's own order.
    co_await UiHost::instance().alert(message, title, label);
    callBack(cb, {});
  }(title, message, confirmLabel, onClosed);
}

void AppDialogs::sheet(const QString& componentUrl, const QString& title, const QVariantMap& properties,
                       bool scrollable, const QJSValue& onResult) {
  // The dialogs object may be destroyed while the sheet is open, so the coroutine must not hold a
  // raw `this`.
  QPointer<AppDialogs> self(this);
  [](QPointer<AppDialogs> self, QString url, QString title, QVariantMap props, bool scrollable,
     QJSValue cb) -> QCoro::Task<void> {
    const QVariant value = co_await UiHost::instance().sheet(url, props, SheetOptions{title, scrollable});
    if (!cb.isCallable()) co_return;
    // Looked up only after the wait. With the object gone there is no engine to convert the value,
    // and the callback gets undefined, just as for a dismissed sheet.
    QJSEngine* engine = self ? qjsEngine(self.data()) : nullptr;
    callBack(cb, {engine && value.isValid() ? engine->toScriptValue(value) : QJSValue()});
  }(self, componentUrl, title, properties, scrollable, onResult);
}

}  // namespace vosk
