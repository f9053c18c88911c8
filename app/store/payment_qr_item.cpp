/*
 * Encodes the text once per change and paints from the kept module image, so a repaint never
 * encodes again.
 */
#include "app/store/payment_qr_item.h"

#include <QPainter>
#include <cmath>

#include "app/account/totp_qr_item.h"

namespace vosk {

PaymentQrItem::PaymentQrItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void PaymentQrItem::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  code_ = TotpQrItem::encode(text_, 1);
  emit textChanged();
  update();
}

void PaymentQrItem::paint(QPainter* painter) {
  const QRectF box(0, 0, width(), height());
  painter->fillRect(box, Qt::white);
  if (code_.isNull()) return;
  const int n = code_.width();
  // Rounding down keeps modules whole: a side of 200 over 33 modules gives 6, and the 2 left over
  // become an offset of 1. Below 1 the code cannot fit, and just the white box remains.
  const qreal cell = std::floor(std::min(width(), height()) / n);
  if (cell < 1) return;
  const qreal offsetX = std::round((width() - cell * n) / 2);
  const qreal offsetY = std::round((height() - cell * n) / 2);
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor::fromRgba(kModuleColor));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code_.pixelIndex(x, y) == 1) painter->drawRect(QRectF(offsetX + x * cell, offsetY + y * cell, cell, cell));
}

}  // namespace vosk
