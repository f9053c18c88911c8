/*
 * Connects the halo's QML properties to its drawing code. Setters pass a real change to modify(),
 * which updates the stored painter, notifies bindings and asks for a repaint only if the picture
 * differs. paint() then hands that painter to the layers, which keep the prepared pixels between
 * frames.
 */
#include "app/shell/illustrations/connect_halo_item.h"

#include <QQuickWindow>

namespace vosk {

ConnectHaloItem::ConnectHaloItem(QQuickItem* parent) : VisiblePaintedItem(parent) {}

void ConnectHaloItem::paint(QPainter* painter) {
  if (!isVisible()) return;  // its layers are built when it shows
  // Without a window there is no pixel ratio to ask for, so one device pixel per unit is assumed.
  const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  layers_.paint(*painter, painter_, QSizeF(width(), height()), dpr);
}

// Works on a copy so that old and new can be compared before the old is replaced. The signal goes
// out even when no repaint is needed, since the property itself has changed. Being defined here,
// the template can only be used from this source file.
template <typename F>
void ConnectHaloItem::modify(F f) {
  ConnectHaloPainter next = painter_;
  f(next);
  const bool repaint = next.shouldRepaint(painter_);
  painter_ = next;
  emit changed();
  if (repaint) update();
}

void ConnectHaloItem::setStatus(const QString& s) {
  if (s == statusName_) return;
  // Stored before modify() emits the signal, so that a binding reading status then gets the new
  // name.
  statusName_ = s;
  modify([&](ConnectHaloPainter& p) { p.status = ConnectHaloPainter::statusFromName(s); });
}
void ConnectHaloItem::setColorA(const QColor& c) {
  if (c != painter_.colorA) modify([&](ConnectHaloPainter& p) { p.colorA = c; });
}
void ConnectHaloItem::setColorB(const QColor& c) {
  if (c != painter_.colorB) modify([&](ConnectHaloPainter& p) { p.colorB = c; });
}
void ConnectHaloItem::setInnerRatio(double v) {
  if (v != painter_.innerRatio) modify([&](ConnectHaloPainter& p) { p.innerRatio = v; });
}
void ConnectHaloItem::setSpin(double v) {
  if (v != painter_.spin) modify([&](ConnectHaloPainter& p) { p.spin = v; });
}
void ConnectHaloItem::setRipple(double v) {
  if (v != painter_.ripple) modify([&](ConnectHaloPainter& p) { p.ripple = v; });
}
void ConnectHaloItem::setBreath(double v) {
  if (v != painter_.breath) modify([&](ConnectHaloPainter& p) { p.breath = v; });
}
void ConnectHaloItem::setBurst(double v) {
  if (v != painter_.burst) modify([&](ConnectHaloPainter& p) { p.burst = v; });
}

}  // namespace vosk
