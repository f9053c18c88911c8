#pragma once
// The feature tour: the first time the tab shell is shown, a spotlight points at the main
// controls one after another, each with a card to go on or to skip. Steps whose feature is off,
// or whose control never shows up, are skipped with a log line; a step on the nodes tab switches
// the tab first. However the tour ends it is not shown again (`intro_guide_done`), and the home
// tab then gets its chance to show the unread-notice popup.
//
// This object is the tour's state and run loop; the overlay (qml/tour/IntroOverlay.qml) draws the
// spotlight and the card from it and reports when it has faded out. Controls take part by
// carrying a `tourAnchor` property with their key ("intro_connect", ...).
#include "app/foundation/clock.h"

#include <QCoro/QCoroTask>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace vosk {

class LocalStorage;

struct IntroStep {
  QString anchor;
  QString titleKey;
  QString bodyKey;
  int tab = 0;
  std::function<bool()> gate;  // none: always
  std::function<void()> prepare;
  std::function<QString()> gateReason;
  QMarginsF margin;
};

class IntroTour : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(bool done READ done NOTIFY changed)
  Q_PROPERTY(QRectF highlight READ highlight NOTIFY changed)
  Q_PROPERTY(QString titleKey READ titleKey NOTIFY changed)
  Q_PROPERTY(QString bodyKey READ bodyKey NOTIFY changed)
  Q_PROPERTY(int position READ position NOTIFY changed)
  Q_PROPERTY(bool lastStep READ isLastStep NOTIFY changed)
 public:
  static constexpr const char* kDoneKey = "intro_guide_done";
  static constexpr const char* kOverlayUrl = "qrc:/shell/qml/tour/IntroOverlay.qml";
  static constexpr qint64 kStartDelayMs = 600;
  static constexpr qint64 kTabSwitchMs = 400;
  static constexpr qint64 kPrepareMs = 400;
  static constexpr qint64 kRetryMs = 200;
  static constexpr int kMaxRetries = 6;
  static constexpr qint64 kScrollMs = 260;
  static constexpr qint64 kFinishDelayMs = 400;
  // How long another first-run question waits for a tour that is due but not yet on its way
  // (the shell's first frame schedules it).
  static constexpr qint64 kTurnGraceMs = 1500;
  static constexpr double kCardWidth = 280;
  static constexpr double kCardHeight = 160;

  // What the steps' gates and actions read, set by the application's binding.
  struct Environment {
    std::function<bool()> regionIsCn;                  // the VPN settings' region
    std::function<std::optional<bool>(const QString& key)> flag;  // a bundle flag; none when absent
    std::function<bool()> cdnOptimizerRegistered;
    std::function<int()> nodeCount;
    std::function<int()> cdnNodeCount;
    std::function<void()> openFirstCdnCountry;         // the nodes page's first country with a CDN node
    std::function<int()> currentTab;
    std::function<void(int)> changeTab;
  };

  explicit IntroTour(LocalStorage* storage, QObject* parent = nullptr);
  ~IntroTour() override;

  void setEnvironment(Environment environment) { env_ = std::move(environment); }
  Environment& environment() { return env_; }

  // The steps of a new run, gates bound to the environment.
  QList<IntroStep> steps() const;
  // A step list of the test's own instead of steps() for the next start.
  void setStepsForTest(std::optional<QList<IntroStep>> steps) { testSteps_ = std::move(steps); }

  // Waits 600 ms, then, when the page is still shown and the tour was never done, runs it over
  // the application frame that holds the page. `finishAction` runs once, 400 ms after the end.
  // While a hold (below) is kept the tour does not open: it waits for the last hold to go and
  // then for the 600 ms again. A tour that has opened ends when its page goes (a sign-out).
  void start(QQuickItem* shellPage, std::function<void()> finishAction);

  // Scheduled, held, on screen, fading out or waiting for its finish action.
  bool busy() const;
  // Keeps the tour from opening while the returned token lives (a question already showing).
  std::shared_ptr<void> hold();
  int holds() const { return holds_; }
  // For another first-run question (a pending invitation): waits until the tour leaves the
  // screen free, then holds it. A tour that is due (never done) but not on its way gets
  // `graceMs` to be scheduled; one that is on its way or on screen is waited for to its end.
  // Ends at once without a tour, and when the tour object goes.
  static QCoro::Task<std::shared_ptr<void>> takeTurn(QPointer<IntroTour> tour, qint64 graceMs = kTurnGraceMs);
  // Puts the overlay over the frame holding `place` (replacing one of an earlier run) and runs.
  void showOverlay(QQuickItem* place);
  void runSteps();
  // Shows the current step or moves on by itself; may throw.
  void showStep();
  Q_INVOKABLE void next();
  Q_INVOKABLE void finish();
  bool isLastStep() const;
  // The overlay has faded out after the end: the overlay goes, the flag is stored, the home tab
  // comes back, and the finish action runs 400 ms later.
  Q_INVOKABLE void complete();

  // Where the card goes for a spotlight rectangle in an overlay of that size; `cardHeight` is
  // the card's own height, which grows with the lines its words take.
  Q_INVOKABLE static QPointF cardPosition(const QRectF& rect, const QSizeF& overlay, double cardHeight = kCardHeight);
  // The visible item below `root` whose `tourAnchor` is `key`, or null.
  static QQuickItem* findAnchor(QQuickItem* root, const QString& key);
  // The items in an overlay of its own (for an overlay that is not the application frame's).
  void setOverlayBox(QQuickItem* box);

  bool visible() const { return visible_; }
  bool done() const { return done_; }
  QRectF highlight() const { return highlight_; }
  QString titleKey() const { return titleKey_; }
  QString bodyKey() const { return bodyKey_; }
  int position() const { return shown_ - 1; }
  int index() const { return index_; }
  int shown() const { return shown_; }
  int retries() const { return retries_; }
  bool running() const { return running_; }
  QQuickItem* overlayItem() const;

 signals:
  void changed();

 private:
  bool flagOn(const QString& key, bool absent) const;
  void advance();
  void retry(const QString& reason);
  void later(qint64 ms, std::function<void()> fn);
  void removeOverlay();
  void openScheduled();
  bool doneStored() const;
  void release();
  // Wakes the waiters of takeTurn() once the tour is no longer busy.
  void settle();
  static void wake(std::vector<std::function<void()>>& waiters);

  LocalStorage* storage_;
  Environment env_;
  std::optional<QList<IntroStep>> testSteps_;
  QList<IntroStep> steps_;
  QSet<int> prepared_;
  QSet<int> scrolled_;
  int retries_ = 0;
  int index_ = 0;
  int shown_ = 0;
  QRectF highlight_;
  QString titleKey_;
  QString bodyKey_;
  bool visible_ = false;
  bool done_ = false;
  bool running_ = false;
  bool completed_ = false;
  bool scheduled_ = false;
  bool heldStart_ = false;
  bool dying_ = false;
  bool finishing_ = false;
  int holds_ = 0;
  QPointer<QQuickItem> startPage_;
  const QObject* runPage_ = nullptr;  // identity only
  std::function<void()> pendingFinish_;
  std::vector<std::function<void()>> scheduledWaiters_;
  std::vector<std::function<void()>> idleWaiters_;
  QMetaObject::Connection overlayGone_;
  quint64 run_ = 0;
  std::function<void()> finishAction_;
  QPointer<QQuickItem> overlayItem_;
  QPointer<QQuickItem> overlayBox_;
  QList<TimerHandle> timers_;
};

}  // namespace vosk
