/*
 * Runs the tour as a loop re-entered by one-shot timers: start() waits, openScheduled() resets the
 * state, showOverlay() puts up the overlay, and runSteps() hands each step to showStep(), which
 * shows it, skips it or comes back later. next() moves on from a shown step; finish() ends the run
 * and complete() cleans up once the overlay has faded. run_ ties timers to one run: raising it
 * makes the callbacks queued through later() do nothing. busy() covers the whole span from
 * schedule to finish action, and takeTurn() relies on it to queue other questions behind the tour.
 */
#include "app/shell/tour/intro_tour.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/async_result.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"

#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace vosk {
namespace {

// Both text keys come from one name: step("intro_connect", "connect") gets intro.connect.title and
// intro.connect.body, on tab 0 unless told otherwise.
IntroStep step(const char* anchor, const char* name, int tab = 0) {
  IntroStep s;
  s.anchor = QString::fromLatin1(anchor);
  s.titleKey = QStringLiteral("intro.") + QString::fromLatin1(name) + QStringLiteral(".title");
  s.bodyKey = QStringLiteral("intro.") + QString::fromLatin1(name) + QStringLiteral(".body");
  s.tab = tab;
  return s;
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The nearest scrolling ancestor of an item, or null.
QQuickItem* flickableOf(QQuickItem* item) {
  // Starts at the parent, so an item that scrolls itself is not its own answer. The class is
  // matched by name because Qt keeps its header private.
  for (QQuickItem* p = item ? item->parentItem() : nullptr; p; p = p->parentItem())
    if (p->inherits("QQuickFlickable")) return p;
  return nullptr;
}

// Scrolls the item's scrolling ancestor so that the item sits in its middle; false when there is
// nothing to scroll.
bool scrollIntoView(QQuickItem* target) {
  QQuickItem* flick = flickableOf(target);
  if (!flick) return false;
  auto* content = flick->property("contentItem").value<QQuickItem*>();
  if (!content) return false;
  const QPointF centre = target->mapToItem(content, QPointF(target->width() / 2, target->height() / 2));
  const double contentHeight = flick->property("contentHeight").toDouble();
  const double originY = flick->property("originY").toDouble();
  // The outer max keeps the clamp's bounds in order when the content is shorter than the view.
  // With origin 0, content 1000 and view 600, maxY is 400; a centre at 900 wants 600 and is held
  // to 400.
  const double maxY = std::max(originY, originY + contentHeight - flick->height());
  const double wanted = std::clamp(centre.y() - flick->height() / 2, originY, maxY);
  const double now = flick->property("contentY").toDouble();
  // Under one pixel counts as no scroll, so the caller measures at once instead of waiting for an
  // animation.
  if (std::abs(wanted - now) < 1) return false;
  auto* animation = new QPropertyAnimation(flick, "contentY", flick);
  animation->setDuration(int(IntroTour::kScrollMs));
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1), QPointF(1, 1));
  animation->setEasingCurve(curve);
  animation->setStartValue(now);
  animation->setEndValue(wanted);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

}  // namespace

IntroTour::IntroTour(LocalStorage* storage, QObject* parent) : QObject(parent), storage_(storage) {}

// dying_ has to be set before the waiters are woken: they resume inside wake(), while their
// QPointer to this object is still set, and would otherwise take a hold on a tour being destroyed.
IntroTour::~IntroTour() {
  dying_ = true;
  for (TimerHandle& t : timers_) t.cancel();
  removeOverlay();
  // Nobody waits for a tour that is gone.
  wake(scheduledWaiters_);
  wake(idleWaiters_);
}

// A fallback: showOverlay() replaces this box when it finds an overlay on an ancestor of its
// place.
void IntroTour::setOverlayBox(QQuickItem* box) { overlayBox_ = box; }

QQuickItem* IntroTour::overlayItem() const { return overlayItem_; }

// `absent` answers both when no flag reader is set and when the reader has no value for the key.
bool IntroTour::flagOn(const QString& key, bool absent) const {
  if (!env_.flag) return absent;
  return env_.flag(key).value_or(absent);
}

