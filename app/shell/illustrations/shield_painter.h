#pragma once
#include <QPainterPath>
#include <QSizeF>

class QPainter;

namespace vosk {

// The glowing shield of the first onboarding page: a brand-gradient outline with a blurred
// outer glow (drawn only outside the shield) and a faint fill.
struct ShieldPainter {
  bool dark = false;
  double glow = 0;  // 0..1

  static QPainterPath outline(QSizeF size);
  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const ShieldPainter& old) const { return old.glow != glow || old.dark != dark; }
};

}  // namespace vosk
