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

AppLifecycle::AppLifecycle(QObject* parent) : QObject(parent) {}

void AppLifecycle::setState(AppLifecycleState state) {
  if (state == state_) return;
  state_ = state;
  emit stateChanged(state);
}

void AppLifecycle::followApplication(QGuiApplication* app) {
  if (!app) return;
  setState(fromQt(QGuiApplication::applicationState()));
  connect(app, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { setState(fromQt(state)); });
  connect(app, &QCoreApplication::aboutToQuit, this, [this] { setState(AppLifecycleState::detached); });
}

}  // namespace vosk
