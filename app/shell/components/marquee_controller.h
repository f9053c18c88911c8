#pragma once
#include <QObject>

#include "app/foundation/clock.h"

namespace vosk {

// The scroll cycle of a one-line text that does not fit: wait 2 s, scroll to the end at
// 30 ms per pixel (1 to 5 s), wait 2 s, snap back in 260 ms, repeat. Measures after a frame
// when first shown, when its width changes and when the text's length changes. The QML line
// runs the animations it asks for and reports their end.
class MarqueeController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)
  Q_PROPERTY(double contentWidth READ contentWidth WRITE setContentWidth NOTIFY contentWidthChanged)
  Q_PROPERTY(int textLength READ textLength WRITE setTextLength NOTIFY textLengthChanged)
  Q_PROPERTY(double offset READ offset WRITE setOffset NOTIFY offsetChanged)
  Q_PROPERTY(bool overflow READ overflow NOTIFY overflowChanged)

 public:
  static constexpr int kPauseMs = 2000;
  static constexpr int kReturnMs = 260;
  static int scrollDurationMs(double distance);

  explicit MarqueeController(QObject* parent = nullptr);
  ~MarqueeController() override;

  bool active() const { return active_; }
  void setActive(bool active);
  double viewWidth() const { return viewWidth_; }
  void setViewWidth(double w);
  double contentWidth() const { return contentWidth_; }
  void setContentWidth(double w);
  int textLength() const { return textLength_; }
  void setTextLength(int n);
  double offset() const { return offset_; }
  void setOffset(double offset);
  bool overflow() const { return overflow_; }
  bool looping() const { return timer_.active() || phase_ != Phase::idle; }

  Q_INVOKABLE void measure();
  Q_INVOKABLE void loop();
  Q_INVOKABLE void animationFinished();

 signals:
  void activeChanged();
  void viewWidthChanged();
  void contentWidthChanged();
  void textLengthChanged();
  void offsetChanged();
  void overflowChanged(bool overflow);
  // The line animates its offset to `to` over `durationMs`, linearly or with an ease-out cubic.
  void animateTo(double to, int durationMs, bool linear);
  void jumpTo(double to);

 private:
  enum class Phase { idle, forward, back };
  void requestMeasure();
  double maxExtent() const { return std::max(0.0, contentWidth_ - viewWidth_); }

  bool active_ = false;
  double viewWidth_ = -1;
  double contentWidth_ = 0;
  int textLength_ = -1;
  double offset_ = 0;
  bool overflow_ = false;
  Phase phase_ = Phase::idle;
  TimerHandle timer_;
  std::shared_ptr<bool> alive_;
};

}  // namespace vosk
