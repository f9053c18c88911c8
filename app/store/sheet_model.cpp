#include "app/store/sheet_model.h"

#include <QMetaObject>

#include "app/shell/overlays/sheet_controller.h"

namespace vosk {

void SheetModel::setSheet(QObject* sheet) {
  if (sheet == sheet_) return;
  sheet_ = sheet;
  if (sheet_) {
    connect(sheet_, &QObject::destroyed, this, [this] { closed_ = true; });
    if (auto* controller = qobject_cast<SheetController*>(sheet_.data())) {
      if (controller->isClosed()) closed_ = true;
      connect(controller, &SheetController::closedChanged, this, [this, controller] {
        if (controller->isClosed()) closed_ = true;
      });
    }
  }
  emit sheetChanged();
}

void SheetModel::closeSheet() {
  closed_ = true;
  if (sheet_) QMetaObject::invokeMethod(sheet_, "dismiss");
}

void SheetModel::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit busyChanged();
}

}  // namespace vosk
