/*
 * Encodes a text into a QR bitmap once per change and paints that bitmap as black squares at each
 * repaint. setText encodes before it emits textChanged, because the modules property shares that
 * signal and must already give the new size. A text that cannot be encoded paints as a plain white
 * box.
 */
#include "app/account/totp_qr_item.h"

#include <QPainter>
#include <qrencode.h>

namespace vosk {

TotpQrItem::TotpQrItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(false); }

void TotpQrItem::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  code_ = encode(text_);
  emit textChanged();
  update();
}

QImage TotpQrItem::encode(const QString& text, int errorLevel) {
  if (text.isEmpty()) return {};
  const QByteArray bytes = text.toUtf8();
  const QRecLevel level = errorLevel == 1 ? QR_ECLEVEL_M : errorLevel == 2 ? QR_ECLEVEL_Q : errorLevel == 3 ? QR_ECLEVEL_H : QR_ECLEVEL_L;
  QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, level);
  if (!code) return {};
  QImage image(code->width, code->width, QImage::Format_Mono);
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  // libqrencode keeps the colour in the lowest bit of a module's byte; the other bits are masked
  // off.
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x) image.setPixel(x, y, (code->data[y * code->width + x] & 1) ? 1 : 0);
  QRcode_free(code);
  return image;
}

void TotpQrItem::paint(QPainter* painter) {
  const QRectF box(0, 0, width(), height());
  painter->fillRect(box, Qt::white);
  if (code_.isNull()) return;
  const int n = code_.width();
  const qreal side = std::min(width(), height());
  // Whole units keep the squares equal: side 200 with 33 modules gives 6 each, 198 in all, and a
  // margin of 1.
  const qreal cell = std::floor(side / n);
  if (cell < 1) return;
  const qreal offsetX = (width() - cell * n) / 2;
  const qreal offsetY = (height() - cell * n) / 2;
  painter->setPen(Qt::NoPen);
  painter->setBrush(Qt::black);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (code_.pixelIndex(x, y) == 1) painter->drawRect(QRectF(offsetX + x * cell, offsetY + y * cell, cell, cell));
}

}  // namespace vosk
