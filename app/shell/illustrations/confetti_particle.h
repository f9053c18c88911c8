#pragma once
#include <QMetaType>
#include <memory>
#include <random>
#include <vector>

namespace vosk {

// One dot of a celebration burst.
struct ConfettiParticle {
  double angle = 0;     // radians, clockwise from +x (y grows downwards)
  double distance = 0;  // pixels
  double radius = 0;    // pixels
  double delay = 0;     // 0..0.15 of the animation
  double colorMix = 0;  // 0..1, two-colour form only
};

// Shared, immutable particle lists: painters compare them by identity.
using ConfettiParticleList = std::shared_ptr<const std::vector<ConfettiParticle>>;

// Local progress of a particle: (progress − delay) / (1 − delay), clamped to 0..1.
inline double confettiLocalProgress(double progress, double delay) {
  const double o = (progress - delay) / (1 - delay);
  return o < 0 ? 0 : (o > 1 ? 1 : o);
}

}  // namespace vosk

Q_DECLARE_METATYPE(vosk::ConfettiParticleList)
