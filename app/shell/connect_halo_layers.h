#pragma once
#include <QColor>
#include <QImage>
#include <QSizeF>

#include "app/shell/connect_halo_painter.h"

class QPainter;

namespace vosk {

// Frames of the connect rings that cost a clear and one or two unscaled blits. Thin rings wider
// than a pixel send Qt's raster engine down its stroker, and the breathing disc is a radial
// gradient filled afresh each frame; both dominated a frame that is otherwise mostly empty.
//
// Rings are rasterised here from the exact area a circle's edge covers in each pixel (locally a
// straight edge, which the rings' radii make indistinguishable), into a scratch image of device
// size that is blitted 1:1. The disc only scales in opacity with the breath, so it is prepared
// once per size and colour at full strength and scaled into the frame.
//
// The spinner states (a conical-gradient stroke) and the still error arc are left to the painter.
class ConnectHaloLayers {
 public:
  // Whether this frame is one the layers draw themselves.
  static bool handles(ConnectHaloPainter::Status status);
  // Paints a frame of `halo` onto a painter in the item's logical coordinates, `size` being the
  // item's size and `dpr` the device pixel ratio it is shown at.
  void paint(QPainter& painter, const ConnectHaloPainter& halo, QSizeF size, double dpr);

 private:
  void ring(double cx, double cy, double radius, double width, const QColor& color, double opacity);
  void prepareDisc(double side, const QColor& color);

  QImage scratch_;
  double dpr_ = 0;
  QImage disc_;
  double discSide_ = -1;
  QColor discColor_;
};

}  // namespace vosk
