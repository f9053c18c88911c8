#pragma once
#include <QColor>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vosk {

// The animated rings around the connect button, by connection state: a breathing halo when
// disconnected, a gradient spinner while connecting or disconnecting, ripples and a burst
// when connected, a short arc on top on error.
struct ConnectHaloPainter {
  enum class Status { disconnected, connecting, connected, disconnecting, error };
  Status status = Status::disconnected;
  QColor colorA, colorB;
  double innerRatio = 0.78;
  double spin = 0, ripple = 0, breath = 0, burst = 0;

  static Status statusFromName(const QString& name);

  void paint(QPainter& painter, QSizeF size) const;
  // The inner ratio is not compared.
  bool shouldRepaint(const ConnectHaloPainter& o) const {
    return o.status != status || o.colorA != colorA || o.colorB != colorB || o.spin != spin || o.ripple != ripple ||
           o.breath != breath || o.burst != burst;
  }

 private:
  void paintSpinner(QPainter& painter, double side, double radius, double angle, double sweep, double strength) const;
};

}  // namespace vosk
