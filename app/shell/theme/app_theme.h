#pragma once
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include "app/shell/theme/app_palette.h"

class QQmlEngine;

namespace vosk {

// The application's theme: light or dark, and the palette that follows it. Switching changes
// the palette's colours in place, so everything bound to them repaints without a reload.
//
// A switch while the application is on screen blends the palette from the colours shown to
// the new theme's over 200 ms on a linear curve (AppPalette::lerp at each animation tick);
// a second switch during the blend starts from the colours shown at that moment. `dark`
// itself changes at once. The blend runs on Qt's animation timer, so it follows the window's
// frames, and tests step it with a manual animation driver.
class AppTheme : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
  Q_PROPERTY(vosk::AppPalette* palette READ palette CONSTANT)

 public:
  static constexpr int kTransitionMs = 200;
  enum class Transition { animated, immediate };

  explicit AppTheme(QObject* parent = nullptr);

  bool dark() const { return dark_; }
  // Switches with the animated blend.
  void setDark(bool dark) { switchTo(dark, Transition::animated); }
  // `immediate` is for the first theme of a screen about to be built (nothing to blend from).
  void switchTo(bool dark, Transition transition);
  AppPalette* palette() const { return palette_; }
  bool animating() const { return animation_.state() == QAbstractAnimation::Running; }

  // The theme that QML of `engine` reads (set by the shell's QML registration).
  static AppTheme* forEngine(const QQmlEngine* engine);
  static void setForEngine(QQmlEngine* engine, AppTheme* theme);

 signals:
  void darkChanged();

 private:
  void onTick(const QVariant& value);

  bool dark_ = false;
  AppPalette* palette_;
  QVariantAnimation animation_;
  AppPalette::Colors from_;
  AppPalette::Colors to_;
};

}  // namespace vosk
