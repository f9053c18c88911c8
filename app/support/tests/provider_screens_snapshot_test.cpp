// The support screens offscreen over the real services against the local provider and the TV
// stand-in, light and dark, Chinese and English: the notices list, a notice in its dialog with a
// rich body, the unread popup, the tickets list, the new-ticket sheet, a conversation, and the TV
// screen in each of its states. The renders go to $VOSK_SNAPSHOT_DIR to be looked at; the
// checks here catch what breaks a screen outright (no content, missing texts, wrong state).
#include "app/foundation/app_lifecycle.h"
#include "app/foundation/local_storage.h"
#include "app/nodes/server_list_controller.h"
#include "app/service/data/notice_repository.h"
#include "app/service/data/notice_service.h"
#include "app/service/data/ticket_repository.h"
#include "app/service/data/ticket_service.h"
#include "app/service/tests/loopback_clock.h"
#include "app/service/tests/service_fixture.h"
#include "app/shell/i18n/app_translations.h"
#include "app/shell/overlays/app_dialog_controller.h"
#include "app/shell/overlays/sheet_controller.h"
#include "app/shell/tests/qml_scene.h"
#include "app/support/notices/notice_dialog.h"
#include "app/support/notices/notice_images.h"
#include "app/support/notices/notice_unread_popup.h"
#include "app/support/support_screens.h"
#include "app/support/tickets/ticket_chat_controller.h"
#include "app/support/tickets/ticket_list_controller.h"
#include "app/support/tv/tv_push_service.h"
#include "app/support/tv/tv_push_view.h"
#include "app/support/tv/tv_verify_code.h"
#include "sim/tv/tv_simulator.h"
#include "test_support/temp_app_dirs.h"

#include <QPainter>
#include <QQmlContext>
#include <QTest>

using namespace vosk;
using namespace vosk::test;
using json = nlohmann::json;

namespace {

// In seconds, as the service's timestamps are; the clock takes milliseconds and gets it times
// 1000. Notices, tickets and messages are dated back from here, so their ages are the same in
// every run.
constexpr qint64 kNow = 1'800'000'000;

// One body with the kinds of markup a notice may hold: heading, link, picture, quote, list, code
// and rule. The script at the end must not reach the shown text. The picture's address has to
// match the one put into the picture store by the test, or the dialog would have no image to show.
const char* kRichBody =
    "<h3>What changes</h3><p>From <b>Monday</b> the nodes in Tokyo restart at 04:00 UTC. Read the "
    "<a href=\"https://vosk.example/status\">status page</a> for live updates.</p>"
    "<img src=\"https://cdn.vosk.example/ready/map.png\">"
    "<blockquote>Connections drop for about a minute; the app reconnects on its own.</blockquote>"
    "<ul><li>Tokyo 01 &ndash; 04:00</li><li>Tokyo 02 &ndash; 04:10</li></ul>"
    "<p>Run <code>vosk --check</code> if a node stays unreachable:</p><pre>vosk --check --node tokyo-01</pre><hr>"
    "<p>Thank you for your patience.</p><script>alert('x')</script>";

// Looks the text up in the locale that SetUp chose, so one and the same check holds for Chinese
// and English.
QString tr(const char* key) { return AppTranslations::instance().text(QString::fromLatin1(key)); }

// The parameter is a pair of dark mode and locale, giving four runs of every test. The services
// are real ones built here and found by the screens through the registry; the fixture owns them,
// so their order in TearDown matters.
class SupportScreensSnapshots : public ServiceFixture, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {
 protected:
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<NoticeService> notices;
  std::unique_ptr<TicketService> tickets;
  std::unique_ptr<ServerListController> servers;
  std::unique_ptr<TvPushService> tvService;
  sim::TvSimulator tv;
  AppLifecycle lifecycle;

