// Notices against the local provider: the read marks (kept on the device, across restarts and
// sign-outs), the notices screen's controller, the unread popup after sign-in through the home
// tab, and the links of a body.
#include "app/foundation/local_storage.h"
#include "app/service/data/notice_repository.h"
#include "app/service/data/notice_service.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/tests/service_fixture.h"
#include "app/shell/home/home_controller.h"
#include "app/support/notices/notice_dialog.h"
#include "app/support/notices/notice_links.h"
#include "app/support/notices/notice_unread_popup.h"
#include "app/support/notices/notices_controller.h"
#include "sim/provider/routes/notice_routes.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;
using nlohmann::json;

namespace {

const QString kNotices = QString::fromLatin1(NoticeRepository::kFetchPath);

// Runs a real NoticeService over the local provider and a store in temporary directories. Each
// test starts signed in, with three notices fetched and no read marks.
class ProviderNotices : public ServiceFixture {
 protected:
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<NoticeService> notices;

  void SetUp() override {
    ServiceFixture::SetUp();
    signIn();
    // In seconds this is 1'800'000'000, the value expected later as the read mark of a notice that
    // has no update time.
    clock.setWallMs(1'800'000'000'000);
    storage = runTask(LocalStorage::open(dirs.support()));
    // Notice 2 has no update time; notice 1 has no creation time and carries escaped markup. The
    // order matters, as tests address the rows by index: row 0 is notice 3, row 2 is notice 1.
    server.store("notices")["notices"] = json::array({
        {{"id", 3}, {"title", "Three"}, {"content", "<p>third</p>"}, {"created_at", 300}, {"updated_at", 350}},
        {{"id", 2}, {"title", "Two"}, {"content", "<p>second</p>"}, {"created_at", 200}, {"updated_at", 0}},
        {{"id", 1}, {"title", "One"}, {"content", "&lt;p&gt;first&lt;/p&gt;"}, {"created_at", 0}, {"updated_at", 100}},
    });
    makeService();
  }
  // The service goes first because it holds a bare pointer to the store. The store is then flushed
  // before it is closed, so no write is still pending when the directories go away. The check
  // covers a SetUp that ended before the store was opened.
  void TearDown() override {
    notices.reset();
    if (storage) runTask(storage->flushed());
    storage.reset();
    ServiceFixture::TearDown();
  }
  void makeService() {
    // The refresh is awaited, so the list is loaded when a test body begins. It also counts as one
    // request to the notices path.
    notices = std::make_unique<NoticeService>(NoticeRepository(&stack->api()), storage.get());
    runTask(notices->refresh());
  }
  QList<qint64> unreadIds() const {
    QList<qint64> ids;
    for (const Notice& n : notices->unreadNotices()) ids << n.id;
    return ids;
  }
  const Notice& notice(qint64 id) const {
    for (const Notice& n : notices->notices())
      if (n.id == id) return n;
    // Throwing makes a wrong id fail the test at once, instead of letting it go on with some other
    // notice.
    throw std::logic_error("no such notice");
  }
  QString storedMarks() { return storage->readString(QString::fromLatin1(NoticeService::kReadKey)); }
  // Opens the store again from its file, as the next start of the client does.
  void restart() {
    // The assignment below opens the new store before it destroys the old one, so the old one's
    // writes must be in the file by then. The service is dropped first, since its pointer would
    // otherwise outlive the store it was given.
    notices.reset();
    runTask(storage->flushed());
    storage = runTask(LocalStorage::open(dirs.support()));
    makeService();
  }
};

TEST_F(ProviderNotices, ReadMarksFollowTheUpdateTimeAndSurviveARestart) {
  // A notice without an update time is never unread.
  EXPECT_EQ(unreadIds(), (QList<qint64>{3, 1}));
  runTask(notices->markRead(notice(3)));
  EXPECT_EQ(unreadIds(), QList<qint64>{1});
  // The mark holds the notice's own update time, 350, and not the time of reading. That is what
  // allows a later change to be noticed.
  EXPECT_EQ(json::parse(storedMarks().toStdString()), json({{"3", 350}}));
  // Marking one without an update time stores the time of reading.
  runTask(notices->markRead(notice(2)));
  EXPECT_EQ(notices->readMap().value(2), 1'800'000'000);

  restart();
  EXPECT_EQ(unreadIds(), QList<qint64>{1}) << "the marks come back from the store";
  // The service changes a notice after it was read: unread again.
  server.store("notices")["notices"][0]["updated_at"] = 400;
  // The stored mark for notice 3 is 350 and its update time is now 400, so it is newer than what
  // was read.
  runTask(notices->refresh());
  EXPECT_EQ(unreadIds(), (QList<qint64>{3, 1}));
  runTask(notices->markAllRead());
  EXPECT_TRUE(unreadIds().isEmpty());
  // Notice 1 gains its update time 100, notice 3 moves from 350 to 400, and notice 2 still has the
  // time at which it was read.
  EXPECT_EQ(json::parse(storedMarks().toStdString()), json({{"1", 100}, {"2", 1'800'000'000}, {"3", 400}}));
}

TEST_F(ProviderNotices, SigningOutKeepsTheMarksOfTheDevice) {
  runTask(notices->markRead(notice(3)));
  // Signing out drops the list and the loaded flag but leaves the stored marks alone, so after the
  // next fetch notice 3 is still read and only notice 1 is unread.
  notices->resetForLogout();
  EXPECT_TRUE(notices->notices().isEmpty());
  EXPECT_FALSE(notices->loaded());
  EXPECT_FALSE(storedMarks().isEmpty());
  runTask(notices->refresh());
  EXPECT_EQ(unreadIds(), QList<qint64>{1}) << "the next account finds the notice read";
}

// The notices' read marks and the tickets' seen marks are one stored format, read alike.
TEST_F(ProviderNotices, StoredMarksOfNoticesAndTicketsAreReadLeniently) {
  struct Case {
    const char* name;
    QString stored;
    QMap<qint64, qint64> marks;
    bool warns;
  };
  // In the first case the keys "x" and "abc" are no numbers and "0" is no valid id, so all three
  // are dropped; the string "140" becomes 140 and 9.7 is cut to 9. Valid JSON of another shape
  // gives an empty map without a warning; only text that does not parse warns.
  const Case cases[] = {
      {"ids and values of every kind", R"({"12":100,"x":5,"13":"140","14":9.7,"0":3,"abc":5})", {{12, 100}, {13, 140}, {14, 9}}, false},
      {"a list is ignored", "[1,2]", {}, false},
      {"a JSON string is ignored", "\"12\"", {}, false},
      {"text that is no JSON", "{12:", {}, true},
  };
  struct Reader {
    const char* key;
    std::function<QMap<qint64, qint64>()> read;
    const char* warning;
  };
  // Each read builds a new service over the same store, so it has to take the marks from the text
  // written just before and not from an earlier case.
  const Reader readers[] = {
      {NoticeService::kReadKey, [&] { return NoticeService(NoticeRepository(&stack->api()), storage.get()).readMap(); },
       "notice read-state parse fail: "},
      {TicketService::kSeenKey, [&] { return TicketService(TicketRepository(&stack->api()), storage.get()).seenMap(); },
       "ticket seen-state parse fail: "},
  };
  for (const auto& reader : readers) {
    for (const auto& c : cases) {
      // Without this a warning from an earlier round would count for the present case.
      logs.clear();
      runTask(storage->write(QString::fromLatin1(reader.key), c.stored));
      EXPECT_EQ(reader.read(), c.marks) << reader.key << ": " << c.name;
      EXPECT_EQ(logged(ServiceLog::Level::warn, reader.warning), c.warns) << reader.key << ": " << c.name;
    }
  }
}

TEST_F(ProviderNotices, TheScreenListsPreviewsAndMarksAllRead) {
  NoticesController screen(notices.get());
  const QVariantList rows = screen.rows();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap().value("preview").toString(), "third");
  EXPECT_EQ(rows[2].toMap().value("preview").toString(), "first") << "escaped markup is undone";
  EXPECT_EQ(rows[0].toMap().value("date").toString().size(), 10);
  // Notice 1 was created at 0, which stands for no date, so the text is empty rather than a day in
  // 1970.
  EXPECT_EQ(rows[2].toMap().value("date").toString(), "") << "no date before 1";
  EXPECT_TRUE(rows[0].toMap().value("unread").toBool());
  EXPECT_FALSE(rows[1].toMap().value("unread").toBool());
  EXPECT_TRUE(screen.canMarkAllRead());
  screen.markAllRead();
  // markAllRead() hands back nothing to wait for, so the test runs the event loop until the
  // controller reports that nothing is left to mark.
  ASSERT_TRUE(detail::spinUntil([&] { return !screen.canMarkAllRead(); }, 5'000));
  EXPECT_FALSE(screen.rows()[0].toMap().value("unread").toBool());
}

TEST_F(ProviderNotices, OpeningANoticeShowsItsDialogThenMarksItRead) {
  NoticesController screen(notices.get());
  // The probe lets the task stay suspended while the dialog is open. Waiting for it with runTask
  // here would not work, as the dialog is only completed further down.
  TaskProbe<void> open(screen.openNoticeTask(0));
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_EQ(ui.sheets[0].componentUrl, QString::fromLatin1(NoticeDialog::kUrl));
  EXPECT_TRUE(ui.sheets[0].options.dialog);
  EXPECT_EQ(ui.sheets[0].properties.value("title").toString(), "Three");
  EXPECT_TRUE(screen.opening());
  // This call can be awaited because it ends at once: one notice is already opening, so no second
  // sheet is shown.
  runTask(screen.openNoticeTask(1));  // a second tap while the dialog shows
  EXPECT_EQ(ui.sheets.size(), 1u);
  EXPECT_TRUE(notices->isUnread(notice(3))) << "read only once the dialog closed";
  ASSERT_TRUE(ui.completeSheet(true));
  ASSERT_TRUE(detail::spinUntil([&] { return open.done(); }, 5'000));
  EXPECT_FALSE(notices->isUnread(notice(3)));
  EXPECT_FALSE(screen.opening());
}

TEST_F(ProviderNotices, TheFailedFetchOfAFreshStartEndsInTheEmptyList) {
  // The service made by SetUp has already loaded its list; a new one is needed to see how a start
  // without any list behaves.
  notices.reset();
  const int before = server.countRequests(kNotices);  // the fixture's own first load
  sim::Fault down;
  down.httpStatus = 503;
  // Two faults cover the first fetch and its single retry.
  down.times = 2;
  server.injectFault(kNotices, down);
  notices = std::make_unique<NoticeService>(NoticeRepository(&stack->api()), storage.get());
  NoticesController screen(notices.get());  // fetches: nothing was loaded yet
  EXPECT_TRUE(screen.loading());
  // The one retry 3 s after the failure also fails: the list stays empty, nothing loads.
  ASSERT_TRUE(driveBetweenRequests(clock, [&] { return server.countRequests(kNotices) == before + 2 && !screen.loading(); }, 1'000));
  // Any request still on its way is let through before counting, so that an unwanted third attempt
  // would show up in the number.
  settleExchanges();
  EXPECT_EQ(server.countRequests(kNotices), before + 2) << "no third attempt";
  EXPECT_TRUE(screen.rows().isEmpty());
  // A failed fetch leaves the service not loaded, which keeps "could not fetch" apart from "there
  // are no notices".
  EXPECT_FALSE(notices->loaded());
}

// The home tab's popup port as the binding registers it, over the scripted window.
class ProviderUnreadPopup : public ProviderNotices {
 protected:
  NoticeUnreadPopup popup;
  std::unique_ptr<HomeController> home;

  void SetUp() override {
    ProviderNotices::SetUp();
    auto& r = ServiceRegistry::instance();
    // The registry is given bare pointers and the fixture stays the owner. They are registered
    // before the home controller is built and removed again in TearDown before the objects are
    // destroyed.
    r.putExternal<NoticeService>(notices.get());
    r.putExternal<LocalStorage>(storage.get());
    r.putExternal<NoticePopupPort>(&popup);
    // The popup is held back until the feature tour is done, so the tour is marked as finished
    // here.
    runTask(storage->write(QString::fromLatin1(HomeController::kIntroDoneKey), true));
    home = std::make_unique<HomeController>(nullptr);
    ui.routes = {"/shell"};
  }
  void TearDown() override {
    // The reverse of SetUp: first the controller, then the registry entries, and last the services
    // themselves in the base class.
    home.reset();
    auto& r = ServiceRegistry::instance();
    r.remove<NoticeService>();
    r.remove<LocalStorage>();
    r.remove<NoticePopupPort>();
    ProviderNotices::TearDown();
  }
  // Reads the pager from the newest sheet without checking, so call it only while a popup is open.
  UnreadPopupPager& pager() { return *qobject_cast<UnreadPopupPager*>(ui.sheets.back().properties.value("pager").value<QObject*>()); }
};

TEST_F(ProviderUnreadPopup, OnlyTheNoticesPagedToBecomeRead) {
  TaskProbe<void> shown(home->showUnreadPopup());
  ASSERT_EQ(ui.sheets.size(), 1u);
  EXPECT_FALSE(ui.sheets[0].options.barrierDismisses);
  // Two of the three notices are unread, 3 and 1; notice 2 has no update time and is not offered.
  EXPECT_EQ(pager().count(), 2);
  EXPECT_FALSE(pager().canPrevious());
  pager().next();
  EXPECT_FALSE(pager().canNext());
  pager().next();  // past the end: nothing
  pager().previous();
  // Going back to the first page does not add it again: each index appears once, and the step past
  // the end added none.
  EXPECT_EQ(pager().viewed(), (QList<int>{0, 1}));
  ASSERT_TRUE(ui.completeSheet(QVariantMap{{"action", "acknowledged"}}));
  ASSERT_TRUE(detail::spinUntil([&] { return shown.done(); }, 5'000));
  EXPECT_TRUE(unreadIds().isEmpty());
  EXPECT_EQ(ui.routes, QStringList{"/shell"});

  runTask(home->showUnreadPopup());
  EXPECT_EQ(ui.sheets.size(), 1u) << "once per home controller";
}

TEST_F(ProviderUnreadPopup, ViewAllMarksTheShownNoticesAndOpensTheList) {
  TaskProbe<void> shown(home->showUnreadPopup());
  ASSERT_EQ(ui.sheets.size(), 1u);
  // Only page 0, notice 3, had been on screen, so this action marks that one alone before the list
  // is opened.
  ASSERT_TRUE(ui.completeSheet(QVariantMap{{"action", "viewAll"}}));
  ASSERT_TRUE(detail::spinUntil([&] { return shown.done(); }, 5'000));
  EXPECT_EQ(unreadIds(), QList<qint64>{1}) << "the second notice was never shown";
  EXPECT_EQ(ui.routes, (QStringList{"/shell", "/notifications"}));
}

TEST_F(ProviderUnreadPopup, ADismissedPopupOrNoWindowMarksNothing) {
  TaskProbe<void> shown(home->showUnreadPopup());
  // An empty result stands for a popup closed without a choice; even the notice that was on screen
  // stays unread.
  ASSERT_TRUE(ui.completeSheet(QVariant()));
  ASSERT_TRUE(detail::spinUntil([&] { return shown.done(); }, 5'000));
  EXPECT_EQ(unreadIds(), (QList<qint64>{3, 1}));

  ui.navigator = false;
  // With no window there is nothing to wait for: show() finishes by itself and reports a dismissal
  // with no notices.
  const UnreadPopupResult none = runTask(popup.show(notices->unreadNotices()));
  EXPECT_EQ(none.action, UnreadPopupAction::dismissed);
  EXPECT_TRUE(none.notices.isEmpty());
}

TEST_F(ProviderUnreadPopup, WaitsForTheFeatureTour) {
  // The home controller already exists at this point, so the flag must be read when the popup is
  // asked for and not once at construction.
  runTask(storage->write(QString::fromLatin1(HomeController::kIntroDoneKey), false));
  runTask(home->showUnreadPopup());
  EXPECT_TRUE(ui.sheets.empty());
}

// The text lookup, the log capture and the launcher are hooks shared by the whole process, and two
// of them capture this fixture. TearDown has to clear them before the fixture is destroyed.
class NoticeLinkTaps : public ::testing::Test {
 protected:
  FakeUiHost ui;
  FakeUiHost::Scope scope{ui};
  QList<QUrl> opened;
  std::vector<LogLine> logs;
  void SetUp() override {
    // Texts come back as their key in T(...), so the checks name keys and do not depend on a
    // language.
    TextLookup::install([](const QString& key, const TextLookup::Params&) { return "T(" + key + ")"; });
    ServiceLog::setCapture([this](ServiceLog::Level l, const QString& m, const QString& e) { logs.push_back({l, m, e}); });
    NoticeLinks::setLauncher([this](const QUrl& url) { opened << url; });
  }
  void TearDown() override {
    NoticeLinks::setLauncher({});
    ServiceLog::setCapture({});
    TextLookup::install({});
  }
};

TEST_F(NoticeLinkTaps, OnlyWebAndMailLinksAreOfferedAndTheAddressIsShown) {
  struct Case {
    const char* url;
    bool offered;
  };
  const Case cases[] = {{"https://vosk.example/news?id=1", true}, {"http://vosk.example", true},
                        {"mailto:help@vosk.example", true},      {"javascript:alert(1)", false},
                        {"file:///etc/passwd", false},           {"data:text/html,<b>x</b>", false},
                        {"qzbvoskapp://open", false},            {"/relative/path", false},
                        {"", false},                             {"http://", false}};
  for (const auto& c : cases) {
    ui.confirms.clear();
    opened.clear();
    // The answer is prepared for refused links too, so if one were offered it would also be
    // launched and both checks below would notice.
    ui.answerConfirm(true);
    runTask(NoticeLinks::onLinkTap(QString::fromLatin1(c.url)));
    EXPECT_EQ(ui.confirms.size(), c.offered ? 1u : 0u) << c.url;
    EXPECT_EQ(opened.size(), c.offered ? 1 : 0) << c.url;
    if (c.offered) {
      EXPECT_EQ(ui.confirms[0].title, "T(profile.external_link.title)");
      // The address closes the question, so the user sees where the link leads before agreeing.
      EXPECT_TRUE(ui.confirms[0].body.endsWith(QUrl(c.url).toDisplayString())) << c.url;
      EXPECT_EQ(ui.confirms[0].confirmLabel, "T(profile.external_link.open)");
    }
  }
}

TEST_F(NoticeLinkTaps, CancellingOpensNothingAndAFailedLaunchIsOnlyLogged) {
  ui.answerConfirm(false);
  runTask(NoticeLinks::onLinkTap("https://vosk.example"));
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_TRUE(logs.empty());

  // The exception must not leave onLinkTap: it ends as one log line, and no toast tells the user
  // about it.
  NoticeLinks::setLauncher([](const QUrl&) { throw std::runtime_error("no browser"); });
  ui.answerConfirm(true);
  runTask(NoticeLinks::onLinkTap("https://vosk.example"));
  ASSERT_FALSE(logs.empty());
  EXPECT_TRUE(logs.back().message.startsWith("launch notice link fail: "));
  EXPECT_TRUE(ui.toasts.empty());
}

}  // namespace
