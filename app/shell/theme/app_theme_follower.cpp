/*
 * Reduces the theme mode to dark or light and passes that to the theme, both when the mode is set
 * and when Qt reports a new application palette. The event filter on the application object
 * delivers those reports and lets every event through.
 */
#include "app/shell/theme/app_theme_follower.h"

#include <QCoreApplication>
#include <QEvent>

namespace vosk {

AppThemeFollower::AppThemeFollower(AppTheme& theme, std::function<bool()> systemPrefersDark, QObject* parent)
    : QObject(parent), theme_(theme), systemPrefersDark_(std::move(systemPrefersDark)) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

AppThemeFollower::~AppThemeFollower() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void AppThemeFollower::setMode(ThemeMode mode, AppTheme::Transition transition) {
  mode_ = mode;
  apply(transition);
}

void AppThemeFollower::systemColorsChanged() {
  if (mode_ == ThemeMode::system) apply(AppTheme::Transition::animated);
}

void AppThemeFollower::apply(AppTheme::Transition transition) {
  // The callback is asked afresh each time, only in the system mode; an empty one counts as light.
  const bool dark = mode_ == ThemeMode::dark || (mode_ == ThemeMode::system && systemPrefersDark_ && systemPrefersDark_());
  theme_.switchTo(dark, transition);
}

bool AppThemeFollower::eventFilter(QObject* watched, QEvent* event) {
  // An application filter also sees other objects' events, hence the check on the receiver.
  if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) systemColorsChanged();
  return QObject::eventFilter(watched, event);
}

}  // namespace vosk