  void SetUp() override {
    ServiceFixture::SetUp();
    const auto [dark, locale] = GetParam();
    AppTranslations::instance().setLocale(QString::fromLatin1(locale));
    // Texts looked up from C++ get the real translations too, so they match those the checks
    // expect.
    TextLookup::install([](const QString& key, const TextLookup::Params& params) { return AppTranslations::instance().text(key, params); });
    signIn();
    clock.setWallMs(kNow * 1000);
    // The scenes import Vosk.Support, so its types have to be registered before the first one is
    // loaded.
    SupportScreens::registerTypes();
    storage = runTask(LocalStorage::open(dirs.support()));
    auto& r = ServiceRegistry::instance();
    r.putExternal<LocalStorage>(storage.get());

    server.store("notices") = {{"notices", json::array({
        {{"id", 3}, {"title", "Tokyo maintenance this Monday"}, {"content", kRichBody}, {"created_at", kNow - 3600}, {"updated_at", kNow - 3600}},
        {{"id", 2}, {"title", "New nodes in Seoul and Taipei"}, {"content", "<p>Six new nodes are online.</p>\n<p>Try them today.</p>"},
         {"created_at", kNow - 86400}, {"updated_at", kNow - 86400}},
        {{"id", 1}, {"title", "Welcome to VoskVPN"}, {"content", "<p>Thank you for joining.</p>"}, {"created_at", kNow - 5 * 86400}, {"updated_at", kNow - 5 * 86400}},
    })}};
    notices = std::make_unique<NoticeService>(NoticeRepository(&stack->api()), storage.get());
    runTask(notices->refresh());
    // Index 2 is the welcome notice. Marking it read leaves two unread ones for the popup, hence
    // the "2/2" checked there, and gives the list both kinds of row.
    runTask(notices->markRead(notices->notices()[2]));
    r.putExternal<NoticeService>(notices.get());

    tickets = std::make_unique<TicketService>(TicketRepository(&stack->api()), storage.get());
    r.putExternal<TicketService>(tickets.get());

    ServerListController::Dependencies deps;
    servers = std::make_unique<ServerListController>(deps);
    QList<ServerNode> nodes;
    const char* names[][2] = {{"Tokyo 01", "JP"}, {"Tokyo 02", "JP"}, {"Osaka 01", "JP"}, {"Seoul 01", "KR"},
                              {"Singapore 01", "SG"}, {"Frankfurt 01", "DE"}, {"Plain US", "US"}};
    // The ids run from 41 to 47 in the order of the names: 41 is Tokyo 01, 42 Tokyo 02 and 43
    // Osaka 01, which the TV test relies on. The bound has to follow the table when a row is added
    // or removed. Only the last node goes without a sealed part.
    for (int i = 0; i < 7; ++i) {
      ServerNode n;
      n.id = 41 + i;
      n.name = QString::fromLatin1(names[i][0]);
      n.country = QString::fromLatin1(names[i][1]);
      if (i != 6) n.sealed = Json{{"v", 1}, {"c", "x"}, {"e", "k"}};
      nodes << n;
    }
    servers->setNodesForTest(nodes);
    r.putExternal<ServerListController>(servers.get());
    // If the TV cannot listen, SetUp ends here with the push service still null; TearDown runs all
    // the same and copes with that.
    ASSERT_TRUE(tv.listen());
    TvPushController::Dependencies tvDeps;
    // The callback keeps this bare pointer and reads the nodes anew at each call, so the server
    // list has to outlive the push service.
    ServerListController* list = servers.get();
    tvDeps.nodes = [list] { return list->nodes(); };
    // Any region and stack gets the same empty configuration, as these tests look at the screens
    // and not at what is pushed.
    tvDeps.baseConfigFor = [](CoreRegion, CoreStack) -> std::optional<QString> { return QStringLiteral("{}"); };
    tvDeps.appVersion = QStringLiteral("5.1.9");
    tvDeps.lifecycle = &lifecycle;
    tvService = std::make_unique<TvPushService>(std::move(tvDeps));
    r.putExternal<TvPushService>(tvService.get());
  }
  void TearDown() override {
    auto& r = ServiceRegistry::instance();
    r.remove<TvPushService>();
    // The push service is destroyed before the server list, which its callback reads, and before
    // the lifecycle member whose address it holds.
    tvService.reset();
    r.remove<ServerListController>();
    r.remove<TicketService>();
    r.remove<NoticeService>();
    r.remove<LocalStorage>();
    servers.reset();
    tickets.reset();
    notices.reset();
    // The services using the store are gone by now; what they wrote is flushed before the store
    // closes.
    runTask(storage->flushed());
    storage.reset();
    // The picture store outlives the fixture, so the picture put in by one run must not be there
    // already in the next.
    NoticeImages::instance().clear();
    ServiceFixture::TearDown();
  }

  // Gives for example "_dark_zh_CN", which keeps the four renders of one screen apart.
  QString suffix() const {
    const auto [dark, locale] = GetParam();
    return QStringLiteral("_%1_%2").arg(dark ? "dark" : "light", QString::fromLatin1(locale));
  }

