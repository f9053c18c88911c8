// The home tab's rules outside QML: sizes and wording by state, the quick links of the
// configuration, the link opener's scheme check, the tab controller, the guarded route opener
// and the top bar's refresh entry.
#include <gtest/gtest.h>

#include "app/foundation/build_settings.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/common/external_url.h"
#include "app/shell/home/home_layout.h"
#include "app/shell/home/home_refresh_entry.h"
#include "app/shell/home/nav_guard.h"
#include "app/shell/home/quick_links.h"
#include "app/shell/home/shell_tab_controller.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_frame_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"

using namespace vosk;
using namespace vosk::test;

// The limits belong to the larger arrangement: 375 is already medium and 480 already tall. With
// the status line shown, the button is 30 px smaller than the height and the fraction is dropped,
// so 150 gives 120 and 141.7 gives 111. Without the line, 140 gives the full 140, a larger button
// than at 150. The size is also held at both ends: 50 gives 80 and 400 gives 240.
TEST(HomeLayout, ArrangementAndConnectButtonFollowTheHeight) {
  EXPECT_EQ(HomeLayout::arrangement(374), HomeLayout::Compact);
  EXPECT_EQ(HomeLayout::arrangement(375), HomeLayout::Medium);
  EXPECT_EQ(HomeLayout::arrangement(479.5), HomeLayout::Medium);
  EXPECT_EQ(HomeLayout::arrangement(480), HomeLayout::Tall);
  struct {
    double h;
    bool line;
    int size;
  } cases[] = {{150, true, 120}, {140, false, 140}, {50, false, 80}, {400, true, 240}, {141.7, true, 111}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.h);
    EXPECT_EQ(HomeLayout::showsStatusLine(c.h), c.line);
    EXPECT_EQ(HomeLayout::connectButtonSize(c.h), c.size);
  }
}

TEST(HomeLayout, StatusWordingAndElapsedTime) {
  // Zero gives an empty text rather than "00:00". The hours part appears from 3600 on: 3725 is 1
  // h, 2 min and 5 s.
  EXPECT_EQ(HomeLayout::elapsedText(0), QString());
  EXPECT_EQ(HomeLayout::elapsedText(65), "01:05");
  EXPECT_EQ(HomeLayout::elapsedText(3599), "59:59");
  EXPECT_EQ(HomeLayout::elapsedText(3600), "01:00:00");
  EXPECT_EQ(HomeLayout::elapsedText(3725), "01:02:05");

  // The second argument marks the preflight. It turns a disconnected status into connecting, and
  // below it decides the status text even when the status is already connected.
  EXPECT_EQ(HomeLayout::shownStatus("disconnected", true), "connecting");
  EXPECT_EQ(HomeLayout::shownStatus("error", false), "error");
  EXPECT_EQ(HomeLayout::statusTextKey("disconnected", true), "connect.preflight");
  EXPECT_EQ(HomeLayout::statusTextKey("connected", true), "connect.preflight");
  EXPECT_EQ(HomeLayout::statusTextKey("disconnected", false), "connect.status.disconnected");
  EXPECT_EQ(HomeLayout::statusTextKey("error", false), "connect.status.error");
  // The button has its own wording: for the same disconnected status the line above uses another
  // key.
  EXPECT_EQ(HomeLayout::buttonLabelKey("disconnected"), "connect.status.idle");
  EXPECT_EQ(HomeLayout::buttonLabelKey("error"), "connect.button.retry");
  EXPECT_EQ(HomeLayout::buttonLabelKey("disconnecting"), "connect.button.disconnecting");
}

// Values below 1 ms count as unknown, not as good; 200 and 400 still belong to the better level.
TEST(HomeLayout, LatencyLevelsGridAndBadge) {
  struct {
    double ms;
    const char* level;
  } levels[] = {{0, "unknown"}, {0.5, "unknown"}, {1, "good"}, {86, "good"}, {200, "good"},
                {250, "medium"}, {400, "medium"}, {401, "poor"}};
  for (const auto& l : levels) EXPECT_EQ(HomeLayout::latencyLevel(l.ms), l.level) << l.ms;

  EXPECT_EQ(HomeLayout::gridColumns(300), 4);
  EXPECT_EQ(HomeLayout::gridRows(180), 2);
  // 300 by 180 holds 4 columns and 2 rows, so 8 links fill the 8 cells. With 9, one cell is kept
  // for the entry to the rest, leaving 7 link tiles.
  EXPECT_EQ(HomeLayout::gridLinkTiles(8, 300, 180), 8);
  EXPECT_FALSE(HomeLayout::gridHasMore(8, 300, 180));
  EXPECT_EQ(HomeLayout::gridLinkTiles(9, 300, 180), 7);
  EXPECT_TRUE(HomeLayout::gridHasMore(9, 300, 180));
  // Columns stay between 1 and 6 however narrow or wide the space is, and rows stop at 5.
  EXPECT_EQ(HomeLayout::gridColumns(10), 1);
  EXPECT_EQ(HomeLayout::gridColumns(2000), 6);
  EXPECT_EQ(HomeLayout::gridRows(2000), 5);

  EXPECT_EQ(HomeLayout::badgeText(0), QString());
  EXPECT_EQ(HomeLayout::badgeText(99), "99");
  EXPECT_EQ(HomeLayout::badgeText(100), "99+");

  // The 280 px menu keeps 12 px inside the window.
  EXPECT_EQ(HomeLayout::menuLeft(760, 768), 768 - 292);
  EXPECT_EQ(HomeLayout::menuLeft(20, 768), 12);
  EXPECT_EQ(HomeLayout::menuTop(700, 720), 720 - 260);
  // The third argument pushes the upper limit down: 20 plus the 12 px margin gives 32.
  EXPECT_EQ(HomeLayout::menuTop(0, 720, 20), 32);
}

