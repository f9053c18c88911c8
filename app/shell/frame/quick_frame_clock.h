#pragma once
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "app/foundation/ui_host.h"

class QQuickWindow;

namespace vosk {

// FrameClock over a QQuickWindow: "after the current frame" runs once the frame being
// prepared has been presented, "after the next frame" one frame later. Each request asks the
// window for a frame; while the window is not exposed (hidden to the tray) no frame comes, so
// callbacks then run on the next event-loop turn instead of waiting forever.
class QuickFrameClock : public QObject, public FrameClock {
  Q_OBJECT
 public:
  explicit QuickFrameClock(QQuickWindow* window, QObject* parent = nullptr);
  ~QuickFrameClock() override;

  void afterCurrentFrame(std::function<void()> fn) override;
  void afterNextFrame(std::function<void()> fn) override;

 private:
  void onFrameSwapped();
  bool windowPresents() const;
  void flushWithoutFrames();

  QPointer<QQuickWindow> window_;
  std::vector<std::function<void()>> current_;
  std::vector<std::function<void()>> next_;
  bool flushQueued_ = false;
};

}  // namespace vosk