  // Loads a scene, lets its bindings and first animations settle, and saves its render.
  QQuickItem* render(QmlScene& qml, const QByteArray& body, const QString& name) {
    const auto [dark, locale] = GetParam();
    // The theme is set before the scene loads, so the items are created in their final colours and
    // no change of theme is caught halfway.
    qml.theme.setDark(dark);
    // The body is placed inside a root rectangle with the id "scene", which the bodies may refer
    // to for its size. It must hold child items only, with no imports of its own.
    const QByteArray doc = QByteArray(R"QML(import QtQuick
import Vosk
import Vosk.Shell
import Vosk.Shell.Core
import Vosk.Support
import "qrc:/support/qml"
import "qrc:/shell/qml/components"
Rectangle {
    id: scene
    color: AppPalette.background
)QML") + body + "\n}\n";
    QQuickItem* root = qml.load(doc);
    // An ASSERT cannot be used in a function that returns a value. The error is recorded here and
    // null is returned, so each caller has to check the result before using it.
    EXPECT_NE(root, nullptr) << name.toStdString() << ": " << qml.errors().toStdString();
    if (!root) return nullptr;
    // Events and animation time take turns, 4 x 200 ms in all, because an event may start an
    // animation and a finished one may queue new events.
    for (int i = 0; i < 4; ++i) {
      pumpEvents();
      qml.advance(200);
    }
    // A screen that fetched on opening is shown with its answer, however slow the loopback is.
    EXPECT_TRUE(settleExchanges()) << name.toStdString();
    // The answers just received still have to pass through the bindings and their animations
    // before the picture is taken.
    pumpEvents();
    qml.advance(200);
    const QImage image = qml.render();
    // The scene has 768 x 720 = 552960 pixels. Fewer than about 2000 that differ from the corner
    // mean that next to nothing was drawn.
    EXPECT_GT(pixelsDifferentFromCorner(image), 2000) << name.toStdString();
    saveSnapshot(image, name + suffix());
    return root;
  }
  static bool shows(QQuickItem* root, const QString& text) { return QmlScene::findByProperty(root, "text", text) != nullptr; }

  // A dialog card as the frame opens it for a sheet shown as a dialog.
  QByteArray cardScene(const QByteArray& under) {
    // Later siblings are painted over earlier ones, so the screen comes first and the card lies on
    // top. The caller has to set "cardController" on the root context before rendering.
    return under + R"QML(
    CardDialogRoute { anchors.fill: parent; controller: cardController })QML";
  }

  void pairTv() {
    // Pairing asks the user to confirm the code, so the answer is prepared first; otherwise the
    // awaited task would have nobody to answer it. Afterwards the TV must have its one socket
    // before a test sends events over it.
    ui.answerConfirm(true);
    runTask(tvService->controller()->pairManual(tv.address()));
    ASSERT_TRUE(detail::spinUntil([&] { return tv.socketCount() == 1; }, 10'000));
  }
};

TEST_P(SupportScreensSnapshots, NoticesListDialogAndPopup) {
  {
    // Every scene lives in its own block, while the controllers shown in it are declared outside.
    // The scene is thus gone before the objects its bindings point to.
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, "NoticesPage { anchors.fill: parent }", "notices_page");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("home.entries.notifications")));
    EXPECT_TRUE(shows(root, "Tokyo maintenance this Monday"));
    // The preview joins the two paragraphs, and the line break between them, into one line of
    // plain text.
    EXPECT_TRUE(shows(root, "Six new nodes are online. Try them today."));
  }
  // The body's picture has arrived (the tests fetch nothing from outside).
  QImage picture(900, 300, QImage::Format_RGB32);
  picture.fill(QColor(0x3b, 0x6c, 0xf6));
  // The painter is a temporary and ends with this statement, so the drawing is finished before the
  // image is handed on.
  QPainter(&picture).fillRect(QRect(300, 80, 300, 140), QColor(0xff, 0xd1, 0x66));
  NoticeImages::instance().insertForTest(QStringLiteral("https://cdn.vosk.example/ready/map.png"), picture);
  SheetOptions options;
  options.dialog = true;
  options.maxWidth = NoticeDialog::kMaxWidth;
  // Notice 0 is the one with the rich body.
  SheetController card(QString::fromLatin1(NoticeDialog::kUrl), NoticeDialog::fields(notices->notices()[0]), options);
  {
    QmlScene qml(QSize(768, 720));
    qml.engine.rootContext()->setContextProperty(QStringLiteral("cardController"), &card);
    QQuickItem* root = render(qml, cardScene("NoticesPage { anchors.fill: parent }"), "notice_dialog");
    ASSERT_NE(root, nullptr);
    QQuickItem* body = QmlScene::findByProperty(root, "objectName", QStringLiteral("noticeBodyText"));
    ASSERT_NE(body, nullptr);
    // Checks the text as the layout receives it: the picture's web address has been replaced by
    // one of the image provider, and the script's content is gone.
    const QString html = body->property("text").toString();
    EXPECT_TRUE(html.contains(QLatin1String("image://notice/")));
    EXPECT_FALSE(html.contains(QLatin1String("alert")));
    EXPECT_TRUE(shows(root, tr("common.ok")));
  }
  UnreadPopupPager pager(notices->unreadNotices());
  // Moves to the second of the two unread notices, so the counter reads "2/2".
  pager.next();
  SheetOptions popupOptions;
  popupOptions.dialog = true;
  popupOptions.maxWidth = NoticeUnreadPopup::kMaxWidth;
  popupOptions.barrierDismisses = false;
  SheetController popup(QString::fromLatin1(NoticeUnreadPopup::kUrl), {{QStringLiteral("pager"), QVariant::fromValue<QObject*>(&pager)}},
                        popupOptions);
  {
    QmlScene qml(QSize(768, 720));
    qml.engine.rootContext()->setContextProperty(QStringLiteral("cardController"), &popup);
    QQuickItem* root = render(qml, cardScene(""), "notice_unread_popup");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, "2/2"));
    EXPECT_TRUE(shows(root, tr("notice.popup.newTag")));
    EXPECT_TRUE(shows(root, tr("notice.popup.viewAll")));
    // A tap on the dimmed area does not close it.
    QTest::mouseClick(&qml.window, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The click has to be delivered before the popup is asked whether it closed, or the check
    // would pass without testing anything.
    pumpEvents();
    EXPECT_FALSE(popup.isClosed());
  }
}

