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

  // While the first frame is held back, nothing asks for frames or runs without them: what
  // waits for a frame waits for the first one (the host lifts the hold once it has been shown,
  // or when the window starts hidden).
  void setHoldForFirstFrame(bool hold);

 private:
  void onFrameSwapped();
  bool windowPresents() const;
  void flushWithoutFrames();
  void request();

  QPointer<QQuickWindow> window_;
  std::vector<std::function<void()>> current_;
  std::vector<std::function<void()>> next_;
  bool flushQueued_ = false;
  bool holdForFirstFrame_ = false;
};

}  // namespace vosk
