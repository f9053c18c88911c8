/*
 * Runs two animations from 0 to 1 side by side, each with its own duration, and publishes their
 * values as entrance and header progress. setProgress stops both and puts fixed values in their
 * place.
 */
#include "app/shell/celebration_state.h"

namespace vosk {

CelebrationState::CelebrationState(ConfettiParticleList particles, QObject* parent)
    : QObject(parent), particles_(std::move(particles)) {}

void CelebrationState::start() {
  // The pointer stays set after the animation ends, so a second call does not replay it.
  if (entranceAnim_) return;
  entranceAnim_ = new QVariantAnimation(this);
  entranceAnim_->setStartValue(0.0);
  entranceAnim_->setEndValue(1.0);
  entranceAnim_->setDuration(kEntranceMs);
  connect(entranceAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    entrance_ = v.toDouble();
    emit entranceChanged();
  });
  headerAnim_ = new QVariantAnimation(this);
  headerAnim_->setStartValue(0.0);
  headerAnim_->setEndValue(1.0);
  headerAnim_->setDuration(kHeaderMs);
  connect(headerAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    header_ = v.toDouble();
    emit headerChanged();
  });
  entranceAnim_->start();
  headerAnim_->start();
}

void CelebrationState::setProgress(double entrance, double header) {
  // Stopped first, since a running animation would overwrite the given values at its next step.
  if (entranceAnim_) entranceAnim_->stop();
  if (headerAnim_) headerAnim_->stop();
  entrance_ = entrance;
  header_ = header;
  emit entranceChanged();
  emit headerChanged();
}

}  // namespace vosk