TEST_P(SupportScreensSnapshots, TicketsListSheetAndConversation) {
  // Ticket 9 has the conversation, filed under its id as a string. Ticket 7 has an empty subject,
  // for which the list shows a dash.
  server.store("tickets") = {
      {"tickets", json::array({
                      {{"id", 9}, {"subject", "Cannot connect from the office network"}, {"status", 0}, {"reply_status", 1}, {"updated_at", kNow - 600}},
                      {{"id", 8}, {"subject", "Refund for a double payment"}, {"status", 1}, {"reply_status", 1}, {"updated_at", kNow - 5 * 86400}},
                      {{"id", 7}, {"subject", ""}, {"status", 1}, {"reply_status", 0}, {"updated_at", kNow - 9 * 86400}},
                  })},
      {"messages", {{"9", json::array({
                               {{"is_me", 1}, {"message", "Since this morning no page loads at the office."}, {"created_at", kNow - 7200}},
                               {{"is_me", 1}, {"message", "It is a corporate Wi-Fi with a proxy."}, {"created_at", kNow - 7140}},
                               {{"is_me", 0}, {"message", "Please switch to the system proxy mode in the home tab and try again."}, {"created_at", kNow - 3600}},
                               {{"is_me", 0}, {"message", "If it still fails, send us the time of the attempt."}, {"created_at", kNow - 3540}},
                           })}}}};
  // SetUp only builds the ticket service and fetches nothing, so the list is loaded here before
  // the page opens.
  runTask(tickets->refresh());
  {
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, "TicketListPage { anchors.fill: parent }", "tickets_page");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, "—"));
    EXPECT_TRUE(shows(root, tr("tickets.reply.newBadge")));
    EXPECT_TRUE(shows(root, tr("tickets.noMore")));
  }
  TicketListController list(tickets.get());
  SheetOptions sheetOptions;
  sheetOptions.title = tr("tickets.new");
  // The sheet gets a bare pointer to the list controller, which is declared before it and so
  // outlives it.
  SheetController sheet(QString::fromLatin1(TicketListController::kCreateSheetUrl),
                        {{QStringLiteral("controller"), QVariant::fromValue<QObject*>(&list)}}, sheetOptions);
  {
    QmlScene qml(QSize(768, 720));
    qml.engine.rootContext()->setContextProperty(QStringLiteral("sheetController"), &sheet);
    // The route comes after the page and is therefore drawn above it.
    QQuickItem* root = render(qml, "TicketListPage { anchors.fill: parent }\n    SheetRoute { anchors.fill: parent; controller: sheetController }",
                              "ticket_create_sheet");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tickets.level.mid")));
    EXPECT_TRUE(shows(root, tr("tickets.submit")));
  }
  TicketChatController chat(tickets.get());
  // Awaited, so the messages are there when the scene is built.
  runTask(chat.open(9));
  {
    QmlScene qml(QSize(768, 720));
    qml.engine.rootContext()->setContextProperty(QStringLiteral("chatController"), &chat);
    QQuickItem* root = render(qml, "TicketChatPage { anchors.fill: parent; controller: chatController }", "ticket_chat");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tickets.resolve")));
    EXPECT_NE(QmlScene::findByProperty(root, "objectName", QStringLiteral("sendReply")), nullptr);
  }
  runTask(chat.reply(QStringLiteral("Switching to the system proxy mode works, thanks!")));
  // Closing a ticket asks for confirmation, so the answer has to be ready before the call. The
  // reply is sent first, while the ticket is still open.
  ui.answerConfirm(true);
  runTask(chat.closeTicket());
  ASSERT_TRUE(chat.isClosed());
  {
    QmlScene qml(QSize(768, 720));
    qml.engine.rootContext()->setContextProperty(QStringLiteral("chatController"), &chat);
    QQuickItem* root = render(qml, "TicketChatPage { anchors.fill: parent; controller: chatController }", "ticket_chat_closed");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tickets.closedBar.title")));
    EXPECT_FALSE(shows(root, tr("tickets.resolve")));
  }
  server.store("tickets")["tickets"] = json::array();
  // Emptying the provider's list is not enough, as the service would still show the three tickets
  // it has loaded.
  tickets->resetForLogout();
  {
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, "TicketListPage { anchors.fill: parent }", "tickets_page_empty");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tickets.empty.title")));
  }
}

