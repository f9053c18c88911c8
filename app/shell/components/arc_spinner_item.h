#pragma once
#include <QColor>
#include "app/shell/components/visible_painted_item.h"

namespace vosk {

// A circular progress ring: an arc of `span` degrees starting at `rotationDegrees`, or a
// determinate ring when `value` is set (0..1). Used by buttons, spinners and refresh icons.
class ArcSpinnerItem : public VisiblePaintedItem {
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
  Q_PROPERTY(double span READ span WRITE setSpan NOTIFY changed)
  Q_PROPERTY(double rotationDegrees READ rotationDegrees WRITE setRotationDegrees NOTIFY changed)

 public:
  explicit ArcSpinnerItem(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  double strokeWidth() const { return strokeWidth_; }
  double span() const { return span_; }
  double rotationDegrees() const { return rotation_; }
  void setColor(const QColor& c);
  void setStrokeWidth(double v);
  void setSpan(double v);
  void setRotationDegrees(double v);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  QColor color_ = Qt::white;
  double strokeWidth_ = 2, span_ = 270, rotation_ = 0;
};

}  // namespace vosk
