#pragma once
#include <QImage>
#include <QPoint>
#include <QSizeF>
#include <array>
#include <utility>
#include <vector>

#include "app/shell/illustrations/world_map_painter.h"

class QPainter;

namespace vosk {

// The world map prepared for one device size and theme, so that an animation frame costs one
// unscaled blit and a few small ones. The dots and the faint base arcs sit in one image; every
// arc's highlight stroke is kept as a coverage mask, and each frame tints the short lit stretch
// of the mask with the highlight's colour ramp. Stroking with a gradient pen instead costs
// Qt's raster engine a trip through its thread pool per stroke, which dominated the frame.
//
// The highlight gradient fades to transparent at both ends and is horizontal, so a stroked
// pixel is simply the brand primary scaled by coverage × ramp(x): the tint reproduces it to
// within rounding.
class WorldMapLayers {
 public:
  // Whether the layers were built for this drawing area, device pixel ratio and theme.
  bool matches(QSizeF size, double dpr, bool dark) const;
  void build(QSizeF size, double dpr, bool dark);
  // Paints a frame of `map` (pulse and flow; the theme is the one built for) onto a painter in
  // the item's logical coordinates.
  void paint(QPainter& painter, const WorldMapPainter& map);

 private:
  struct Mask {
    QImage coverage;  // Alpha8, one byte per device pixel of the stroke's bounding box
    QPoint origin;    // its top-left in device pixels
    std::vector<std::pair<int, int>> columnRows;  // per column: first and last row with coverage
  };
  void paintHighlight(QPainter& painter, int link, const WorldMapPainter::Highlight& h);

  QSizeF size_;
  double dpr_ = 0;
  bool dark_ = false;
  QImage base_;
  std::array<Mask, 10> masks_;
  QImage scratch_;          // the tinted stretch of one highlight
  std::vector<float> factors_;  // its per-column opacity
};

}  // namespace vosk
