#pragma once
#include <QObject>
#include <functional>

#include "app/foundation/app_enums.h"
#include "app/shell/theme/app_theme.h"

namespace vosk {

// Keeps the theme on the user's theme mode: light, dark, or the system's choice. In the system
// mode it watches the application for palette changes (the system switching between light and
// dark) and blends over to the system's new choice.
class AppThemeFollower : public QObject {
  Q_OBJECT
 public:
  AppThemeFollower(AppTheme& theme, std::function<bool()> systemPrefersDark, QObject* parent = nullptr);
  ~AppThemeFollower() override;

  ThemeMode mode() const { return mode_; }
  // Applies `mode` (immediately for a screen about to be built, animated for a change on screen).
  void setMode(ThemeMode mode, AppTheme::Transition transition);
  // The system's colours changed: in the system mode, blend to its current choice.
  void systemColorsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply(AppTheme::Transition transition);

  AppTheme& theme_;
  std::function<bool()> systemPrefersDark_;
  ThemeMode mode_ = ThemeMode::system;
};

}  // namespace vosk