// Space is saved in two steps: the labels go below 560, and the icons shrink from 36 to 32 below
// 500. Both limits still belong to the larger form.
TEST(HomeLayout, QuickLinksStripFollowsTheHeightTheLayoutHas) {
  struct {
    double available;
    bool labels;
    int icon;
    int height;
  } cases[] = {{720, true, 36, 62}, {560, true, 36, 62}, {559, false, 36, 36}, {500, false, 36, 36},
               {499.5, false, 32, 32}, {300, false, 32, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.available);
    EXPECT_EQ(HomeLayout::stripShowsLabels(c.available), c.labels);
    EXPECT_EQ(HomeLayout::stripIconSize(c.available), c.icon);
    // Labels add 26 px to the 36 px icon; without them the strip is as high as its icon.
    EXPECT_EQ(HomeLayout::stripHeight(c.labels, c.icon), c.height);
  }
}

TEST(QuickLinks, ParseSkipsWhatIsNotALinkAndKeepsTheOrder) {
  const Json value = Json::parse(R"([
      "https://a.example",
      {"name": "No url"},
      {"url": "", "name": "Empty"},
      {"url": "https://b.example/x", "name": "B", "icon": "https://cdn.example/b.png"},
      {"url": "https://c.example"},
      {"url": 42, "name": "Not text"},
      {"url": "https://d.example", "name": ["odd"]},
      {"url": "https://e.example", "name": "E", "icon": null}
  ])");
  const QList<QuickLink> links = QuickLinks::parse(value);
  // Three of eight entries remain. A url that is missing, empty or not text drops the entry, and
  // so does a name of the wrong type, while a missing name or a null icon is accepted.
  ASSERT_EQ(links.size(), 3);
  EXPECT_EQ(links[0].url, "https://b.example/x");
  EXPECT_EQ(links[0].icon.value_or(""), "https://cdn.example/b.png");
  EXPECT_EQ(links[1].url, "https://c.example");
  EXPECT_EQ(links[1].name, "");
  EXPECT_EQ(links[2].name, "E");
  EXPECT_FALSE(links[2].icon.has_value());

  // A text holding a list is read as the list; anything else gives nothing.
  EXPECT_EQ(QuickLinks::parse(Json(R"([{"url":"https://t.example"}])")).size(), 1);
  // Json(...) wraps the text as a value without parsing it, so reading it is left to
  // QuickLinks::parse, which answers unreadable text with an empty list instead of an exception.
  EXPECT_TRUE(QuickLinks::parse(Json("not json")).isEmpty());
  EXPECT_TRUE(QuickLinks::parse(Json::object()).isEmpty());

  const QVariantList shown = QuickLinks::toVariant(links);
  // The link without a name still needs something to draw, so its letter is a question mark.
  EXPECT_EQ(shown[1].toMap().value("letter").toString(), "?");
  EXPECT_EQ(shown[2].toMap().value("letter").toString(), "E");
}

TEST(QuickLinks, IconAddressComesFromTheIconTheTableOrTheFaviconSetting) {
  // The base ends in a slash and the expected addresses have a single one there, so joining must
  // not double it. The host is cut to its last two labels: a.b.c.example.com becomes example.com,
  // while localhost stays whole.
  BuildSettings::setOverride(QString::fromLatin1(QuickLinks::kFaviconBaseSetting), "https://favicons.test/");
  struct {
    const char* url;
    const char* icon;
    const char* expected;
  } cases[] = {
      {"https://a.b.c.example.com/path", nullptr, "https://favicons.test/s2/favicons?domain=example.com&sz=64"},
      {"https://example.com", nullptr, "https://favicons.test/s2/favicons?domain=example.com&sz=64"},
      {"https://localhost/", nullptr, "https://favicons.test/s2/favicons?domain=localhost&sz=64"},
      {"https://x.example.com", "https://cdn.test/x.png", "https://cdn.test/x.png"},
  };
  for (const auto& c : cases) {
    QuickLink link{"n", c.url, c.icon ? std::optional<QString>(c.icon) : std::nullopt};
    EXPECT_EQ(QuickLinks::iconUrl(link), c.expected) << c.url;
  }
  // Overrides are static and would carry over into later tests.
  BuildSettings::clearOverrides();

  QuickLink known{"GitHub", "https://github.com/org", QStringLiteral("https://cdn.test/gh.png")};
  // The bundled picture is found even though the link brings an icon of its own.
  EXPECT_EQ(QuickLinks::assetFor(known).value_or(""), "qrc:/assets/images/quick_links/github.png");
  EXPECT_FALSE(QuickLinks::assetFor(QuickLink{"", "https://gist.github.com", {}}).has_value());
}

TEST(ExternalUrl, OnlyWebAddressesReachTheBrowser) {
  QStringList opened;
  // The launcher is static and the lambda holds a reference to a local list, so it has to be reset
  // before the test returns.
  ExternalUrl::setLauncher([&](const QString& url) {
    opened << url;
    return true;
  });
  struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.com/a?b=1", true}, {"HTTP://Example.com", true}, {" https://example.com ", true},
      {"file:///C:/Windows/System32/calc.exe", false}, {"\\\\server\\share\\setup.exe", false},
      {"//server/share", false}, {"javascript:alert(1)", false}, {"ms-settings:network", false},
      {"https://", false}, {"", false}, {"example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ExternalUrl::open(QString::fromUtf8(c.url)), c.ok) << c.url;
  // Accepted addresses arrive with outer spaces removed but otherwise as written, the capital
  // scheme included. Refused ones do not get as far as the launcher.
  EXPECT_EQ(opened, (QStringList{"https://example.com/a?b=1", "HTTP://Example.com", "https://example.com"}));
  ExternalUrl::setLauncher({});
}

// changeTab returns the tab now in force, not the one asked for, so a caller can tell that 7 or -1
// was refused. Choosing the current tab again succeeds but emits no signal, which leaves one
// change in all.
TEST(ShellTabController, StartsOnHomeAndIgnoresUnknownTabs) {
  ShellTabController tabs;
  int changes = 0;
  QObject::connect(&tabs, &ShellTabController::indexChanged, [&] { ++changes; });
  EXPECT_EQ(tabs.index(), 0);
  EXPECT_EQ(tabs.changeTab(2), 2);
  EXPECT_EQ(tabs.changeTab(2), 2);
  EXPECT_EQ(tabs.changeTab(7), 2);
  EXPECT_EQ(tabs.changeTab(-1), 2);
  EXPECT_EQ(changes, 1);
}

TEST(NavGuard, OpensARouteOncePerFrameAndNeverTheCurrentOne) {
  FakeUiHost ui;
  FakeUiHost::Scope uiScope(ui);
  FakeFrameClock frames;
  FakeFrameClock::Scope frameScope(frames);
  ui.routes = {"/shell"};
  EXPECT_TRUE(NavGuard::open("/notifications"));
  EXPECT_FALSE(NavGuard::open("/notifications"));
  EXPECT_FALSE(NavGuard::open("/tickets")) << "one guarded navigation per frame";
  // With the frame guard open again, the next refusal can come from the current route alone.
  frames.settle();
  EXPECT_FALSE(NavGuard::open("/notifications")) << "already the current route";
  frames.settle();
  EXPECT_EQ(ui.routes, (QStringList{"/shell", "/notifications"}));
}

// The clock stands at 0, 59 and 60 s for the three taps. The second is refused and the third,
// exactly a minute after the first, is accepted.
TEST(HomeRefreshEntry, OneRefreshPerMinuteConfirmedByAToast) {
  FakeUiHost ui;
  FakeUiHost::Scope uiScope(ui);
  FakeClock clock;
  FakeClock::Scope clockScope(clock);
  HomeController home;  // no services registered: a refresh succeeds at once
  HomeRefreshEntry entry;
  // home is declared before entry and therefore outlives it.
  entry.setHomeObject(&home);
  EXPECT_TRUE(runTask(entry.onTap()));
  EXPECT_EQ(ui.toastTexts().size(), 1);
  EXPECT_FALSE(entry.spinning());
  clock.advance(59'000);
  EXPECT_FALSE(runTask(entry.onTap()));
  clock.advance(1'000);
  EXPECT_TRUE(runTask(entry.onTap()));
  // Two toasts for three taps: the refused one showed nothing.
  EXPECT_EQ(ui.toasts.size(), 2u);
  EXPECT_EQ(ui.toasts[1].type, AppToastType::success);
}
