/*
 * Exposes a confetti burst to QML as a painted item whose animation is driven from outside through
 * the progress property. The getters read straight from the stored painter, so there is no second
 * copy of the inputs to keep in step.
 */
#pragma once
#include <QQuickPaintedItem>
#include <QVariant>

#include "app/shell/illustrations/confetti_painter.h"

namespace vosk {

// Paints a celebration burst: two-colour confetti, or the one-colour form when `mono`.
class ConfettiItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY changed)
  Q_PROPERTY(QVariant particles READ particles WRITE setParticles NOTIFY changed)
  Q_PROPERTY(QColor colorA READ colorA WRITE setColorA NOTIFY changed)
  Q_PROPERTY(QColor colorB READ colorB WRITE setColorB NOTIFY changed)
  Q_PROPERTY(bool mono READ mono WRITE setMono NOTIFY changed)

 public:
  explicit ConfettiItem(QQuickItem* parent = nullptr);
  double progress() const { return two_.progress; }
  // Wraps the shared pointer, not the dots, so a list read here and set on another item stays the
  // same list.
  QVariant particles() const { return QVariant::fromValue(two_.particles); }
  QColor colorA() const { return two_.colorA; }
  QColor colorB() const { return two_.colorB; }
  bool mono() const { return mono_; }
  void setProgress(double v);
  void setParticles(const QVariant& v);
  void setColorA(const QColor& c);
  void setColorB(const QColor& c);
  void setMono(bool v);
  void paint(QPainter* painter) override;

 signals:
  // Shared by all five properties: a change to one also re-evaluates bindings on the others.
  void changed();

 private:
  // Holds the inputs of both forms; the one-colour form takes its progress, particles and colorA
  // from here.
  ConfettiPainter two_;
  bool mono_ = false;
};

}  // namespace vosk
