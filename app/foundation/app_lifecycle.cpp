/*
 * Translates Qt's application state and a window's visibility into lifecycle states and passes
 * them to report(), which stores the state and emits changed. followApplication reports the
 * current state at once and then each change Qt signals, while followWindow stays silent until the
 * window's mapped state differs from the last one. Both feed the same stored state, so the latest
 * report wins, whichever source it came from.
 */
#include "app/foundation/app_lifecycle.h"

#include <QGuiApplication>
#include <QWindow>
#include <memory>

namespace vosk {
namespace {

AppLifecycleState fromQt(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return AppLifecycleState::paused;
  }
  // A value outside the four enumerators above ends up here and counts as inactive.
  return AppLifecycleState::inactive;
}

// The window's visibility as a lifecycle state: none while it is simply shown.
AppLifecycleState fromWindow(QWindow::Visibility visibility) {
  switch (visibility) {
    case QWindow::Hidden:
      return AppLifecycleState::hidden;
    case QWindow::Minimized:
      return AppLifecycleState::paused;
    default:
      return AppLifecycleState::resumed;
  }
}

}  // namespace

void AppLifecycle::followApplication(QGuiApplication* app) {
  if (!app) return;
  report(fromQt(QGuiApplication::applicationState()));
  connect(app, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { report(fromQt(state)); });
  connect(app, &QCoreApplication::aboutToQuit, this, [this] { report(AppLifecycleState::detached); });
}

void AppLifecycle::followWindow(QWindow* window) {
  if (!window) return;
  // The lambda keeps its memory between signals through this shared pointer. Seeding it with the
  // present visibility means that maximising a normal window, resumed before and after, reports
  // nothing.
  auto last = std::make_shared<AppLifecycleState>(fromWindow(window->visibility()));
  connect(window, &QWindow::visibilityChanged, this, [this, last](QWindow::Visibility visibility) {
    const AppLifecycleState state = fromWindow(visibility);
    if (state == *last) return;
    *last = state;
    report(state);
  });
}

}  // namespace vosk
