#pragma once
#include <QColor>
#include <QGradientStops>
#include <QObject>
#include <QVariant>

namespace vosk {

// The twelve colours every screen paints with, plus the fixed brand gradient. One instance
// per theme lives in AppTheme; its values change in place when the theme changes, so every
// QML binding that reads a colour re-evaluates.
class AppPalette : public QObject {
  Q_OBJECT
  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent NOTIFY changed)
  Q_PROPERTY(QColor info READ info NOTIFY changed)
  Q_PROPERTY(QColor warning READ warning NOTIFY changed)
  Q_PROPERTY(QColor danger READ danger NOTIFY changed)
  Q_PROPERTY(QColor success READ success NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor surfaceMuted READ surfaceMuted NOTIFY changed)
  Q_PROPERTY(QColor primarySoft READ primarySoft NOTIFY changed)
  Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY changed)
  Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
  // The brand colours, the same in both themes; painters use them directly.
  Q_PROPERTY(QColor brandAccent READ brandAccent CONSTANT)
  Q_PROPERTY(QColor brandPrimary READ brandPrimary CONSTANT)
  Q_PROPERTY(QColor brandInfo READ brandInfo CONSTANT)
  // Fixed green of the connected state and good latency.
  Q_PROPERTY(QColor connectedGreen READ connectedGreen CONSTANT)

 public:
  struct Colors {
    QColor primary, accent, info, warning, danger, success;
    QColor background, surface, surfaceMuted, primarySoft, textPrimary, textSecondary;
    bool operator==(const Colors&) const = default;
  };

  static Colors lightColors();
  static Colors darkColors();
  // Each colour blended linearly (premultiplied by nothing: channel-wise, alpha included).
  static Colors lerp(const Colors& a, const Colors& b, double t);
  // The brand gradient: accent, primary, info at 0, 0.48 and 1 (top-left to bottom-right).
  static QGradientStops brandGradientStops();
  static QColor blend(const QColor& a, const QColor& b, double t);

  explicit AppPalette(const Colors& colors = lightColors(), QObject* parent = nullptr);

  const Colors& colors() const { return colors_; }
  void setColors(const Colors& colors);

  // A new palette blended towards `other` at t; when `other` does not hold a palette, this
  // palette's colours unchanged. The caller owns the result.
  AppPalette* lerp(const QVariant& other, double t) const;

  // The palette that applies to a QML object (its engine's theme), or the built-in light
  // palette when the object is outside a themed engine.
  static AppPalette* of(const QObject* context);
  static AppPalette* builtInLight();

  // A colour with its alpha scaled to `opacity` (0..1) — what every "X at N %" in the design means.
  Q_INVOKABLE static QColor alpha(const QColor& color, double opacity);
  // `top` at `opacity` laid over the opaque `base`.
  Q_INVOKABLE static QColor over(const QColor& top, double opacity, const QColor& base);
  Q_INVOKABLE static QColor mix(const QColor& a, const QColor& b, double t) { return blend(a, b, t); }

  QColor primary() const { return colors_.primary; }
  QColor accent() const { return colors_.accent; }
  QColor info() const { return colors_.info; }
  QColor warning() const { return colors_.warning; }
  QColor danger() const { return colors_.danger; }
  QColor success() const { return colors_.success; }
  QColor background() const { return colors_.background; }
  QColor surface() const { return colors_.surface; }
  QColor surfaceMuted() const { return colors_.surfaceMuted; }
  QColor primarySoft() const { return colors_.primarySoft; }
  QColor textPrimary() const { return colors_.textPrimary; }
  QColor textSecondary() const { return colors_.textSecondary; }
  static QColor brandAccent() { return QColor(0xD8, 0x87, 0x59); }
  static QColor brandPrimary() { return QColor(0xC4, 0x39, 0x45); }
  static QColor brandInfo() { return QColor(0x69, 0x36, 0x82); }
  static QColor connectedGreen() { return QColor(0x3D, 0xBE, 0x7B); }

 signals:
  void changed();

 private:
  Colors colors_;
};

}  // namespace vosk
