#pragma once
#include <QObject>
#include <QPointer>

#include "app/shell/app_palette.h"

class QQmlEngine;

namespace vosk {

// The application's theme: light or dark, and the palette that follows it. Switching changes
// the palette's colours in place, so everything bound to them repaints without a reload.
class AppTheme : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
  Q_PROPERTY(vosk::AppPalette* palette READ palette CONSTANT)

 public:
  explicit AppTheme(QObject* parent = nullptr);

  bool dark() const { return dark_; }
  void setDark(bool dark);
  AppPalette* palette() const { return palette_; }

  // The theme that QML of `engine` reads (set by the shell's QML registration).
  static AppTheme* forEngine(const QQmlEngine* engine);
  static void setForEngine(QQmlEngine* engine, AppTheme* theme);

 signals:
  void darkChanged();

 private:
  bool dark_ = false;
  AppPalette* palette_;
};

}  // namespace vosk
