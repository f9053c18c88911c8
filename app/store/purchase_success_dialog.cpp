/*
 * Fills in the options of the host's confirm dialog, points it at the QML content and returns its
 * answer; without a navigator it answers false before building anything.
 */
#include "app/store/purchase_success_dialog.h"

#include <QVariantMap>

#include "app/foundation/ui_host.h"
#include "app/store/store_feedback.h"

namespace vosk {

QCoro::Task<bool> PurchaseSuccessDialog::show(Content content) {
  UiHost& host = UiHost::instance();
  if (!host.hasNavigator()) co_return false;
  ConfirmOptions options;
  options.title = content.title;
  options.body = content.body;
  options.confirmLabel = content.goHomeLabel.isEmpty() ? StoreFeedback::text("purchase.success.goHome") : content.goHomeLabel;
  options.cancelLabel = content.okLabel.isEmpty() ? StoreFeedback::text("common.ok") : content.okLabel;
  options.hideCancel = false;
  // An action (that does nothing) keeps a tap outside from closing the dialog.
  options.action = []() -> QCoro::Task<void> { co_return; };
  options.contentUrl = QString::fromLatin1(kContentUrl);
  // Read from the options rather than from the content, because the labels there already have
  // their fallbacks. This must stay below the label assignments, or the QML would get them before
  // they are set.
  options.contentProperties = {{QStringLiteral("title"), options.title},
                               {QStringLiteral("body"), options.body},
                               {QStringLiteral("okLabel"), options.cancelLabel},
                               {QStringLiteral("goHomeLabel"), options.confirmLabel},
                               {QStringLiteral("showGoHome"), content.showGoHome}};
  options.bare = true;
  co_return co_await host.confirm(std::move(options));
}

}  // namespace vosk
