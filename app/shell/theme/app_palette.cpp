/*
 * Builds the light and dark colour sets, blends between them and finds the set that applies to a
 * QML object. Each palette object holds one set; setColors swaps it in place and emits changed,
 * which makes bindings read the colours again. The blends all end in the one channel-wise blend,
 * whether for two whole sets, for a colour laid over another or for a new palette.
 */
#include "app/shell/theme/app_palette.h"

#include <QQmlEngine>
#include <algorithm>

#include "app/shell/theme/app_theme.h"

namespace vosk {
namespace {
QColor rgba(int r, int g, int b, int a = 255) { return QColor(r, g, b, a); }
}  // namespace

AppPalette::Colors AppPalette::lightColors() {
  Colors c;
  c.primary = rgba(0xC4, 0x39, 0x45);
  c.accent = rgba(0xD8, 0x87, 0x59);
  c.info = rgba(0x69, 0x36, 0x82);
  c.warning = rgba(0xE0, 0xA3, 0x4B);
  c.danger = rgba(0xD9, 0x47, 0x5A);
  c.success = rgba(0x4C, 0xA8, 0x73);
  c.background = rgba(0xFB, 0xF7, 0xF2);
  c.surface = rgba(0xFF, 0xFF, 0xFF);
  c.surfaceMuted = rgba(0xF4, 0xEE, 0xE6);
  c.primarySoft = rgba(0xC4, 0x39, 0x45, 0x1F);
  c.textPrimary = rgba(0x1B, 0x14, 0x14);
  c.textSecondary = rgba(0x6B, 0x5F, 0x5F);
  return c;
}

AppPalette::Colors AppPalette::darkColors() {
  // Starts from the light set, so the six colours from primary to success are shared, and a colour
  // added later stays light until it is overridden here.
  Colors c = lightColors();
  c.background = rgba(0x07, 0x08, 0x0B);
  c.surface = rgba(0x12, 0x13, 0x20);
  c.surfaceMuted = rgba(0x1A, 0x1B, 0x27);
  c.primarySoft = rgba(0xC4, 0x39, 0x45, 0x21);
  c.textPrimary = rgba(0xF5, 0xF1, 0xEE);
  c.textSecondary = rgba(0xF5, 0xF1, 0xEE, 0x9E);
  return c;
}

QColor AppPalette::blend(const QColor& a, const QColor& b, double t) {
  // Rounds to the nearest value: 247 to 8 at 0.5 is 127.5 and gives 128. A t outside 0..1
  // overshoots and is then held within 0..255.
  auto ch = [t](int x, int y) { return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255); };
  return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

AppPalette::Colors AppPalette::lerp(const Colors& a, const Colors& b, double t) {
  // Starts with invalid colours, so a new member of Colors needs its own line here.
  Colors c;
  c.primary = blend(a.primary, b.primary, t);
  c.accent = blend(a.accent, b.accent, t);
  c.info = blend(a.info, b.info, t);
  c.warning = blend(a.warning, b.warning, t);
  c.danger = blend(a.danger, b.danger, t);
  c.success = blend(a.success, b.success, t);
  c.background = blend(a.background, b.background, t);
  c.surface = blend(a.surface, b.surface, t);
  c.surfaceMuted = blend(a.surfaceMuted, b.surfaceMuted, t);
  c.primarySoft = blend(a.primarySoft, b.primarySoft, t);
  c.textPrimary = blend(a.textPrimary, b.textPrimary, t);
  c.textSecondary = blend(a.textSecondary, b.textSecondary, t);
  return c;
}

QGradientStops AppPalette::brandGradientStops() {
  return {{0.0, brandAccent()}, {0.48, brandPrimary()}, {1.0, brandInfo()}};
}

AppPalette::AppPalette(const Colors& colors, QObject* parent) : QObject(parent), colors_(colors) {}

void AppPalette::setColors(const Colors& colors) {
  // Setting equal colours emits nothing, which spares every binding a pointless update.
  if (colors == colors_) return;
  colors_ = colors;
  emit changed();
}

AppPalette* AppPalette::lerp(const QVariant& other, double t) const {
  auto* otherPalette = other.value<AppPalette*>();
  // A variant holding anything else converts to null. Both results are created without a parent.
  if (!otherPalette) return new AppPalette(colors_);
  return new AppPalette(lerp(colors_, otherPalette->colors_, t));
}

AppPalette* AppPalette::builtInLight() {
  // Made on first use, shared by all callers and never deleted.
  static AppPalette* light = new AppPalette(lightColors());
  return light;
}

AppPalette* AppPalette::of(const QObject* context) {
  if (context) {
    // Null for an object that no QML engine knows; this and an engine without a theme both fall
    // through to the light palette.
    if (auto* engine = qmlEngine(context)) {
      if (auto* theme = AppTheme::forEngine(engine)) return theme->palette();
    }
  }
  return builtInLight();
}

QColor AppPalette::alpha(const QColor& color, double opacity) {
  QColor c = color;
  // Scales the colour's own alpha instead of replacing it: 0.62 at 0.5 becomes 0.31.
  c.setAlphaF(std::clamp(color.alphaF() * opacity, 0.0, 1.0));
  return c;
}

QColor AppPalette::over(const QColor& top, double opacity, const QColor& base) {
  // Both colours are rebuilt without alpha, so the result is opaque; the alpha of top counts only
  // in the weight. Black at 0.5 over white gives 128.
  return blend(QColor(base.red(), base.green(), base.blue()), QColor(top.red(), top.green(), top.blue()),
               std::clamp(opacity * top.alphaF(), 0.0, 1.0));
}

}  // namespace vosk
