#pragma once
#include "app/shell/illustrations/celebration_state.h"

namespace vosk {

// The reward-arrived dialog's celebration: 18 two-colour particles, different every time.
class RewardCelebration : public CelebrationState {
  Q_OBJECT
 public:
  explicit RewardCelebration(QObject* parent = nullptr);
  static ConfettiParticleList generate(std::mt19937_64& random);
};

}  // namespace vosk
