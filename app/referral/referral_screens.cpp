/*
 * Connects the QML pages to the C++ services. A page calls a factory on the singleton, which looks
 * up what it needs in the service registry, builds a controller as a child of the page and returns
 * it; controllers that show live data are also connected to the services' change signals. Sheets
 * take another path: the call passes the once-per-frame guard, packs its arguments into properties
 * and starts a detached coroutine that awaits the sheet. registerTypes() has to run before QML
 * imports the module.
 */
#include "app/referral/referral_screens.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/foundation/app_distribution.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/format.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/referral/activity/activity_feed.h"
#include "app/referral/activity/activity_grants_controller.h"
#include "app/referral/activity/checkin_card.h"
#include "app/referral/builds/custom_build_controller.h"
#include "app/referral/invite/invite_controller.h"
#include "app/referral/invite/invite_share.h"
#include "app/referral/invite/transfer_form.h"
#include "app/referral/invite/withdraw_form.h"
#include "app/referral/ledgers/ledger_controllers.h"
#include "app/referral/ledgers/traffic_log_controller.h"
#include "app/referral/referral_actions.h"
#include "app/service/data/activity_repository.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/invite_repository.h"
#include "app/service/data/ledger_repository.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/frame/app_navigator.h"
#include "app/shell/home/plan_catalog.h"
#include "app/referral/referral_errors.h"

