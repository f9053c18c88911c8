/*
 * Each double exposes plain fields: a test sets the inputs before a call and reads the counters
 * and lists afterwards. ports() wires the fixture's own plans, store and sheets into the code
 * under test by pointer, with lambdas that write into the fixture, so whatever takes the ports
 * must not use them after the fixture is gone. Times derive from the fake clock: active() builds
 * its expiry on now(), and a test moves time through clock.
 */
#pragma once
// Doubles of the services the subscription card and the depleted sheet use, and a fixture
// that installs them with a fake clock, frame clock and UI host.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>
#include <vector>

#include "app/foundation/error_reports.h"
#include "app/service/models/subscription.h"
#include "app/service/models/user_info.h"
#include "app/shell/home/plan_catalog.h"
#include "app/shell/home/purchase_sheets.h"
#include "app/shell/home/store_subscriptions.h"
#include "app/shell/home/subscription_actions.h"
#include "app/shell/i18n/app_translations.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"

namespace vosk::test {

inline constexpr qint64 kGB = 1024LL * 1024 * 1024;
inline constexpr qint64 kDaySec = 86'400;

struct FakePlans final : PlanCatalog {
  QList<Plan> list;
  // Without a value, load() keeps list as it is; an engaged but empty list clears it.
  std::optional<QList<Plan>> afterLoad;  // what a reload brings
  int loads = 0;
  QList<Plan> plans() const override { return list; }
  QCoro::Task<void> load() override {
    ++loads;
    if (afterLoad) list = *afterLoad;
    co_return;
  }
};

struct FakeStore final : StoreSubscriptions {
  bool has = false;
  bool autoRenew = false;
  int manages = 0;
  bool hasSubscription() const override { return has; }
  bool isAutoRenewing() const override { return has && autoRenew; }
  void openManageSubscriptions() override { ++manages; }
};

struct FakeSheets final : PurchaseSheets {
  std::vector<qint64> renewed;
  std::vector<std::pair<qint64, qint64>> resetPacks;  // plan id, days left
  // When set, both show methods fail before they record, so renewed and resetPacks hold successful
  // calls alone. It stays set until a test clears it.
  std::exception_ptr failure;
  QCoro::Task<void> showRenew(Plan plan) override {
    if (failure) std::rethrow_exception(failure);
    renewed.push_back(plan.id);
    co_return;
  }
  QCoro::Task<void> showResetPack(Plan plan, qint64 daysLeft) override {
    if (failure) std::rethrow_exception(failure);
    resetPacks.emplace_back(plan.id, daysLeft);
    co_return;
  }
};

// A small QML object (a stand-in controller or session) from its source.
inline std::unique_ptr<QObject> qmlObject(QQmlEngine& engine, const char* source) {
  QQmlComponent component(&engine);
  component.setData(QByteArray("import QtQml\n") + source, QUrl());
  // create() returns null when the source does not compile, so the caller has to check before use;
  // the object must go before the engine.
  return std::unique_ptr<QObject>(component.create());
}

inline Plan plan(qint64 id, std::optional<qint64> resetPrice = std::nullopt) {
  Plan p;
  p.id = id;
  p.name = QStringLiteral("Plan %1").arg(id);
  p.renew = 1;
  p.monthPrice = 1500;
  p.resetPrice = resetPrice;
  return p;
}

class SubscriptionFixture : public ::testing::Test {
 protected:
  FakeClock clock;
  // Each Scope is declared after the object it refers to, so it is destroyed first and never
  // outlives it.
  FakeClock::Scope clockScope{clock};
  FakeFrameClock frames;
  FakeFrameClock::Scope frameScope{frames};
  FakeUiHost ui;
  FakeUiHost::Scope uiScope{ui};
  FakePlans plans;
  FakeStore store;
  FakeSheets sheets;
  std::vector<int> tabs;
  int newPeriodRequests = 0;
  std::exception_ptr newPeriodFailure;
  int refreshes = 0;

  void SetUp() override {
    AppTranslations::instance().setLocale("en_US");
    ErrorReports::installMessageMapper([](std::exception_ptr) { return QStringLiteral("Something went wrong"); });
  }
  void TearDown() override {
    frames.settle();  // releases the application-wide tap guard for the next test
    pumpEvents();
    ErrorReports::installMessageMapper({});
    // The locale is held in a shared instance, so without this the en_US of SetUp() would carry
    // over into later tests.
    AppTranslations::instance().setLocale("zh_CN");
  }

  qint64 now() const { return clock.nowMs() / 1000; }
  static QString en(const char* key) { return AppTranslations::lookup("en_US", QString::fromLatin1(key)); }

  SubscriptionActions::Ports ports() {
    SubscriptionActions::Ports p;
    p.plans = &plans;
    p.store = &store;
    p.sheets = &sheets;
    p.changeTab = [this](int index) { tabs.push_back(index); };
    // Counts the request before it may fail, unlike the sheets, so a failed attempt still shows in
    // newPeriodRequests. The return type is spelled out because a coroutine's cannot be deduced.
    p.newPeriod = [this]() -> QCoro::Task<void> {
      ++newPeriodRequests;
      if (newPeriodFailure) std::rethrow_exception(newPeriodFailure);
      co_return;
    };
    p.refreshSubscription = [this] { ++refreshes; };
    return p;
  }

  // An active plan "Pro" (id 7, renewable) with 3 GB of 100 GB used, ending in 30 days.
  std::shared_ptr<Subscription> active() const {
    auto s = std::make_shared<Subscription>();
    s->planId = 7;
    s->plan = SubscriptionPlan{QStringLiteral("Pro"), std::nullopt, 1};
    s->expiredAt = now() + 30 * kDaySec;
    s->u = 1 * kGB;
    s->d = 2 * kGB;
    s->transferEnable = 100 * kGB;
    s->resetDay = 5;
    return s;
  }

  void endFrame() {
    frames.endFrame();
    pumpEvents();
  }
};

}  // namespace vosk::test