// The region is read once, while the list is built; the gates are read later, when a step is
// reached and in isLastStep(). The lambdas capture this, so a step must not outlive the tour.
QList<IntroStep> IntroTour::steps() const {
  QList<IntroStep> list;
  list << step("intro_activity", "activity") << step("intro_notifications", "notifications")
       << step("intro_support", "support") << step("intro_connect", "connect");
  // Only where the routing menu exists: the region that splits traffic.
  if (env_.regionIsCn && env_.regionIsCn()) list << step("intro_routing_mode", "routingMode");
  list << step("intro_tunnel_mode", "tunnelMode") << step("intro_node_picker", "nodePicker");

  IntroStep exportStep = step("intro_node_export", "nodeExport", 1);
  exportStep.gate = [this] { return flagOn(QStringLiteral("app.feature.enable_node_export"), true); };
  IntroStep autoStep = step("intro_auto_select", "autoSelect", 1);
  autoStep.gate = [this] { return flagOn(QStringLiteral("app.feature.enable_auto_select"), true); };
  list << exportStep << autoStep << step("intro_country_list", "countryList", 1);

  IntroStep cdn = step("intro_cdn_optimize", "cdnOptimize", 1);
  auto registered = [this] { return env_.cdnOptimizerRegistered && env_.cdnOptimizerRegistered(); };
  // Includes the registration, so the reason line prints enableCdnOptimize=false for an
  // unregistered service whatever the flag says. An absent flag means off here, unlike the two
  // gates above.
  auto enabled = [this, registered] {
    return registered() && flagOn(QStringLiteral("app.feature.enable_cdn_optimize"), false);
  };
  cdn.gate = [this, enabled] { return enabled() && env_.cdnNodeCount && env_.cdnNodeCount() > 0; };
  cdn.gateReason = [this, registered, enabled] {
    return QStringLiteral("serviceRegistered=") + boolText(registered()) + QStringLiteral(" enableCdnOptimize=") +
           boolText(enabled()) + QStringLiteral(" nodes=") + QString::number(env_.nodeCount ? env_.nodeCount() : 0) +
           QStringLiteral(" nodesWithCdn=") + QString::number(env_.cdnNodeCount ? env_.cdnNodeCount() : 0);
  };
  cdn.prepare = [this] {
    if (env_.openFirstCdnCountry) env_.openFirstCdnCountry();
  };
  cdn.margin = QMarginsF(12, 6, 12, 6);
  list << cdn;
  return list;
}

// The callback carries the run it was queued in and does nothing once run_ has moved on. Callers
// that begin a new run must therefore raise run_ before calling this. Handles no longer active are
// dropped first so that the list does not grow with every retry.
void IntroTour::later(qint64 ms, std::function<void()> fn) {
  const quint64 run = run_;
  timers_.removeIf([](const TimerHandle& t) { return !t.active(); });
  timers_.append(Clock::instance().schedule(ms, this, [this, run, fn = std::move(fn)] {
    if (run == run_) fn();
  }));
}

bool IntroTour::doneStored() const {
  return storage_ && storage_->readBool(QString::fromLatin1(kDoneKey), false);
}

// A second call before the tour opens restarts the delay, because raising run_ silences the first
// timer. The action stays in pendingFinish_ until the tour really opens, apart from the one an
// earlier run may still owe. scheduled_ is set before the waiters wake, so that they find the tour
// busy and wait for its end.
void IntroTour::start(QQuickItem* shellPage, std::function<void()> finishAction) {
  if (doneStored()) return;
  startPage_ = shellPage;
  pendingFinish_ = std::move(finishAction);
  ++run_;
  scheduled_ = true;
  heldStart_ = false;
  wake(scheduledWaiters_);
  later(kStartDelayMs, [this] { openScheduled(); });
}

