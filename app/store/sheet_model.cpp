/*
 * Follows whether the sheet showing a model is still open and frees the model after it closes.
 * closed_ is set by the sheet's destruction, by its controller or by closeSheet() and is not set
 * back, so a task can ask shown() after a wait.
 */
#include "app/store/sheet_model.h"

#include <QMetaObject>
#include <QQmlEngine>

#include "app/foundation/ui_host.h"
#include "app/store/store_feedback.h"

#include "app/shell/overlays/sheet_controller.h"

namespace vosk {

void SheetModel::setSheet(QObject* sheet) {
  if (sheet == sheet_) return;
  sheet_ = sheet;
  if (sheet_) {
    connect(sheet_, &QObject::destroyed, this, [this] { closed_ = true; });
    if (auto* controller = qobject_cast<SheetController*>(sheet_.data())) {
      // A controller that closed before it was attached would not signal that again.
      if (controller->isClosed()) closed_ = true;
      connect(controller, &SheetController::closedChanged, this, [this, controller] {
        if (controller->isClosed()) closed_ = true;
      });
    }
  }
  emit sheetChanged();
}

void SheetModel::closeSheet() {
  // Set before the dismiss, so code that runs during it already finds the sheet closed.
  closed_ = true;
  if (sheet_) QMetaObject::invokeMethod(sheet_, "dismiss");
}

QCoro::Task<void> SheetModel::show(SheetModel* model, const char* url, const char* titleKey) {
  // Keeps the QML engine from garbage-collecting the model.
  QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
  QPointer<SheetModel> guard(model);
  const SheetOptions options{StoreFeedback::text(titleKey), true};
  QVariantMap properties;
  properties.insert(QStringLiteral("model"), QVariant::fromValue<QObject*>(model));
  co_await UiHost::instance().sheet(QString::fromLatin1(url), properties, options);
  if (guard) guard->deleteLater();
}

void SheetModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

}  // namespace vosk
