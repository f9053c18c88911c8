#include "app/shell/overlays/sheet_controller.h"

namespace vosk {

SheetController::SheetController(QString contentUrl, QVariantMap properties, SheetOptions options, QObject* parent)
    : QObject(parent), contentUrl_(std::move(contentUrl)), properties_(std::move(properties)), options_(std::move(options)) {}

void SheetController::close(const QVariant& value) {
  if (isClosed()) return;
  // A QML `undefined` arrives as an invalid variant already; null counts as "no value" too.
  QVariant v = value;
  if (v.metaType().id() == QMetaType::Nullptr) v = QVariant();
  result_.complete(v);
  emit closedChanged();
}

}  // namespace vosk
