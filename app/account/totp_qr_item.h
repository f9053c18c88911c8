#pragma once
#include <QImage>
#include <QQuickPaintedItem>

namespace vosk {

// The QR code of the two-factor otpauth link, drawn in place (no image URL, so the secret it
// carries never passes through the image cache or its log lines): black square modules on
// white, error-correction level L, scaled to the item's size. The empty text draws a white box.
class TotpQrItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int modules READ modules NOTIFY textChanged)

 public:
  explicit TotpQrItem(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  // Modules per side of the current code; 0 without one.
  int modules() const { return code_.width(); }

  // The code as a one-pixel-per-module image (black on white); null for the empty text or
  // text the encoder refuses. Error correction L (0) unless another level is asked for
  // (0 L, 1 M, 2 Q, 3 H).
  static QImage encode(const QString& text, int errorLevel = 0);

  void paint(QPainter* painter) override;

 signals:
  void textChanged();

 private:
  QString text_;
  QImage code_;
};

}  // namespace vosk
