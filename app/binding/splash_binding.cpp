/*
 * Builds the boot steps and the orchestrator over them, then starts the boot once the page exists.
 * pageCreated passes start to the host's afterFirstFrame, or runs it directly when the host has
 * none; start binds the services before it calls the orchestrator's onReady.
 */
#include "app/binding/splash_binding.h"

#include <QPointer>
#include <cstdio>

#include "app/binding/app_boot_steps.h"
#include "app/foundation/boot_orchestrator.h"

namespace vosk {

SplashBinding::SplashBinding(Host host, QObject* parent) : RouteBinding(parent), host_(std::move(host)) {
  // Registered in this order, released newest first: the orchestrator goes before its steps.
  steps_ = provide<BootSteps>(std::make_unique<AppBootSteps>(ServiceRegistry::instance()));
  orchestrator_ = provide<BootOrchestrator>(std::make_unique<BootOrchestrator>(steps_));
  // The start-up benchmark splits the boot's time by its steps.
  if (qEnvironmentVariableIsSet("VOSK_REPORT_FIRST_FRAME"))
    connect(orchestrator_, &BootOrchestrator::statusChanged, this, [this] {
      std::printf("boot-step %s\n", qPrintable(orchestrator_->status()));
      std::fflush(stdout);
    });
}

SplashBinding::~SplashBinding() = default;

QVariantMap SplashBinding::pageProperties() const {
  return {{QStringLiteral("orchestrator"), QVariant::fromValue<QObject*>(orchestrator_)}};
}

void SplashBinding::pageCreated(QQuickItem*) {
  // The host may run the callback after this binding is destroyed; it then does nothing.
  QPointer<SplashBinding> self(this);
  auto begin = [self] {
    if (self) self->start();
  };
  if (host_.afterFirstFrame)
    host_.afterFirstFrame(std::move(begin));
  else
    begin();
}

void SplashBinding::start() {
  if (started_) return;
  // Set before the services are bound, so after a failed bind a second call returns early and the
  // boot stays unstarted.
  started_ = true;
  if (host_.bindServices && !host_.bindServices()) return;
  orchestrator_->onReady();
}

}  // namespace vosk
