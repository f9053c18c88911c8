/*
 * Keeps one number, the inset, up to date. Keyboard signals, a change of the window or its height,
 * and a simulated value all lead to recompute(), which lets the simulated value win and signals
 * only a real change.
 */
#include "app/shell/frame/keyboard_inset.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QQuickWindow>
#include <algorithm>

namespace vosk {

KeyboardInset::KeyboardInset(QObject* parent) : QObject(parent) {
  if (QInputMethod* im = QGuiApplication::inputMethod()) {
    connect(im, &QInputMethod::keyboardRectangleChanged, this, &KeyboardInset::recompute);
    connect(im, &QInputMethod::visibleChanged, this, &KeyboardInset::recompute);
  }
}

void KeyboardInset::setWindow(QQuickWindow* window) {
  if (window == window_) return;
  if (window_) disconnect(window_, nullptr, this, nullptr);
  window_ = window;
  if (window_) connect(window_, &QWindow::heightChanged, this, &KeyboardInset::recompute);
  recompute();
  emit windowChanged();
}

void KeyboardInset::setSimulatedInset(double inset) {
  if (inset < 0) simulated_.reset();
  else simulated_ = inset;
  recompute();
}

// With a window 800 high, a keyboard whose top is at 500 gives 300. One that starts above the
// window, at -50, gives 850, which the clamp cuts to 800.
double KeyboardInset::insetFor(const QRectF& keyboard, double windowHeight) {
  if (keyboard.isEmpty() || windowHeight <= 0) return 0;
  if (keyboard.top() >= windowHeight || keyboard.bottom() <= 0) return 0;
  return std::clamp(windowHeight - keyboard.top(), 0.0, windowHeight);
}

void KeyboardInset::recompute() {
  double next = 0;
  if (simulated_) {
    next = std::max(0.0, *simulated_);
  } else if (window_) {
    // The input method reports the keyboard in the coordinates of the window it serves.
    QInputMethod* im = QGuiApplication::inputMethod();
    if (im && im->isVisible() && QGuiApplication::focusWindow() == window_)
      next = insetFor(im->keyboardRectangle(), window_->height());
  }
  // qFuzzyCompare is relative and does not work against 0, the usual inset, so both sides are
  // shifted by 1.
  if (qFuzzyCompare(next + 1, inset_ + 1)) return;
  inset_ = next;
  emit insetChanged();
}

}  // namespace vosk
