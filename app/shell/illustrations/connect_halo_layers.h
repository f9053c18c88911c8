#pragma once
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSizeF>
#include <array>
#include <vector>

#include "app/shell/illustrations/connect_halo_painter.h"

class QPainter;

namespace vosk {

// Frames of the connect rings that cost a clear and one or two unscaled blits. Thin rings wider
// than a pixel send Qt's raster engine down its stroker, and the breathing disc is a radial
// gradient filled afresh each frame; both dominated a frame that is otherwise mostly empty.
//
// Rings are rasterised here from the exact area a circle's edge covers in each pixel (locally a
// straight edge, which the rings' radii make indistinguishable), into a scratch image of device
// size that is blitted 1:1. The disc only scales in opacity with the breath, so its coverage is
// prepared once per size at full strength and tinted and scaled into the frame.
//
// The spinner (connecting and disconnecting) sits on the full ring of the same radius and width,
// so both are one coverage band around the circle, computed once per size and kept as a list of
// the pixels it can touch with their coverage and angle. A frame tints that band: the faint full
// ring, the sweep's colour looked up by each pixel's angle against the turn, the flat ends of the
// arc cut by the exact share of the pixel on their side, and the small head dot from its covered
// area. Only the band is rewritten, so nothing else of the scratch needs clearing, and only its
// square is blitted. Rotating a prepared picture of the arc instead resamples it every frame,
// which costs more and softens it.
//
// The still error arc is left to the painter: a single short stroke is cheap.
class ConnectHaloLayers {
 public:
  // Whether this frame is one the layers draw themselves.
  static bool handles(ConnectHaloPainter::Status status);
  // Paints a frame of `halo` onto a painter in the item's logical coordinates, `size` being the
  // item's size and `dpr` the device pixel ratio it is shown at.
  void paint(QPainter& painter, const ConnectHaloPainter& halo, QSizeF size, double dpr);

 private:
  void ring(double cx, double cy, double radius, double width, const QColor& color, double opacity);
  void prepareDisc(double side);
  void paintSpinner(const ConnectHaloPainter& halo, double side);
  void prepareBand(double side, double innerRatio);
  void prepareSweep(const QColor& color, double sweep, double strength);

  // A device pixel the spinner's ring or head dot can touch.
  struct BandPixel {
    int offset;      // index of the pixel in the scratch image
    float x, y;      // its centre relative to the rings' centre, in device pixels
    float angle;     // of that centre, clockwise from the positive x axis (y points down)
    float coverage;  // the share of it the 3-pixel-wide ring covers
  };

  QImage scratch_;
  double dpr_ = 0;
  QImage disc_;  // the breathing disc's coverage at full strength
  double discSide_ = -1;

  std::vector<BandPixel> band_;
  QRect bandBox_;  // the square holding the band, in device pixels
  double bandSide_ = -1, bandRatio_ = -1;
  bool scratchHoldsBand_ = false;  // the scratch is clear outside the band
  // The sweep gradient's colours around the turn, premultiplied (0..255 per channel), in the
  // steps the raster engine's gradient table uses.
  std::vector<std::array<float, 4>> sweepTable_;
  QColor sweepColor_;
  double sweepSweep_ = -1, sweepStrength_ = -1;
};

}  // namespace vosk
