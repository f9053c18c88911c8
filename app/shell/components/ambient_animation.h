#pragma once
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqml.h>

namespace vosk {

// A slow repeating value for the decorations that run for as long as a screen is shown (the
// connect button's breathing and ripples, a latency dot's pulse, a badge's glow):
//   AmbientAnimation { id: breathe; duration: 2800; alternate: true; running: root.Showing.shown }
//   ConnectHaloItem { breath: breathe.value }
// `value` runs from 0 to 1 over `duration` ms and starts again at 0, or with `alternate` goes
// back to 0 over another `duration`, for as long as `running` is true; it starts at 0. `eased`
// is the same time through `easing` (linear unless set), for a second value on another curve:
//   AmbientAnimation { id: pulse; duration: 1400; easing.type: Easing.OutCubic }
//
// Every ambient animation advances on one shared beat of `kBeatMs` instead of on every frame
// of the window: a client left on its home tab for hours then draws about 20 frames a second for
// all of them together, not 60 (with OpenGL on a machine without a graphics card every frame
// redraws the whole window), and a change this slow moves about a pixel or an 8-bit colour step
// between two beats. A `fine` one (a swing, quicker than a breath) advances on every half beat
// while it runs; the others keep the whole beat, so their frames stay the same. Motion a user
// follows closely (a press, a spinner) keeps Qt's per-frame animations.
class AmbientAnimation : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
  Q_PROPERTY(bool alternate READ alternate WRITE setAlternate NOTIFY alternateChanged)
  Q_PROPERTY(bool fine READ fine WRITE setFine NOTIFY fineChanged)
  Q_PROPERTY(double value READ value NOTIFY valueChanged)
  Q_PROPERTY(QEasingCurve easing READ easing WRITE setEasing NOTIFY easingChanged)
  Q_PROPERTY(double eased READ eased NOTIFY valueChanged)

 public:
  static constexpr int kBeatMs = 50;
  static constexpr int kFineBeatMs = kBeatMs / 2;

  explicit AmbientAnimation(QObject* parent = nullptr);
  ~AmbientAnimation() override;

  bool running() const { return running_; }
  void setRunning(bool running);
  int duration() const { return duration_; }
  void setDuration(int ms);
  bool alternate() const { return alternate_; }
  void setAlternate(bool alternate);
  bool fine() const { return fine_; }
  void setFine(bool fine);
  double value() const { return value_; }
  QEasingCurve easing() const { return easing_; }
  void setEasing(const QEasingCurve& easing);
  double eased() const { return easing_.valueForProgress(value_); }

  // Tests drive the beat by hand: while manual, the beat's clock only moves by `advanceBeat`,
  // which then ticks every running animation once.
  // The beat's timer interval now: `kFineBeatMs` while a fine animation runs, else `kBeatMs`.
  static int beatInterval();
  static void setManualBeat(bool manual);
  static void advanceBeat(int ms);

 signals:
  void runningChanged();
  void durationChanged();
  void alternateChanged();
  void fineChanged();
  void valueChanged();
  void easingChanged();

 private:
  friend class AmbientBeat;
  void tick(qint64 now);
  void setValue(double value);

  bool running_ = false;
  int duration_ = 1000;
  bool alternate_ = false;
  bool fine_ = false;
  double value_ = 0;
  QEasingCurve easing_;
  qint64 startedAt_ = 0;
};

}  // namespace vosk
