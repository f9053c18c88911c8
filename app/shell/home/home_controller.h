#pragma once
#include "app/foundation/app_lifecycle.h"
#include "app/service/data/connect_preflight_port.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace vosk {

// Keeps the signed-in user's data fresh without the user asking: a full refresh that reloads
// everything and then the server list, a lighter critical refresh (user data, the server list
// only when its version changed, the lists in the background), and the choice between the two
// when the application returns to the foreground. Both run under a 60 s limit; a refresh that
// reaches it returns while its requests go on and still update their services.
// As the home tab's page controller it also runs the first load after sign-in (bootstrap), the
// quiet refresh of the secondary lists, the one-time unread-notice popup and the renewal of the
// current plan, and tells the page what it shows: the first-load dimming, the connect checks,
// the notices badge and the support highlight.
class HomeController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
  Q_PROPERTY(bool preflightBusy READ preflightBusy NOTIFY preflightBusyChanged)
  Q_PROPERTY(bool isFirstLoad READ isFirstLoad NOTIFY isFirstLoadChanged)
  Q_PROPERTY(int unreadNoticeCount READ unreadNoticeCount NOTIFY badgesChanged)
  Q_PROPERTY(bool hasUnseenReply READ hasUnseenReply NOTIFY badgesChanged)
 public:
  static constexpr qint64 kLimitMs = 60'000;
  static constexpr qint64 kQuietMs = 30'000;
  static constexpr qint64 kFullEveryMs = 30LL * 60 * 1000;

  explicit HomeController(AppLifecycle* lifecycle = nullptr, QObject* parent = nullptr);

  static constexpr const char* kIntroDoneKey = "intro_guide_done";

  // Observes the lifecycle and the services the page reads (the controller's start step).
  void start();
  // The page controller's creation hook: start, then the bootstrap without waiting for it.
  void onCreated();
  // The closing hook: stops observing the lifecycle.
  void onClosed();
  // The window gained focus: the same as an application resume.
  void onWindowFocus() { onResume(); }

  // The first load after sign-in is still running and nothing is known yet.
  bool isFirstLoad() const;
  int unreadNoticeCount() const;
  bool hasUnseenReply() const;
  bool popupShown() const { return popupShown_; }

  // The first load after sign-in; never fails.
  QCoro::Task<void> bootstrap();
  // Notices, check-in, activity, tickets and events at once, failures ignored; never fails.
  QCoro::Task<void> refreshSecondary();
  // Once per controller, after the feature tour: the popup of unread notices.
  QCoro::Task<void> showUnreadPopup();
  // Opens the renewal of the current plan (or its store page, or the "unavailable" toast), and
  // the options for a used-up quota; both through the subscription card's flows.
  void renewSubscription();
  void showDepletedOptions();

  bool refreshing() const { return refreshing_; }
  // Wall-clock times (ms) of the starts of the last refreshes; 0 (the epoch) until the first.
  qint64 lastRefreshAt() const { return lastRefreshAt_; }
  qint64 lastFullRefreshAt() const { return lastFullRefreshAt_; }
  // Forgets both times (the payment success does this before its full refresh).
  void resetRefreshTimes();

  QCoro::Task<bool> refreshAll(bool silent = false);  // never fails
  QCoro::Task<void> refreshCritical();                // never fails
  void onLifecycleChange(AppLifecycleState state);
  void onResume();
  static void logRefreshFailure(const QString& kind, const QString& reason, bool silent);

  // The connect press: straight to the session controller while a connection runs or starts;
  // otherwise the subscription gate, then the preflight (ConnectPreflightPort), its failures
  // logged and toasted here. A press while the preflight runs is ignored.
  QCoro::Task<void> connectPressed();
  QCoro::Task<bool> subscriptionGate();
  QCoro::Task<AutoSwitchResult> autoSwitch(ServerNode seed);
  bool preflightBusy() const { return preflightBusy_; }
  // What the gate's dialogs open on confirmation (the plans tab, the depleted sheet, renewal).
  void setGateActions(ConnectGateActions actions) { gateActions_ = std::move(actions); }

 signals:
  void refreshingChanged();
  void preflightBusyChanged();
  void isFirstLoadChanged();
  void badgesChanged();

 private:
  void setRefreshing(bool value);
  void setPreflightBusy(bool value);

  void watchServices();

  QPointer<AppLifecycle> lifecycle_;
  bool refreshing_ = false;
  bool popupShown_ = false;
  bool watching_ = false;
  qint64 lastRefreshAt_ = 0;
  qint64 lastFullRefreshAt_ = 0;
  bool preflightBusy_ = false;
  ConnectGateActions gateActions_;
};

}  // namespace vosk
