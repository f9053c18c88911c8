#pragma once
#include <QObject>
#include <QPointer>
#include <exception>

#include "app/foundation/ui_host.h"
#include "app/shell/overlays/app_toast_entry.h"

namespace vosk {

// The one toast of the application. A new toast replaces the visible one at once (its timer
// is cancelled, so it never removes its successor); each stays for a time that grows with its
// text and then fades out. Timers run on vosk::Clock, the fade-in waits for a frame of
// vosk::FrameClock. The QML toast layer shows `current`.
class AppToast : public QObject {
  Q_OBJECT
  Q_PROPERTY(vosk::AppToastEntry* current READ current NOTIFY currentChanged)

 public:
  static constexpr int kFadeOutMs = 180;

  static AppToast& instance();
  explicit AppToast(QObject* parent = nullptr);
  ~AppToast() override;

  // The display time of a message: 2.4 s (success, info) or 5 s (warning, error) at least,
  // 60 ms more per character beyond 20, counting at most 90 of them.
  static int displayTimeMs(const QString& message, AppToastType type);

  void show(const QString& message, AppToastType type);
  Q_INVOKABLE void success(const QString& message) { show(message, AppToastType::success); }
  Q_INVOKABLE void error(const QString& message) { show(message, AppToastType::error); }
  Q_INVOKABLE void warning(const QString& message) { show(message, AppToastType::warning); }
  Q_INVOKABLE void info(const QString& message) { show(message, AppToastType::info); }
  Q_INVOKABLE void showTyped(const QString& message, const QString& type);

  // An error toast with the text the error mapping gives for `error` (ErrorReports), which
  // then hands it to the unexpected-error filter.
  void showError(std::exception_ptr error);

  // The overlay the toast layer lives in; without one a toast is only logged.
  void setOverlayAvailable(bool available) { overlayAvailable_ = available; }
  bool overlayAvailable() const { return overlayAvailable_; }

  AppToastEntry* current() const { return current_; }
  // Removes the visible toast at once, without a fade.
  void clear();

 signals:
  void currentChanged();

 private:
  void onTimeout(AppToastEntry* entry);
  void setCurrent(AppToastEntry* entry);

  QPointer<AppToastEntry> current_;
  bool overlayAvailable_ = false;
};

}  // namespace vosk