TEST_P(SupportScreensSnapshots, TvScreenInEachState) {
  // The sheet as the home tab would frame it, over a dimmed background: 480 wide in this window
  // and at most 0.85 x 720 = 612 high. Its height follows the holder's children, so it grows and
  // shrinks with the state of the TV screen.
  const QByteArray sheet = R"QML(HomeScrim { }
    SheetContainer {
        id: frame
        width: Math.min(480, scene.width)
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        title: Tr.tr("tv_push.title")
        maxHeight: scene.height * 0.85
        contentImplicitHeight: holder.childrenRect.height
        height: implicitHeight
        contentItem: Item { id: holder; width: parent ? parent.width : 0; height: childrenRect.height
            TvPushSheet { width: parent.width } }
    }
    component HomeScrim: Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.54) })QML";
  // The address of an earlier pairing, written before the scene opens so that the form can find
  // it. The pairing further down does not use it but takes the simulator's own address.
  runTask(storage->write(QString::fromLatin1(TvPairForm::kIpKey), QStringLiteral("192.168.1.40")));
  runTask(storage->write(QString::fromLatin1(TvPairForm::kPortKey), QStringLiteral("19876")));
  {
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, sheet, "tv_pair_form");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tv_push.hint_open_tv")));
    EXPECT_TRUE(shows(root, tr("tv_push.connect_manual")));
  }
  {
    // The code dialog is built directly from its options instead of through a pairing, so it can
    // be rendered without a task waiting for its answer.
    ConfirmOptions options;
    options.title = tr("tv_push.verify_code_title");
    options.confirmLabel = tr("common.confirm");
    options.cancelLabel = tr("common.cancel");
    options.contentUrl = QStringLiteral("qrc:/support/qml/TvVerifyCode.qml");
    options.contentProperties = {{QStringLiteral("body"), tr("tv_push.verify_code_body")},
                                 {QStringLiteral("code"), tv.verifyCode()}};
    AppDialogController dialog(AppDialogController::Kind::confirm, options);
    QmlScene qml(QSize(768, 720));
    qml.engine.rootContext()->setContextProperty(QStringLiteral("dialogController"), &dialog);
    QQuickItem* root = render(qml, sheet + R"QML(
    DialogRoute { anchors.fill: parent; controller: dialogController })QML", "tv_verify_code");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tv.verifyCode()));
  }
  // From here on the same sheet shows a paired TV, so the form and the code had to be rendered
  // before.
  pairTv();
  TvPushController* controller = tvService->controller();
  tv.setVpnState("connected", 41, "Tokyo 01");
  tv.sendEvent({{"event", "ping_results"}, {"pings", {{"41", 64}, {"42", 212}, {"43", 640}}}});
  // State and pings arrive over the socket on their own time; rendering before both are in would
  // show a half-filled screen.
  ASSERT_TRUE(detail::spinUntil([&] { return controller->tvPings().size() == 3 && controller->status(); }, 10'000));
  {
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, sheet, "tv_paired_regions");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, "Tokyo 01"));
    EXPECT_TRUE(shows(root, tr("tv_push.select_region")));
  }
  {
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, sheet, "tv_paired_nodes_pending");
    ASSERT_NE(root, nullptr);
    auto* content = QmlScene::findByProperty(root, "objectName", QStringLiteral("tvDisconnect"));
    ASSERT_NE(content, nullptr);
    // Into Japan, with a push on its way to Osaka.
    QObject* view = nullptr;
    // The view has no name to search by, so it is found by its type. It is needed for its
    // selectedRegion property, which no text on the screen stands for.
    for (QObject* o : root->findChildren<QObject*>())
      if (auto* v = qobject_cast<TvPushView*>(o)) view = v;
    ASSERT_NE(view, nullptr);
    QQuickItem* japan = QmlScene::findByProperty(root, "objectName", QStringLiteral("tvRegion_JP"));
    ASSERT_NE(japan, nullptr);
    qml.click(japan);
    ASSERT_EQ(view->property("selectedRegion").toString(), QStringLiteral("JP")) << "a tap on a region opens its nodes";
    // The script stops at "preparing" and reports no outcome, so the push to node 43, Osaka 01, is
    // still pending when the picture is taken.
    tv.setConnectScript({{"preparing", 0, {}}});
    runTask(controller->pushNode(43));
    for (int i = 0; i < 4; ++i) {
      pumpEvents();
      qml.advance(200);
    }
    const QImage image = qml.render();
    // Takes the same name as the picture render() saved on loading, this time with Japan's nodes
    // open and the push under way.
    saveSnapshot(image, QStringLiteral("tv_paired_nodes_pending") + suffix());
    EXPECT_TRUE(shows(root, "Osaka 01"));
    // Tokyo 01 answered in 64 ms and is shown exactly; Osaka 01 with 640 ms is over the limit and
    // shown as "500+ms".
    EXPECT_TRUE(shows(root, "64ms"));
    EXPECT_TRUE(shows(root, "500+ms"));
  }
  {
    SheetOptions options;
    options.dialog = true;
    options.maxWidth = 360;
    // The dialog needs no fields, so the properties are empty; the paired sheet is drawn beneath
    // it.
    SheetController card(QString::fromLatin1(TvPushView::kUnpairDialogUrl), {}, options);
    QmlScene qml(QSize(768, 720));
    qml.engine.rootContext()->setContextProperty(QStringLiteral("cardController"), &card);
    QQuickItem* root = render(qml, cardScene(sheet), "tv_unpair_dialog");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tv_push.unpair_keep_vpn")));
  }
  // The TV is switched off: the polls fail.
  tv.stopListening();
  // The polls are called by hand, so the test does not depend on a timer. The check after them
  // makes sure the state is reached before it is rendered.
  runTask(controller->pollStatus());
  runTask(controller->pollStatus());
  ASSERT_FALSE(controller->reachable());
  {
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, sheet, "tv_unreachable");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tv_push.unreachable")));
    EXPECT_TRUE(shows(root, tr("tv_push.repair")));
  }
  // A lost pairing is a state of its own: the page offers to connect the TV again. It is rendered
  // through the full page here, not the sheet.
  controller->markUnpaired();
  {
    QmlScene qml(QSize(768, 720));
    QQuickItem* root = render(qml, "TvPushPage { anchors.fill: parent }", "tv_lost_pairing_page");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(shows(root, tr("tv_push.lost_pairing_title")));
    EXPECT_TRUE(shows(root, tr("tv_push.reconnect_tv")));
  }
}

// Two themes times two locales make four runs of each test.
INSTANTIATE_TEST_SUITE_P(ThemesAndLocales, SupportScreensSnapshots,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("zh_CN", "en_US")),
                         [](const auto& info) {
                           // Gives names such as "dark_zh_CN". GoogleTest accepts only letters,
                           // digits and underscores here, so a locale written with a hyphen would
                           // not do.
                           return std::string(std::get<0>(info.param) ? "dark_" : "light_") + std::get<1>(info.param);
                         });

}  // namespace
