/*
 * Shows generated credentials in a confirm dialog and waits until it is closed. show() creates the
 * object, hands it to the QML content as the property `dialog`, marks it shown and suspends in
 * UiHost::confirm(); meanwhile the content reads the values and calls the copy methods on it.
 * Afterwards show() marks it hidden and deletes it, so callers never hold it.
 */
#include "app/account/quick_register_dialog.h"

#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantMap>

namespace vosk {

QuickRegisterDialog::QuickRegisterDialog(QString email, QString password, QObject* parent)
    : QObject(parent), email_(std::move(email)), password_(std::move(password)) {}

QString QuickRegisterDialog::allText() const {
  return TextLookup::text(QStringLiteral("auth.email")) + QStringLiteral(": ") + email_ + QLatin1Char('\n') +
         TextLookup::text(QStringLiteral("auth.password")) + QStringLiteral(": ") + password_;
}

void QuickRegisterDialog::copy(const QString& text, const QString& toastKey) {
  // The clipboard exists only with a QGuiApplication; under a plain core application this step is
  // skipped.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->clipboard()->setText(text);
  if (shown_) UiHost::instance().toast(AppToastType::success, TextLookup::text(toastKey));
}

void QuickRegisterDialog::setShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  emit shownChanged();
}

QCoro::Task<void> QuickRegisterDialog::show(QString email, QString password) {
  UiHost& host = UiHost::instance();
  if (!host.hasNavigator()) co_return;
  auto* dialog = new QuickRegisterDialog(std::move(email), std::move(password));
  // The object has no parent and could be destroyed during the wait; the guard then turns null and
  // the clean-up is skipped.
  QPointer<QuickRegisterDialog> guard(dialog);
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("auth.quickRegister.successTitle"));
  options.confirmLabel = TextLookup::text(QStringLiteral("auth.quickRegister.saved"));
  options.hideCancel = true;
  // An action (that does nothing) keeps a tap outside from closing the dialog.
  options.action = []() -> QCoro::Task<void> { co_return; };
  options.contentUrl = QString::fromLatin1(kContentUrl);
  options.contentProperties = {{QStringLiteral("dialog"), QVariant::fromValue<QObject*>(dialog)}};
  dialog->setShown(true);
  QCoro::Task<bool> shown = host.confirm(std::move(options));
  co_await std::move(shown);
  if (guard) {
    guard->setShown(false);
    // Deferred to the event loop, because the closing QML content may still be bound to the
    // object.
    guard->deleteLater();
  }
}

}  // namespace vosk