void IntroTour::openScheduled() {
  // A question already on screen goes first; the last hold's release schedules this again.
  if (holds_ > 0) {
    // scheduled_ stays true, so busy() still reports the held tour and takeTurn() callers go on
    // waiting.
    heldStart_ = true;
    return;
  }
  // Cleared before the checks below, or settle() would find the tour busy and wake nobody.
  scheduled_ = false;
  QQuickItem* page = startPage_;
  // Gone, hidden or done meanwhile: the tour waits for the next visit.
  if (!page || !page->isVisible() || !page->window() || doneStored()) {
    settle();
    return;
  }
  finishAction_ = std::exchange(pendingFinish_, nullptr);
  steps_ = testSteps_ ? *testSteps_ : steps();
  index_ = 0;
  shown_ = 0;
  prepared_.clear();
  scrolled_.clear();
  retries_ = 0;
  // Left over from an earlier run, done_ would make runSteps() and finish() return at once.
  done_ = false;
  visible_ = false;
  completed_ = false;
  finishing_ = false;
  highlight_ = QRectF();
  titleKey_.clear();
  bodyKey_.clear();
  emit changed();
  // A sign-out takes the page away: the tour does not go on over the sign-in screen.
  runPage_ = page;
  // The address is compared because a page of an earlier run may still be connected here; its end
  // must not close a tour running over another page.
  connect(page, &QObject::destroyed, this, [this](QObject* gone) {
    if (running_ && gone == runPage_) finish();
  });
  showOverlay(page);
}

bool IntroTour::busy() const { return scheduled_ || running_ || finishing_; }

// The token holds a null pointer with a deleter, so it tests false even while it holds; only its
// lifetime counts. The deleter runs when the last copy goes, and the QPointer lets a token outlive
// the tour.
std::shared_ptr<void> IntroTour::hold() {
  ++holds_;
  QPointer<IntroTour> self(this);
  return std::shared_ptr<void>(nullptr, [self](void*) {
    if (self) self->release();
  });
}

// Only the last release reopens, and only if a start was held up: with two holds, the first
// release leaves one and does nothing more.
void IntroTour::release() {
  if (holds_ > 0) --holds_;
  if (holds_ > 0 || !heldStart_) return;
  heldStart_ = false;
  later(kStartDelayMs, [this] { openScheduled(); });
}

void IntroTour::wake(std::vector<std::function<void()>>& waiters) {
  // Waiters resume inside the call and may queue themselves again.
  std::vector<std::function<void()>> due = std::move(waiters);
  waiters.clear();
  for (auto& w : due) w();
}

// The check matters after a finish action: if a new start was scheduled meanwhile, the waiters
// stay queued until that tour ends too.
void IntroTour::settle() {
  if (!busy()) wake(idleWaiters_);
}

// Static, with a QPointer taken by value, because the tour can go during either wait; the pointer
// and dying_ are tested again after each. The grace wait ends on start() or on its timer,
// whichever comes first, and is skipped for a tour already done.
QCoro::Task<std::shared_ptr<void>> IntroTour::takeTurn(QPointer<IntroTour> tour, qint64 graceMs) {
  if (!tour || tour->dying_) co_return std::shared_ptr<void>();
  if (!tour->busy() && graceMs > 0 && !tour->doneStored()) {
    AsyncResult<void> scheduled;
    tour->scheduledWaiters_.push_back([scheduled]() mutable { scheduled.set(); });
    TimerHandle grace = Clock::instance().schedule(graceMs, tour, [scheduled]() mutable { scheduled.set(); });
    co_await scheduled;
    grace.cancel();
  }
  // A loop, since a waiter woken earlier in the same batch may have made the tour busy again.
  while (tour && !tour->dying_ && tour->busy()) {
    AsyncResult<void> idle;
    tour->idleWaiters_.push_back([idle]() mutable { idle.set(); });
    co_await idle;
  }
  if (!tour || tour->dying_) co_return std::shared_ptr<void>();
  co_return tour->hold();
}

// Disconnects first, so that removing the overlay on purpose is not taken for its frame going
// away. The item is hidden at once but deleted later, as the call may come from the overlay's own
// QML.
void IntroTour::removeOverlay() {
  QObject::disconnect(overlayGone_);
  if (overlayItem_) {
    overlayItem_->setVisible(false);
    overlayItem_->deleteLater();
  }
  overlayItem_.clear();
}

