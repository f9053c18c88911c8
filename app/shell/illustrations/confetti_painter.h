#pragma once
#include <QColor>
#include <QSizeF>

#include "app/shell/illustrations/confetti_particle.h"

class QPainter;

namespace vosk {

// Two-colour confetti flying outwards from the centre and sinking a little as it fades.
struct ConfettiPainter {
  double progress = 0;
  ConfettiParticleList particles;
  QColor colorA, colorB;
  bool compareParticles = true;  // the redeemed-gift header compares the progress only

  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const ConfettiPainter& old) const {
    return old.progress != progress || (compareParticles && old.particles != particles);
  }
};

// One-colour confetti: flies outwards without sinking, shrinking by 40 % (also the burst of
// the success badge).
struct MonoConfettiPainter {
  double progress = 0;
  ConfettiParticleList particles;
  QColor color;

  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const MonoConfettiPainter& old) const { return old.progress != progress; }
};

}  // namespace vosk
