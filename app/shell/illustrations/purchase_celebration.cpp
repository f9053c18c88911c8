/*
 * Builds the seeded particle list that the constructor hands to CelebrationState.
 */
#include "app/shell/illustrations/purchase_celebration.h"

#include <numbers>

namespace vosk {

ConfettiParticleList PurchaseCelebration::generate(unsigned seed, int count) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto list = std::make_shared<std::vector<ConfettiParticle>>();
  for (int i = 0; i < count; ++i) {
    ConfettiParticle p;
    // The order of the draws is part of the result: adding, dropping or swapping one changes the
    // burst a given seed yields.
    p.angle = u(random) * 2 * std::numbers::pi;
    p.distance = u(random) * 60 + 50;
    p.radius = u(random) * 4 + 4;
    p.delay = u(random) * 0.15;
    list->push_back(p);
  }
  return list;
}

PurchaseCelebration::PurchaseCelebration(QObject* parent) : CelebrationState(generate(kSeed), parent) {}

}  // namespace vosk
