#pragma once
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <optional>

#include <QQuickWindow>

namespace vosk {

// How far the on-screen keyboard reaches up from the bottom of a window, in logical pixels:
// 0 while no keyboard shows. The frame reads it once and hands it to the toast layer, sheets
// and dialogs. Desktops rarely have such a keyboard, so a simulated inset can stand in for it
// (tests, and any platform layer that learns the keyboard's height another way).
class KeyboardInset : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(double inset READ inset NOTIFY insetChanged)

 public:
  explicit KeyboardInset(QObject* parent = nullptr);

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  double inset() const { return inset_; }

  // A keyboard of that height in place of the input method's; a negative value ends it.
  Q_INVOKABLE void setSimulatedInset(double inset);

  // The part of a window `windowHeight` high that a keyboard covering `keyboard` (window
  // coordinates) hides from below; an empty rectangle hides nothing.
  static double insetFor(const QRectF& keyboard, double windowHeight);

 signals:
  void windowChanged();
  void insetChanged();

 private:
  void recompute();

  QPointer<QQuickWindow> window_;
  std::optional<double> simulated_;
  double inset_ = 0;
};

}  // namespace vosk
