/*
 * Splits a message once, at construction, into the constant title and body that QML reads, and
 * signals only real changes of visibility.
 */
#include "app/shell/overlays/app_toast_entry.h"

namespace vosk {

AppToastEntry::AppToastEntry(QString message, AppToastType type, int displayMs, QObject* parent)
    : QObject(parent), message_(std::move(message)), type_(type), displayMs_(displayMs) {
  // "Saved\n 3 files" gives the title "Saved" and the body "3 files". Further line breaks stay
  // inside the body; without one the body is empty.
  const qsizetype lineBreak = message_.indexOf(QLatin1Char('\n'));
  if (lineBreak < 0) {
    title_ = message_;
  } else {
    title_ = message_.left(lineBreak);
    body_ = message_.mid(lineBreak + 1).trimmed();
  }
}

QString AppToastEntry::typeName() const {
  switch (type_) {
    case AppToastType::success: return QStringLiteral("success");
    case AppToastType::error: return QStringLiteral("error");
    case AppToastType::warning: return QStringLiteral("warning");
    case AppToastType::info: return QStringLiteral("info");
  }
  // Reached only if type_ holds a value outside the enumerators.
  return QStringLiteral("info");
}

void AppToastEntry::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  emit shownChanged();
}

}  // namespace vosk