namespace vosk {
namespace {

ServiceRegistry& registry() { return ServiceRegistry::instance(); }

// Marks an object as owned by C++, so the QML garbage collector leaves it alone after a factory
// returns it. Its lifetime then rests on the parent given to its constructor, which is why the
// factories pass the page, sheet content or item.
template <typename T>
T* owned(T* object) {
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

QString textOf(const char* key) { return TextLookup::text(QString::fromLatin1(key)); }

// Purchases through an app store keep the partner offers and custom builds away.
bool storeChannel() { return AppDistribution::isAppStore(AppDistribution::current()); }

// Keeps two cases apart: nullopt means that the offers do not apply here or the catalog is not
// registered, while an empty list means that the catalog is there but holds no partner plan.
std::optional<QList<Plan>> partnerPlans() {
  if (storeChannel()) return std::nullopt;
  auto* catalog = registry().find<PlanCatalog>();
  if (!catalog) return std::nullopt;
  QList<Plan> partners;
  for (const Plan& p : catalog->plans())
    if (p.kind == PlanKind::partner) partners << p;
  return partners;
}

// Runs `action` once per frame.
void once(const std::function<void()>& action) { TapGuard::run(action); }

}  // namespace

void ReferralScreens::registerTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  // QML reports this text when a page tries to create one of these types itself. They are
  // registered by name only, since their constructors need services that the factories below
  // supply.
  const QString reason = QStringLiteral("from ReferralScreens");
  qmlRegisterUncreatableType<FeedController>(kUri, 1, 0, "FeedController", reason);
  qmlRegisterUncreatableType<InviteController>(kUri, 1, 0, "InviteController", reason);
  qmlRegisterUncreatableType<CustomBuildController>(kUri, 1, 0, "CustomBuildController", reason);
  qmlRegisterUncreatableType<TransferForm>(kUri, 1, 0, "TransferForm", reason);
  qmlRegisterUncreatableType<WithdrawForm>(kUri, 1, 0, "WithdrawForm", reason);
  qmlRegisterUncreatableType<ActivityFeed>(kUri, 1, 0, "ActivityFeed", reason);
  qmlRegisterUncreatableType<ActivityGrantsController>(kUri, 1, 0, "ActivityGrantsController", reason);
  qmlRegisterUncreatableType<CheckinCard>(kUri, 1, 0, "CheckinCard", reason);
  qmlRegisterUncreatableType<RowsController>(kUri, 1, 0, "RowsController", reason);
  qmlRegisterUncreatableType<TrafficLogController>(kUri, 1, 0, "TrafficLogController", reason);
  // The callback runs when an engine first uses the singleton, and that engine owns the object it
  // returns, so no parent is given.
  qmlRegisterSingletonType<ReferralScreens>(kUri, 1, 0, "ReferralScreens",
                                            [](QQmlEngine*, QJSEngine*) -> ReferralScreens* { return new ReferralScreens(); });
}

void ReferralScreens::openActivitySheet() {
  TapGuard::run([] {
    // Checked before the refreshes, so that nothing is requested when there is no navigator to
    // show the sheet.
    if (!UiHost::instance().hasNavigator()) return;
    // Both refreshes are detached and the sheet does not wait for them. Data already loaded or on
    // its way is not asked for again, so reopening the sheet during a slow request does not start
    // a second one.
    if (auto* checkins = registry().find<CheckinService>(); checkins && !checkins->loaded() && !checkins->loading())
      detachTask(checkins->refresh(), QStringLiteral("check-in refresh"));
    if (auto* activities = registry().find<ActivityService>(); activities && !activities->loaded() && !activities->loading())
      detachTask(activities->refresh(), QStringLiteral("activity refresh"));
    detachTask([]() -> QCoro::Task<void> {
      co_await UiHost::instance().sheet(QString::fromLatin1(kActivitySheet), {}, SheetOptions{textOf("activity.title"), true});
    }(), QStringLiteral("activity sheet"));
  });
}

QObject* ReferralScreens::invite(QObject* page) {
  InviteController::Source source = InviteController::Source::over(registry().find<InviteRepository>(), registry().find<UserRepository>());
  // The callback is set only when the user service exists, so the controller can tell that a
  // refresh is possible. The service is looked up again when the callback runs instead of being
  // held as a pointer.
  if (registry().find<UserService>()) {
    source.refreshUserInfo = []() -> QCoro::Task<void> {
      if (auto* users = registry().find<UserService>()) co_await users->refreshInfo();
    };
  }
  auto* controller = owned(new InviteController(std::move(source), page));
  // The current user is handed over at once, because userChanged reports later changes only. With
  // the controller as the connection's context, Qt drops the connection when the page deletes it,
  // so the raw pointer captured in the lambda is not used after that.
  if (auto* users = registry().find<UserService>()) {
    controller->setUser(users->user());
    connect(users, &UserService::userChanged, controller, [controller, users] { controller->setUser(users->user()); });
  }
  if (auto* site = registry().find<SiteConfigService>()) {
    controller->setSite(site->config());
    connect(site, &SiteConfigService::configChanged, controller, [controller, site] { controller->setSite(site->config()); });
  }
  // Unlike the user and the site configuration, the partner plans are read once and not followed.
  // All three are set before open(), so the controller starts with them in place.
  controller->setPartnerPlans(partnerPlans());
  controller->open();
  return controller;
}

QObject* ReferralScreens::customBuilds(QObject* page, QObject* inviteController) {
  auto* invite = qobject_cast<InviteController*>(inviteController);
  auto* users = registry().find<UserService>();
  // The order matters: each test protects the next, and the user record is read only after both
  // the service and the record are known to exist. A wrong object type gives a null cast and ends
  // here too.
  if (!invite || storeChannel() || !users || !users->user() || !users->user()->inviteBuildEnabled) return nullptr;
  auto* controller = owned(new CustomBuildController(CustomBuildController::Source::over(registry().find<InviteRepository>()), page));
  controller->onInit();
  // Picks the first invite code only while none is selected, so a later codesChanged does not
  // replace a choice already made. An empty list selects nothing and waits for the next signal.
  const auto follow = [invite, controller] {
    if (!invite->codes().isEmpty() && !controller->selectedCode()) controller->selectCode(invite->codes().first().id);
  };
  connect(invite, &InviteController::codesChanged, controller, follow);
  // The codes may have arrived before this controller was made, in which case no signal would
  // follow, so the rule is applied once by hand.
  follow();
  return controller;
}

QObject* ReferralScreens::transferForm(QObject* sheetContent, QObject* inviteController) {
  return owned(new TransferForm(qobject_cast<InviteController*>(inviteController), sheetContent));
}

QObject* ReferralScreens::withdrawForm(QObject* sheetContent, qint64 available, QObject* inviteController) {
  WithdrawForm::Dependencies deps;
  auto* site = registry().find<SiteConfigService>();
  deps.site = site ? site->config() : nullptr;
  // Read from the user service at each call, so the form sees the balance after a refresh and not
  // the one from when it opened. No value means that no user record is there, which differs from a
  // balance of zero.
  deps.commissionBalance = []() -> std::optional<qint64> {
    auto* users = registry().find<UserService>();
    if (!users || !users->user()) return std::nullopt;
    return users->user()->commissionBalance;
  };
  auto* tickets = registry().find<TicketRepository>();
  // Without a ticket repository the coroutine throws, and the error reaches the form where it
  // awaits the task, as a failed request would. A plain false from the service is passed through
  // unchanged.
  deps.withdraw = [tickets](QString method, QString account, qint64 cents) -> QCoro::Task<bool> {
    if (!tickets) throw std::logic_error("no ticket requests");
    const bool accepted = co_await tickets->withdraw(std::move(method), std::move(account), cents);
    co_return accepted;
  };
  // The QPointer turns null if the invite page is closed while the withdrawal is still running;
  // its figures are then skipped and the rest is refreshed.
  deps.refreshAfter = [invite = QPointer<InviteController>(qobject_cast<InviteController*>(inviteController))]() -> QCoro::Task<void> {
    // Together: the user data (a recent refresh is reused), the tickets (the new withdrawal
    // ticket) and the invite figures, each when it is there.
    std::vector<QCoro::Task<void>> running;
    if (auto* users = registry().find<UserService>())
      running.push_back([](UserService* s) -> QCoro::Task<void> { co_await s->refresh(false); }(users));
    if (auto* tickets = registry().find<TicketService>()) running.push_back(tickets->refresh());
    if (invite) running.push_back(invite->load());
    // QCoro tasks start when they are created, so the requests are already under way and this loop
    // only waits for them. An exception from one task leaves the loop at that point.
    for (auto& task : running) co_await std::move(task);
  };
  auto* form = owned(new WithdrawForm(std::move(deps), available, sheetContent));
  if (auto* users = registry().find<UserService>()) connect(users, &UserService::userChanged, form, &WithdrawForm::refreshBalance);
  return form;
}

QObject* ReferralScreens::activityFeed(QObject* page) {
  return owned(new ActivityFeed(registry().find<ActivityService>(), registry().find<UserService>(), page));
}

// The list receives a function from page number to request rather than the repository itself,
// which lets the tests feed it made-up pages.
QObject* ReferralScreens::grants(QObject* page) {
  auto* repository = registry().find<ActivityRepository>();
  auto* controller = owned(new ActivityGrantsController([repository](int p) { return repository->fetchGrants(p); }, page));
  controller->open();
  return controller;
}

QObject* ReferralScreens::checkinCard(QObject* item) {
  return owned(new CheckinCard(registry().find<CheckinService>(), registry().find<UserService>(), item));
}

// Like the other ledgers, it is returned with open() already called, so the page must not call it
// again to start.
QObject* ReferralScreens::balanceLog(QObject* page) {
  auto* controller = owned(new BalanceLogController(BalanceLogController::over(registry().find<LedgerRepository>()), page));
  controller->open();
  return controller;
}

QObject* ReferralScreens::commissionLog(QObject* page) {
  auto* controller = owned(new CommissionLogController(CommissionLogController::over(registry().find<LedgerRepository>()), page));
  controller->open();
  return controller;
}

QObject* ReferralScreens::trafficLog(QObject* page) {
  auto* controller = owned(new TrafficLogController(TrafficLogController::over(registry().find<LedgerRepository>()), page));
  controller->open();
  return controller;
}

void ReferralScreens::openRateSheet(QObject* inviteController) {
  once([inviteController] {
    QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue(inviteController)}};
    // The properties go in as a parameter, which is copied into the coroutine's frame. A capture
    // would live in the temporary lambda and be gone once the sheet suspends the coroutine. The
    // other sheets below follow the same pattern.
    detachTask([](QVariantMap props) -> QCoro::Task<void> {
      co_await UiHost::instance().sheet(QString::fromLatin1(kRateSheet), props, SheetOptions{textOf("invite.rate.sheet.title"), false});
    }(properties), QStringLiteral("rate sheet"));
  });
}

