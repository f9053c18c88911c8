#pragma once
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>

namespace vosk {

// A payment's QR code drawn in place: square modules in near-black on white, error correction
// M, scaled to whole pixels per module and centred. Text the encoder refuses draws a white box.
class PaymentQrItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int modules READ modules NOTIFY textChanged)

 public:
  static constexpr QRgb kModuleColor = 0xFF1B1414;

  explicit PaymentQrItem(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  int modules() const { return code_.width(); }

  void paint(QPainter* painter) override;

 signals:
  void textChanged();

 private:
  QString text_;
  QImage code_;
};

}  // namespace vosk
