#include "app/foundation/app_lifecycle.h"

#include <QGuiApplication>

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
  return AppLifecycleState::inactive;
}

}  // namespace

void AppLifecycle::followApplication(QGuiApplication* app) {
  if (!app) return;
  report(fromQt(QGuiApplication::applicationState()));
  connect(app, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { report(fromQt(state)); });
  connect(app, &QCoreApplication::aboutToQuit, this, [this] { report(AppLifecycleState::detached); });
}

}  // namespace vosk
