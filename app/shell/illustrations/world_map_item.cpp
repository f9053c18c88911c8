/*
 * Connects the map's properties to its drawing. A setter changes a copy of the painter state and
 * passes it to apply; paint later draws that state through the cached layers.
 */
#include "app/shell/illustrations/world_map_item.h"

#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace vosk {

WorldMapItem::WorldMapItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void WorldMapItem::apply(const WorldMapPainter& next) {
  // Compared before the assignment, while painter_ still holds the old state.
  const bool repaint = next.shouldRepaint(painter_);
  painter_ = next;
  emit changed();
  if (repaint) update();
}

void WorldMapItem::setDark(bool v) {
  if (v == painter_.dark) return;
  auto n = painter_;
  n.dark = v;
  apply(n);
}
void WorldMapItem::setPulse(double v) {
  if (v == painter_.pulse) return;
  auto n = painter_;
  n.pulse = v;
  apply(n);
}
void WorldMapItem::setFlow(double v) {
  if (v == painter_.flow) return;
  auto n = painter_;
  n.flow = v;
  apply(n);
}

void WorldMapItem::paint(QPainter* painter) {
  const QSizeF size(width(), height());
  if (size.isEmpty()) return;
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // Pulse and flow are no part of the key, so animating them reuses the layers.
  if (!layers_.matches(size, dpr, painter_.dark)) layers_.build(size, dpr, painter_.dark);
  layers_.paint(*painter, painter_);
}

}  // namespace vosk
