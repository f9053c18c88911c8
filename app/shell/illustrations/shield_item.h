#pragma once
#include <QImage>
#include <QQuickPaintedItem>
#include <vector>

#include "app/shell/illustrations/shield_painter.h"

namespace vosk {

// Paints ShieldPainter from prepared frames. The blur and the clip that keeps the glow outside
// the shield are far too slow for every frame, and the glow moves a little each frame; so whole
// frames are rendered once at a few glow steps (for this size, density and theme) and a frame in
// between is the linear blend of its two neighbours. The steps are close enough (a fifth of a
// pixel of blurred stroke width) for the blend to match a directly painted frame.
class ShieldItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(double glow READ glow WRITE setGlow NOTIFY changed)

 public:
  explicit ShieldItem(QQuickItem* parent = nullptr);
  bool dark() const { return painter_.dark; }
  double glow() const { return painter_.glow; }
  void setDark(bool v);
  void setGlow(double v);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  void apply(const ShieldPainter& next);
  ShieldPainter painter_;
  const QImage& step(int index, QSizeF shield, double dpr);

  static constexpr int kSteps = 16;
  std::vector<QImage> steps_;  // kSteps + 1 frames, rendered when first needed
  QSizeF stepsSize_;
  double stepsDpr_ = 0;
  bool stepsDark_ = false;
  QImage blend_;
};

}  // namespace vosk