void ReferralScreens::openTransfer(QObject* inviteController) {
  once([inviteController] {
    QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue(inviteController)}};
    detachTask([](QVariantMap props) -> QCoro::Task<void> {
      co_await UiHost::instance().sheet(QString::fromLatin1(kTransferSheet), props, SheetOptions{textOf("invite.transfer.title"), false});
    }(properties), QStringLiteral("transfer sheet"));
  });
}

void ReferralScreens::openWithdraw(QObject* inviteController) {
  auto* invite = qobject_cast<InviteController*>(inviteController);
  if (!invite) return;
  // The amount is fixed at the moment of the tap and given to the form as a number; later changes
  // of the invite figures do not alter it.
  const qint64 available = invite->available();
  once([available, invite] {
    auto* site = registry().find<SiteConfigService>();
    // The shared pointer keeps this configuration alive while the sheet is open, even if the
    // service replaces its own. The QPointer lets the form notice that the invite screen has gone.
    detachTask([](qint64 amount, std::shared_ptr<const SiteConfig> config, QPointer<InviteController> from) -> QCoro::Task<void> {
      co_await WithdrawForm::open(amount, std::move(config), from);
    }(available, site ? site->config() : nullptr, invite), QStringLiteral("withdrawal sheet"));
  });
}

