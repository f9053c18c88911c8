/*
 * Declares the connect button's halo as a QML item whose look depends on a status name, two
 * colours and a few animated numbers. The item runs no animation itself: its values are set from
 * outside.
 */
#pragma once
#include "app/shell/components/visible_painted_item.h"

#include "app/shell/illustrations/connect_halo_layers.h"
#include "app/shell/illustrations/connect_halo_painter.h"

namespace vosk {

// Splits the work between a painter that holds the current values and layers that cache pixels
// made from them. Setters touch only the painter; the layers notice a changed size, ratio or
// colour when they next paint.
class ConnectHaloItem : public VisiblePaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
  Q_PROPERTY(QColor colorA READ colorA WRITE setColorA NOTIFY changed)
  Q_PROPERTY(QColor colorB READ colorB WRITE setColorB NOTIFY changed)
  Q_PROPERTY(double innerRatio READ innerRatio WRITE setInnerRatio NOTIFY changed)
  Q_PROPERTY(double spin READ spin WRITE setSpin NOTIFY changed)
  Q_PROPERTY(double ripple READ ripple WRITE setRipple NOTIFY changed)
  Q_PROPERTY(double breath READ breath WRITE setBreath NOTIFY changed)
  Q_PROPERTY(double burst READ burst WRITE setBurst NOTIFY changed)

 public:
  explicit ConnectHaloItem(QQuickItem* parent = nullptr);
  QString status() const { return statusName_; }
  QColor colorA() const { return painter_.colorA; }
  QColor colorB() const { return painter_.colorB; }
  double innerRatio() const { return painter_.innerRatio; }
  double spin() const { return painter_.spin; }
  double ripple() const { return painter_.ripple; }
  double breath() const { return painter_.breath; }
  double burst() const { return painter_.burst; }
  void setStatus(const QString& s);
  void setColorA(const QColor& c);
  void setColorB(const QColor& c);
  void setInnerRatio(double v);
  void setSpin(double v);
  void setRipple(double v);
  void setBreath(double v);
  void setBurst(double v);
  void paint(QPainter* painter) override;

 signals:
  // One signal for every property, so an animated spin also re-evaluates bindings on the colours
  // and the status.
  void changed();

 private:
  template <typename F>
  void modify(F f);
  ConnectHaloPainter painter_;
  // Must live as long as the item: a temporary would rebuild its scratch image and tables for each
  // frame.
  ConnectHaloLayers layers_;
  // The name as it was set, kept because the painter holds only the parsed status. Setting
  // "disconnected" on a new item therefore changes nothing and emits no signal.
  QString statusName_ = QStringLiteral("disconnected");
};

}  // namespace vosk
