#pragma once
#include <QColor>
#include <QImage>
#include "app/shell/components/visible_painted_item.h"

namespace vosk {

// A soft shadow or glow of a rounded rectangle (a circle when the radius is half the side).
// The blurred shape is rendered once into a coverage image (one byte a pixel) and reused until its
// shape or blur change, tinted with the colour when painted: an animated card or button costs
// one image draw per frame, and a colour change (a theme's blend) no new blur.
// Place it behind the shape with `anchors.fill: shape; anchors.margins: -padding`.
class SoftShadowItem : public VisiblePaintedItem {
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)      // corner radius of the shape
  Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)            // blur radius (as a box shadow's)
  Q_PROPERTY(double spread READ spread WRITE setSpread NOTIFY changed)
  Q_PROPERTY(double offsetX READ offsetX WRITE setOffsetX NOTIFY changed)
  Q_PROPERTY(double offsetY READ offsetY WRITE setOffsetY NOTIFY changed)
  Q_PROPERTY(double padding READ padding NOTIFY changed)  // how far the item reaches beyond the shape

 public:
  explicit SoftShadowItem(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  double radius() const { return radius_; }
  double blur() const { return blur_; }
  double spread() const { return spread_; }
  double offsetX() const { return offsetX_; }
  double offsetY() const { return offsetY_; }
  double padding() const;
  void setColor(const QColor& c);
  void setRadius(double v);
  void setBlur(double v);
  void setSpread(double v);
  void setOffsetX(double v);
  void setOffsetY(double v);
  void paint(QPainter* painter) override;
  int cacheBuilds() const { return cacheBuilds_; }
  qsizetype keptBytes() const { return mask_.sizeInBytes(); }

 signals:
  void changed();

 private:
  void invalidate();
  QColor color_ = QColor(0, 0, 0, 31);
  double radius_ = 16, blur_ = 24, spread_ = 0, offsetX_ = 0, offsetY_ = 0;
  QImage mask_;
  double room_ = 0;
  QSizeF cacheSize_;
  int cacheBuilds_ = 0;
};

}  // namespace vosk
