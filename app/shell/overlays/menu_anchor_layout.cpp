/*
 * Computes the menu's top-left corner from the anchor's `right` and `top` distances alone.
 */
#include "app/shell/overlays/menu_anchor_layout.h"

#include <algorithm>

namespace vosk {

QPointF MenuAnchorLayout::position(QSizeF overlay, QSizeF menu) const {
  const double w = overlay.width(), h = overlay.height();
  double x = w - right - menu.width();
  x = std::max(8.0, std::min(x, w));
  const double maxY = h - menu.height() - 8;
  double y = top;
  // std::clamp requires low <= high, so a maxY below 8 is handled first.
  y = maxY < 8 ? 8 : std::clamp(y, 8.0, maxY);
  return {x, y};
}

}  // namespace vosk
