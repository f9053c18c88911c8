/*
 * Starts light and keeps one palette object for life, refilling it on a switch before darkChanged
 * is emitted, so handlers already read the new colours.
 */
#include "app/shell/app_theme.h"

#include <QQmlEngine>

namespace vosk {

AppTheme::AppTheme(QObject* parent) : QObject(parent), palette_(new AppPalette(AppPalette::lightColors(), this)) {}

void AppTheme::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  palette_->setColors(dark ? AppPalette::darkColors() : AppPalette::lightColors());
  emit darkChanged();
}

AppTheme* AppTheme::forEngine(const QQmlEngine* engine) {
  if (!engine) return nullptr;
  // An engine that was never given a theme has no such property, and the cast then yields nullptr.
  return qobject_cast<AppTheme*>(engine->property("_voskTheme").value<QObject*>());
}

void AppTheme::setForEngine(QQmlEngine* engine, AppTheme* theme) {
  if (engine) engine->setProperty("_voskTheme", QVariant::fromValue<QObject*>(theme));
}

}  // namespace vosk