void IntroTour::showOverlay(QQuickItem* place) {
  removeOverlay();
  // The application frame's overlay above every page; its box is the spotlight's space.
  for (QQuickItem* p = place; p; p = p->parentItem()) {
    // The nearest ancestor with an overlay wins; if none has one, the box set earlier stays.
    if (auto* overlay = p->property("overlay").value<QQuickItem*>()) {
      overlayBox_ = overlay;
      break;
    }
  }
  ++run_;
  running_ = true;
  QQmlEngine* engine = place ? qmlEngine(place) : nullptr;
  // Without a box or an engine the steps still run with no overlay item, and finish() then
  // completes by itself.
  if (overlayBox_ && engine) {
    QQmlComponent component(engine, QUrl(QString::fromLatin1(kOverlayUrl)));
    QObject* object = component.createWithInitialProperties({{QStringLiteral("tour"), QVariant::fromValue<QObject*>(this)}},
                                                            engine->rootContext());
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
      item->setParentItem(overlayBox_);
      // The line above places the item in the scene; this one makes the box its owner, so it is
      // deleted with the box.
      item->setParent(overlayBox_);
      overlayItem_ = item;
      // The overlay goes with its frame (the window closes): without it nothing can end the
      // tour, so it ends here.
      overlayGone_ = connect(item, &QObject::destroyed, this, [this] {
        // overlayItem_ is already null when destroyed() arrives, so finish() goes straight on to
        // complete(). In the other branch the overlay went during its fade and can no longer
        // report the end.
        if (running_) finish();
        else if (done_) complete();
      });
    } else {
      delete object;
      AppLogger::warn(QStringLiteral("[intro] overlay could not be made: ") + component.errorString());
      // Nothing would show the steps or end them.
      finish();
      return;
    }
  }
  runSteps();
}

void IntroTour::runSteps() {
  if (!running_ || done_) return;
  if (index_ >= steps_.size()) {
    finish();
    return;
  }
  // A throwing gate, prepare or reason costs only its own step.
  try {
    showStep();
  } catch (const std::exception& e) {
    AppLogger::warn(QStringLiteral("[intro] skip ") + steps_[index_].titleKey + QStringLiteral(": crashed — ") +
                    QString::fromUtf8(e.what()));
    advance();
  }
}

void IntroTour::advance() {
  retries_ = 0;
  ++index_;
  runSteps();
}

// The first look plus six retries make seven looks over 1200 ms before the step is skipped. Both
// reasons share the one counter.
void IntroTour::retry(const QString& reason) {
  if (retries_ >= kMaxRetries) {
    AppLogger::warn(QStringLiteral("[intro] skip ") + steps_[index_].titleKey + QStringLiteral(": ") + reason);
    advance();
    return;
  }
  ++retries_;
  later(kRetryMs, [this] { runSteps(); });
}

// Every pass starts again from the top: gate, tab, prepare, scroll, then measure. Each stage that
// needs time queues runSteps() and returns. The step is copied, so its callbacks cannot pull it
// away by changing the list.
void IntroTour::showStep() {
  const IntroStep current = steps_.at(index_);
  if (current.gate && !current.gate()) {
    QString line = QStringLiteral("[intro] skip ") + current.titleKey + QStringLiteral(": feature gated off");
    if (current.gateReason) line += QStringLiteral(" — ") + current.gateReason();
    AppLogger::info(line);
    advance();
    return;
  }
  // The tab comes first because findAnchor() ignores hidden pages. The spotlight is hidden during
  // the switch so that it does not stay on the old tab's control.
  if (env_.currentTab && env_.changeTab && current.tab != env_.currentTab()) {
    visible_ = false;
    emit changed();
    env_.changeTab(current.tab);
    later(kTabSwitchMs, [this] { runSteps(); });
    return;
  }
  if (current.prepare && !prepared_.contains(index_)) {
    // Marked before the call, so the pass that follows goes on to the anchor instead of preparing
    // again.
    prepared_.insert(index_);
    current.prepare();
    later(kPrepareMs, [this] { runSteps(); });
    return;
  }
  QQuickItem* root = overlayBox_ && overlayBox_->window() ? overlayBox_->window()->contentItem() : nullptr;
  QQuickItem* target = root ? findAnchor(root, current.anchor) : nullptr;
  if (target && target->window() && target->width() > 0 && target->height() > 0 && overlayBox_) {
    // (Only a shown step clears the retries: a control that stays off-screen must still run out
    // of them.)
    if (!scrolled_.contains(index_)) {
      scrolled_.insert(index_);
      if (scrollIntoView(target)) {
        // Waits 280 ms, just past the 260 ms animation, so the rectangle is measured at rest.
        later(kScrollMs + 20, [this] { runSteps(); });
        return;
      }
    }
    const QRectF rect = target->mapRectToItem(overlayBox_, QRectF(0, 0, target->width(), target->height()));
    // Partial overlap is enough. The step then stays until next() or finish(); no timer is queued.
    if (rect.intersects(QRectF(0, 0, overlayBox_->width(), overlayBox_->height()))) {
      retries_ = 0;
      highlight_ = rect.marginsAdded(current.margin);
      titleKey_ = current.titleKey;
      bodyKey_ = current.bodyKey;
      // Counts shown steps only, so position() has no gaps where steps were skipped.
      ++shown_;
      visible_ = true;
      emit changed();
      return;
    }
    retry(QStringLiteral("target off-screen"));
    return;
  }
  retry(QStringLiteral("target never mounted"));
}

