#pragma once
#include <QPointF>
#include <QSizeF>

namespace vosk {

// Places a pop-up menu by its anchor: right edge on the anchor's right, kept 8 px inside the
// overlay. A menu taller than the overlay less 16 px sticks to the top margin.
struct MenuAnchorLayout {
  double left = 0, top = 0, right = 0, bottom = 0;  // distances from the overlay's edges

  QPointF position(QSizeF overlay, QSizeF menu) const;
  bool shouldRelayout(const MenuAnchorLayout& old) const {
    return old.left != left || old.top != top || old.right != right || old.bottom != bottom;
  }
};

}  // namespace vosk
