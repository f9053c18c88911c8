#pragma once
#include "app/shell/illustrations/celebration_state.h"

namespace vosk {

// The purchase-success dialog's celebration: 14 one-colour particles from a fixed seed, so
// the burst looks the same every time.
class PurchaseCelebration : public CelebrationState {
  Q_OBJECT
 public:
  static constexpr unsigned kSeed = 42;
  explicit PurchaseCelebration(QObject* parent = nullptr);
  // `count` particles of the one-colour burst from a generator seeded with `seed` (the
  // success badge's bursts use the same shape with their own count and seed).
  static ConfettiParticleList generate(unsigned seed, int count = 14);
};

}  // namespace vosk