void IntroTour::next() {
  if (!running_ || done_) return;
  retries_ = 0;
  ++index_;
  ++run_;  // a pending retry of the step left behind does not run
  runSteps();
}

// Safe to repeat, as done_ stops a second call. finishing_ takes over from running_ to keep busy()
// true through the fade and the delay after it.
void IntroTour::finish() {
  if (done_) return;
  done_ = true;
  visible_ = false;
  running_ = false;
  finishing_ = true;
  ++run_;
  emit changed();
  // Without an overlay to fade out there is nothing to wait for.
  if (!overlayItem_) complete();
}

// Asks the later gates afresh on each call. Only gates can be known ahead: a later step whose
// control never appears still counts.
bool IntroTour::isLastStep() const {
  for (int i = index_ + 1; i < steps_.size(); ++i)
    if (!steps_[i].gate || steps_[i].gate()) return false;
  return true;
}

// Both the overlay's report and its destruction can lead here; completed_ lets only the first
// through.
void IntroTour::complete() {
  if (completed_ || !done_) return;
  completed_ = true;
  removeOverlay();
  if (storage_) detachTask(storage_->write(QString::fromLatin1(kDoneKey), true), QStringLiteral("tour flag"));
  if (env_.changeTab) env_.changeTab(0);
  // Not bound to the run: a start meanwhile must not leave the tour busy for good.
  timers_.append(Clock::instance().schedule(kFinishDelayMs, this, [this] {
    auto action = std::exchange(finishAction_, nullptr);
    if (action) action();
    // Cleared after the action, so waiters get the screen only once it has run.
    finishing_ = false;
    settle();
  }));
}

// In an overlay 400 wide, a spotlight centred at 350 wants left 210 and is held to 104; at 312 or
// narrower the card is centred instead. With height 800 and card height 160, a rectangle ending at
// 300 puts the card below at 312, while one from 640 to 700 leaves no room and puts it above at
// 468.
QPointF IntroTour::cardPosition(const QRectF& rect, const QSizeF& overlay, double cardHeight) {
  const double w = overlay.width();
  const double h = overlay.height();
  double left;
  if (w - kCardWidth - 16 <= 16)
    left = (w - kCardWidth) / 2;
  else
    left = std::clamp(rect.center().x() - kCardWidth / 2, 16.0, w - kCardWidth - 16);
  double top;
  if (rect.bottom() + 12 + cardHeight < h - 32)
    top = rect.bottom() + 12;
  else
    top = std::max(rect.top() - cardHeight - 12, 16.0);
  return QPointF(left, top);
}

// Searches depth first and takes the first match in child order. A hidden item rules out its whole
// subtree.
QQuickItem* IntroTour::findAnchor(QQuickItem* root, const QString& key) {
  if (!root || !root->isVisible()) return nullptr;
  const QVariant anchor = root->property("tourAnchor");
  if (anchor.isValid() && anchor.toString() == key) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findAnchor(child, key)) return found;
  return nullptr;
}

}  // namespace vosk
