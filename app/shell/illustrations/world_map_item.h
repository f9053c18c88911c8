#pragma once
#include <QQuickPaintedItem>

#include "app/shell/illustrations/world_map_layers.h"
#include "app/shell/illustrations/world_map_painter.h"

namespace vosk {

// Paints WorldMapPainter. Everything but the moving highlights and the pulsing hubs depends only
// on the size and the theme, so it is prepared once per device size (WorldMapLayers).
class WorldMapItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(double pulse READ pulse WRITE setPulse NOTIFY changed)
  Q_PROPERTY(double flow READ flow WRITE setFlow NOTIFY changed)

 public:
  explicit WorldMapItem(QQuickItem* parent = nullptr);
  bool dark() const { return painter_.dark; }
  double pulse() const { return painter_.pulse; }
  double flow() const { return painter_.flow; }
  void setDark(bool v);
  void setPulse(double v);
  void setFlow(double v);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  void apply(const WorldMapPainter& next);
  WorldMapPainter painter_;
  WorldMapLayers layers_;
};

}  // namespace vosk
