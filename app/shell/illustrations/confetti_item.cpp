/*
 * Keeps the burst's inputs in one two-colour painter and schedules a repaint when one changes. The
 * setters ignore an equal value, store a new one, then emit the shared signal and call update().
 * paint() later draws from the stored values in the chosen form.
 */
#include "app/shell/illustrations/confetti_item.h"

namespace vosk {

ConfettiItem::ConfettiItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ConfettiItem::setProgress(double v) {
  if (v == two_.progress) return;
  ConfettiPainter next = two_;
  next.progress = v;
  // Compared while two_ still holds the old values; after the assignment there would be no
  // difference to find.
  const bool repaint = next.shouldRepaint(two_);
  two_ = next;
  emit changed();
  if (repaint) update();
}

void ConfettiItem::setParticles(const QVariant& v) {
  auto list = v.value<ConfettiParticleList>();
  // Compares pointers, so another list with equal dots counts as new. A variant of an unrelated
  // type yields a null list, which draws nothing.
  if (list == two_.particles) return;
  two_.particles = list;
  emit changed();
  update();
}

void ConfettiItem::setColorA(const QColor& c) {
  if (c == two_.colorA) return;
  two_.colorA = c;
  emit changed();
  update();
}

void ConfettiItem::setColorB(const QColor& c) {
  if (c == two_.colorB) return;
  two_.colorB = c;
  emit changed();
  update();
}

void ConfettiItem::setMono(bool v) {
  if (v == mono_) return;
  mono_ = v;
  emit changed();
  update();
}

void ConfettiItem::paint(QPainter* painter) {
  const QSizeF size(width(), height());
  if (mono_) {
    // Built afresh from the shared inputs at each paint, so switching forms needs no copying;
    // colorB has no effect here. The values follow the field order of MonoConfettiPainter.
    MonoConfettiPainter p{two_.progress, two_.particles, two_.colorA};
    p.paint(*painter, size);
  } else {
    two_.paint(*painter, size);
  }
}

}  // namespace vosk