void ReferralScreens::openCodePicker(QObject* buildController, const QVariantList& codes) {
  once([buildController, codes] {
    QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue(buildController)}, {QStringLiteral("codes"), codes}};
    detachTask([](QVariantMap props) -> QCoro::Task<void> {
      co_await UiHost::instance().sheet(QString::fromLatin1(kCodePickerSheet), props,
                                        SheetOptions{textOf("invite.build.codePicker.title"), true});
    }(properties), QStringLiteral("code picker"));
  });
}

void ReferralScreens::openDownloads(const QVariantList& rows) {
  // Tested ahead of the guard, so a call with no rows does not use up the frame's one action.
  if (rows.isEmpty()) return;
  once([rows] {
    QVariantMap properties{{QStringLiteral("rows"), rows}};
    detachTask([](QVariantMap props) -> QCoro::Task<void> {
      co_await UiHost::instance().sheet(QString::fromLatin1(kDownloadSheet), props, SheetOptions{textOf("invite.build.downloadTitle"), true});
    }(properties), QStringLiteral("download sheet"));
  });
}

void ReferralScreens::openPartnerPlan(bool buildOnly) {
  once([buildOnly] { detachTask(ReferralActions::openPartnerPlan(buildOnly), QStringLiteral("partner plan")); });
}

void ReferralScreens::copyCode(const QString& code) { InviteShare::copyCode(code); }

void ReferralScreens::shareCode(const QString& code) {
  auto* site = registry().find<SiteConfigService>();
  // Each step of the chain can be absent: the service, its configuration and the website in it.
  // The address is dereferenced only after all three are found; otherwise the code is shared with
  // an empty website.
  const QString website = site && site->config() && site->config()->websiteUrl ? *site->config()->websiteUrl : QString();
  InviteShare::shareCode(code, website);
}

void ReferralScreens::copyLink(const QString& url) {
  InviteShare::copyToClipboard(url);
  ReferralErrors::success(textOf("invite.build.linkCopied"));
}

void ReferralScreens::openActivityDetail(const QVariantMap& detail) {
  once([detail] {
    QVariantMap properties{{QStringLiteral("detail"), detail}};
    // The sheet's title is the activity's own name, read here from the detail map; a map without
    // "name" gives an empty title.
    detachTask([](QVariantMap props, QString title) -> QCoro::Task<void> {
      co_await UiHost::instance().sheet(QString::fromLatin1(kActivityDetailSheet), props, SheetOptions{title, true});
    }(properties, detail.value(QStringLiteral("name")).toString()), QStringLiteral("activity detail"));
  });
}

void ReferralScreens::runCta(const QString& action) { ReferralActions::runCta(action); }

void ReferralScreens::openNotice(qint64 id) {
  once([id] { detachTask(ReferralActions::openNotice(id), QStringLiteral("activity notice")); });
}

QString ReferralScreens::money(qint64 cents) const { return Format::money(cents); }

void ReferralScreens::go(const QString& route, const QVariantMap& args) { AppNavigator::toNamedOnce(route, args); }

void ReferralScreens::back() { UiHost::instance().pop(); }

// The flag is captured by reference, so this relies on TapGuard running the action before run()
// returns or not at all. False tells the QML caller that this frame's action was already taken.
bool ReferralScreens::guard() {
  bool ran = false;
  TapGuard::run([&ran] { ran = true; });
  return ran;
}

}  // namespace vosk
