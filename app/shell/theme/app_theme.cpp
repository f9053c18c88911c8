/*
 * Moves one lasting palette object between light and dark colours. A switch sets the target, the
 * animation counts from 0 to 1, and each tick writes the mixed colours back into the palette.
 */
#include "app/shell/theme/app_theme.h"

#include <QQmlEngine>

namespace vosk {

AppTheme::AppTheme(QObject* parent)
    : QObject(parent),
      palette_(new AppPalette(AppPalette::lightColors(), this)),
      from_(AppPalette::lightColors()),
      to_(AppPalette::lightColors()) {
  animation_.setStartValue(0.0);
  animation_.setEndValue(1.0);
  animation_.setDuration(kTransitionMs);
  animation_.setEasingCurve(QEasingCurve::Linear);
  connect(&animation_, &QVariantAnimation::valueChanged, this, &AppTheme::onTick);
}

void AppTheme::switchTo(bool dark, Transition transition) {
  const bool changed = dark != dark_;
  dark_ = dark;
  to_ = dark ? AppPalette::darkColors() : AppPalette::lightColors();
  // A palette that already shows the target needs no blend; asking again for the same mode during
  // a blend takes neither branch and lets it run on.
  if (transition == Transition::immediate || palette_->colors() == to_) {
    animation_.stop();
    palette_->setColors(to_);
  } else if (changed) {
    // start() does nothing while the animation runs, so without this stop the second blend would
    // continue at the first one's progress.
    animation_.stop();
    from_ = palette_->colors();  // what is on screen now, also in the middle of a blend
    animation_.start();
  }
  if (changed) emit darkChanged();
}

void AppTheme::onTick(const QVariant& value) {
  const double t = value.toDouble();
  // The end takes to_ itself, with no rounding from the blend.
  palette_->setColors(t >= 1.0 ? to_ : AppPalette::lerp(from_, to_, t));
}

AppTheme* AppTheme::forEngine(const QQmlEngine* engine) {
  if (!engine) return nullptr;
  return qobject_cast<AppTheme*>(engine->property("_voskTheme").value<QObject*>());
}

void AppTheme::setForEngine(QQmlEngine* engine, AppTheme* theme) {
  if (engine) engine->setProperty("_voskTheme", QVariant::fromValue<QObject*>(theme));
}

}  // namespace vosk
