#pragma once
#include "app/shell/components/visible_painted_item.h"

namespace vosk {

// A rounded shape filled with the brand gradient (accent, primary, info from the top-left corner
// to the bottom-right one), as the first-run buttons are drawn; the stock rectangle's gradients
// run only along one axis.
class BrandGradientItem : public VisiblePaintedItem {
  Q_OBJECT
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)
 public:
  explicit BrandGradientItem(QQuickItem* parent = nullptr);
  double radius() const { return radius_; }
  void setRadius(double radius);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  double radius_ = 0;
};

}  // namespace vosk
