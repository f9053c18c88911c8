/*
 * Drives two progress values from 0 to 1 with separate animations that start together and run for
 * their own durations. Each step stores the value in its member and then emits that member's
 * signal, so bindings follow it. setProgress() stops the animations and puts fixed values in their
 * place.
 */
#include "app/shell/illustrations/celebration_state.h"

namespace vosk {

CelebrationState::CelebrationState(ConfettiParticleList particles, QObject* parent)
    : QObject(parent), particles_(std::move(particles)) {}

void CelebrationState::start() {
  // The pointer is never cleared, so a later call does not replay, even after the animations
  // finished or were stopped.
  if (entranceAnim_) return;
  // Runs `value` from 0 to 1 over `ms`, announcing each step.
  auto progress = [this](int ms, double& value, void (CelebrationState::*changed)()) {
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(ms);
    // The captured reference points at a member of this object; the animation is its child, so it
    // cannot outlive it.
    connect(animation, &QVariantAnimation::valueChanged, this, [this, &value, changed](const QVariant& v) {
      value = v.toDouble();
      emit(this->*changed)();
    });
    return animation;
  };
  entranceAnim_ = progress(kEntranceMs, entrance_, &CelebrationState::entranceChanged);
  headerAnim_ = progress(kHeaderMs, header_, &CelebrationState::headerChanged);
  entranceAnim_->start();
  headerAnim_->start();
}

void CelebrationState::setProgress(double entrance, double header) {
  // Stopped first, or a running animation would overwrite the given values at its next step.
  if (entranceAnim_) entranceAnim_->stop();
  if (headerAnim_) headerAnim_->stop();
  entrance_ = entrance;
  header_ = header;
  emit entranceChanged();
  emit headerChanged();
}

}  // namespace vosk
