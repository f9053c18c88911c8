/*
 * Draws particles from the caller's generator, which moves on with each call, so a second list
 * from it continues the sequence.
 */
#include "app/shell/illustrations/reward_celebration.h"

#include <numbers>

namespace vosk {

ConfettiParticleList RewardCelebration::generate(std::mt19937_64& random) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto list = std::make_shared<std::vector<ConfettiParticle>>();
  for (int i = 0; i < 18; ++i) {
    ConfettiParticle p;
    p.angle = u(random) * 2 * std::numbers::pi;
    p.distance = u(random) * 70 + 60;
    p.radius = u(random) * 5 + 4;
    p.delay = u(random) * 0.15;
    p.colorMix = u(random);
    list->push_back(p);
  }
  return list;
}

RewardCelebration::RewardCelebration(QObject* parent)
    : CelebrationState(
          [] {
            // This runs before the base class is constructed, so it may use only locals and the
            // static generate.
            std::mt19937_64 random(std::random_device{}());
            return generate(random);
          }(),
          parent) {}

}  // namespace vosk
