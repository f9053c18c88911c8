#pragma once
#include <QImage>
#include <QQuickPaintedItem>

#include "app/shell/shield_painter.h"

namespace vosk {

// Paints ShieldPainter. Its blurred glow is redrawn only when the glow moves by a visible step;
// the frames of one step reuse the cached image.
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
  QImage cache_;
  ShieldPainter cached_;
  QSizeF cachedSize_;
};

}  // namespace vosk
