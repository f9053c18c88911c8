#pragma once
#include <QObject>
#include <QVariant>
#include <QVariantAnimation>

#include "app/shell/illustrations/confetti_particle.h"

namespace vosk {

// The shared state of a good-news dialog's celebration: the card's entrance (480 ms) and the
// header's burst (1.2 s), both started when the dialog is first shown and played once, and
// the confetti generated once for the dialog's life.
class CelebrationState : public QObject {
  Q_OBJECT
  Q_PROPERTY(double entrance READ entrance NOTIFY entranceChanged)
  Q_PROPERTY(double header READ header NOTIFY headerChanged)
  Q_PROPERTY(QVariant particles READ particlesVariant CONSTANT)
  Q_PROPERTY(int particleCount READ particleCount CONSTANT)

 public:
  static constexpr int kEntranceMs = 480;
  static constexpr int kHeaderMs = 1200;

  double entrance() const { return entrance_; }
  double header() const { return header_; }
  const ConfettiParticleList& particles() const { return particles_; }
  QVariant particlesVariant() const { return QVariant::fromValue(particles_); }
  int particleCount() const { return particles_ ? static_cast<int>(particles_->size()) : 0; }

  // Starts both animations (the dialog calls it when first shown); harmless when repeated.
  Q_INVOKABLE void start();
  // For tests and snapshots: set both values directly.
  Q_INVOKABLE void setProgress(double entrance, double header);

 signals:
  void entranceChanged();
  void headerChanged();

 protected:
  CelebrationState(ConfettiParticleList particles, QObject* parent);

 private:
  ConfettiParticleList particles_;
  double entrance_ = 0, header_ = 0;
  QVariantAnimation* entranceAnim_ = nullptr;
  QVariantAnimation* headerAnim_ = nullptr;
};

}  // namespace vosk
