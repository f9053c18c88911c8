/*
 * Builds the repositories on the DataFixture's API client, builds the services on those
 * repositories, and publishes most of them in the ServiceRegistry under their types. The fixture
 * owns every object it creates and the registry only lends them out, so TearDown takes back each
 * entry that SetUp put in. Text that the screens share lands in `clipboard`.
 */
#pragma once
// The referral screens' services against the local provider server: the data services of the
// service client, the invitation, ledger, activity, check-in and ticket requests and services
// registered as the application's binding registers them, and a signed-in demo user.
#include "app/referral/invite/invite_share.h"
#include "app/referral/referral_screens.h"
#include "app/service/data/activity_repository.h"
#include "app/service/data/activity_service.h"
#include "app/service/data/checkin_repository.h"
#include "app/service/data/checkin_service.h"
#include "app/service/data/invite_repository.h"
#include "app/service/data/ledger_repository.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/service/data/site_config_service.h"
#include "app/service/data/user_repository.h"
#include "app/service/data/user_service.h"
#include "app/service/tests/data_fixture.h"

namespace vosk::test {

class ReferralProviderFixture : public DataFixture {
 protected:
  std::unique_ptr<InviteRepository> invites;
  std::unique_ptr<LedgerRepository> ledgers;
  std::unique_ptr<ActivityRepository> activityRepository;
  std::unique_ptr<CheckinRepository> checkinRepository;
  std::unique_ptr<TicketRepository> tickets;
  std::unique_ptr<ActivityService> activities;
  std::unique_ptr<CheckinService> checkins;
  std::unique_ptr<TicketService> ticketService;
  QStringList clipboard;

  void SetUp() override {
    // Must come first: `stack` and `storage`, used below, are the base fixture's.
    DataFixture::SetUp();
    ApiClient* api = &stack->api();
    invites = std::make_unique<InviteRepository>(api);
    ledgers = std::make_unique<LedgerRepository>(api);
    activityRepository = std::make_unique<ActivityRepository>(api);
    // Not put in the registry; it serves only to build the check-in service.
    checkinRepository = std::make_unique<CheckinRepository>(api);
    tickets = std::make_unique<TicketRepository>(api);
    // ActivityService takes its repository by value, so it works on its own copy, bound to the
    // same client as the registered one.
    activities = std::make_unique<ActivityService>(*activityRepository, storage.get());
    checkins = std::make_unique<CheckinService>(*checkinRepository);
    ticketService = std::make_unique<TicketService>(*tickets, storage.get());
    auto& r = ServiceRegistry::instance();
    r.putExternal<InviteRepository>(invites.get());
    r.putExternal<LedgerRepository>(ledgers.get());
    r.putExternal<ActivityRepository>(activityRepository.get());
    r.putExternal<TicketRepository>(tickets.get());
    r.putExternal<ActivityService>(activities.get());
    r.putExternal<CheckinService>(checkins.get());
    r.putExternal<TicketService>(ticketService.get());
    r.putExternal<LocalStorage>(storage.get());
    ReferralScreens::registerTypes();
    // The hook captures this fixture, so TearDown has to clear it before the fixture is gone.
    InviteShare::setClipboardForTest([this](const QString& text) { clipboard << text; });
  }

  void TearDown() override {
    quiesce();
    InviteShare::setClipboardForTest({});
    auto& r = ServiceRegistry::instance();
    r.remove<InviteRepository>();
    r.remove<LedgerRepository>();
    r.remove<ActivityRepository>();
    r.remove<TicketRepository>();
    r.remove<ActivityService>();
    r.remove<CheckinService>();
    r.remove<TicketService>();
    r.remove<LocalStorage>();
    // Pending events get their turn while the services still exist but can no longer be found in
    // the registry.
    pumpEvents();
    // ActivityService keeps a raw pointer to the storage, so the services go before the base
    // fixture is torn down.
    activities.reset();
    checkins.reset();
    ticketService.reset();
    DataFixture::TearDown();
  }

  // Dereferences the lookup unchecked: valid only while a UserService is registered, which the
  // base fixture has to see to.
  UserService& users() { return *ServiceRegistry::instance().find<UserService>(); }
  template <typename T>
  T result(QCoro::Task<T> task) { return runTask(std::move(task)); }
};

}  // namespace vosk::test
