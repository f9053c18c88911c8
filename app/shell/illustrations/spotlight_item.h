/*
 * Exposes a SpotlightPainter as a Qt Quick item: the properties read and write the painter's own
 * fields, and painting hands it the whole item area. The target is therefore in the item's own
 * coordinates.
 */
#pragma once
#include <QQuickPaintedItem>

#include "app/shell/illustrations/spotlight_painter.h"

namespace vosk {

class SpotlightItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QRectF target READ target WRITE setTarget NOTIFY changed)
  Q_PROPERTY(QColor scrimColor READ scrimColor WRITE setScrimColor NOTIFY changed)

 public:
  explicit SpotlightItem(QQuickItem* parent = nullptr);
  QRectF target() const { return painter_.target; }
  QColor scrimColor() const { return painter_.scrim; }
  void setTarget(const QRectF& r);
  void setScrimColor(const QColor& c);
  void paint(QPainter* painter) override { painter_.paint(*painter, QSizeF(width(), height())); }

 signals:
  void changed();

 private:
  SpotlightPainter painter_;
};

}  // namespace vosk
