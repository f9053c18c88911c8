// The VPN settings screens' views over a real settings store: what each row shows, the editors'
// refusals (a privileged or taken port, an MTU below 1280), the reset, the direct-domain list's
// messages and toasts, and the per-app list with and without installed applications.
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/shell/settings/direct_domains_view.h"
#include "app/shell/settings/per_app_view.h"
#include "app/shell/settings/vpn_settings_view.h"
#include "app/vpn/vpn_settings.h"
#include "test_support/fake_clock.h"
#include "test_support/fake_ui_host.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

#include <QTcpServer>
#include <gtest/gtest.h>

using namespace vosk;
using namespace vosk::test;

namespace {

// The settings and their storage are real and live in a temporary directory. The session is faked
// by three plain fields, which the page reads through callbacks, so a test changes the session by
// assigning to a field.
class SettingsScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lookup returns the key followed by its parameters instead of a translation, so tests can
    // compare which message was chosen and with what values, as in "vpn_settings.direct.count
    // count=2".
    TextLookup::install([](const QString& key, const TextLookup::Params& params) {
      QString out = key;
      for (const auto& [name, value] : params) out += " " + name + "=" + value;
      return out;
    });
    storage = runTask(LocalStorage::open(dirs.support()));
    settings = std::make_unique<VpnSettings>(*storage);
    settings->load();
  }
  void TearDown() override {
    // Writes still under way must reach the disk before the members go, since the temporary
    // directory goes with them.
    runTask(storage->flushed());
    TextLookup::install({});
  }
  // Without an argument portTaken stays empty and the page falls back on its own check of the
  // port; a test that passes a function decides the answer itself. The session callbacks read the
  // fields when called, so later changes reach a page that is already built.
  std::unique_ptr<VpnSettingsView> view(std::function<bool(int)> portTaken = {}) {
    VpnSettingsView::Sources sources;
    sources.settings = settings.get();
    sources.prober = &prober;
    sources.session.routingMode = [this] { return routing; };
    sources.session.tunnelMode = [this] { return tunnel; };
    sources.session.activeMixedPort = [this] { return activePort; };
    sources.session.setRoutingMode = [this](RoutingMode mode) -> QCoro::Task<void> {
      routing = mode;
      co_return;
    };
    sources.portTaken = std::move(portTaken);
    return std::make_unique<VpnSettingsView>(std::move(sources));
  }
  QStringList toasts() const { return ui.toastTexts(); }

  FakeUiHost ui;
  // The scope refers to ui and so has to be declared after it: members are built in this order and
  // destroyed in reverse.
  FakeUiHost::Scope uiScope{ui};
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  // Declared after the storage that it refers to, so that it is destroyed first.
  std::unique_ptr<VpnSettings> settings;
  NetworkStackProber prober;
  RoutingMode routing = RoutingMode::smart;
  TunnelMode tunnel = TunnelMode::tun;
  int activePort = 0;
};

TEST_F(SettingsScreensTest, RowsShowTheStoreTheSessionAndTheNetwork) {
  // The routing section belongs to the China region, as it was when the page opened.
  EXPECT_FALSE(view()->routingShown());
  runTask(settings->setRegionUnlessLocked(CoreRegion::cn));
  // The page is built after the region changes, because it takes the region once, at construction.
  // Going back to global below leaves the section shown on this page.
  auto page = view();
  EXPECT_TRUE(page->routingShown());
  runTask(settings->setRegionUnlessLocked(CoreRegion::global));
  EXPECT_TRUE(page->routingShown());

  EXPECT_EQ(page->directSubtitle(), "vpn_settings.direct.empty");
  runTask(settings->addDirectDomain("example.com"));
  runTask(settings->addDirectDomain("example.org"));
  // The same page object went from "empty" to a count of 2, so the domains, unlike the region, are
  // read anew each time.
  EXPECT_EQ(page->directSubtitle(), "vpn_settings.direct.count count=2");
  routing = RoutingMode::proxy;
  // Both domains are still stored; in proxy mode the "inactive" text takes the place of the count.
  EXPECT_EQ(page->directSubtitle(), "vpn_settings.direct.inactive");

  // IPv6 needs a network that has it; the warning is for the system-proxy mode on such a one.
  const struct {
    NetworkStack stack;
    TunnelMode mode;
    bool v6;
    bool warning;
  } cases[] = {{NetworkStack::unknown, TunnelMode::systemProxy, false, false},
               {NetworkStack::v4Only, TunnelMode::systemProxy, false, false},
               {NetworkStack::dual, TunnelMode::tun, true, false},
               {NetworkStack::dual, TunnelMode::systemProxy, true, true},
               {NetworkStack::v6Only, TunnelMode::systemProxy, true, true}};
  for (const auto& c : cases) {
    prober.setStackForTest(c.stack);
    tunnel = c.mode;
    EXPECT_EQ(page->v6Available(), c.v6) << int(c.stack);
    EXPECT_EQ(page->compatWarning(), c.warning) << int(c.stack) << int(c.mode);
  }
  prober.setStackForTest(NetworkStack::v4Only);
  // On a network with IPv4 alone this choice is ignored and the store keeps its automatic default.
  // The setter returns before its work is done, so events are pumped before the result is read,
  // here and after the other setters.
  page->setIpStack("v6");
  pumpEvents();
  EXPECT_EQ(settings->ipStack(), VpnIpStack::auto_);
  page->setIpStack("v4");
  pumpEvents();
  EXPECT_EQ(page->ipStack(), "v4");

  page->setRoutingMode("proxy");
  pumpEvents();
  EXPECT_EQ(page->routingMode(), "proxy");

  EXPECT_EQ(page->tunStack(), "mixed");
  page->setTunStack("gvisor");
  pumpEvents();
  EXPECT_EQ(page->tunStack(), "gvisor");
  page->setTunStack("mixed");
  pumpEvents();
  // Choosing the default again clears the stored value instead of writing "mixed", so the setting
  // counts as untouched.
  EXPECT_FALSE(settings->tunSettings().stack);
  // Off, then on again: the default (unset), not an explicit on.
  page->setStrictRoute(false);
  pumpEvents();
  EXPECT_FALSE(page->strictRoute());
  page->setStrictRoute(true);
  pumpEvents();
  EXPECT_TRUE(page->strictRoute());
  EXPECT_FALSE(settings->tunSettings().strictRoute);
}

TEST_F(SettingsScreensTest, ThePortEditorRefusesPortsTheNextConnectCouldNotOpen) {
  // The port check is stubbed to say "free", so the rows below depend on the text alone and not on
  // what this machine has open.
  auto page = view([](int) { return false; });
  // 1023 and 65536 lie just outside the range, 1024 and 65535 on its edges. Full-width digits are
  // refused although they are digits in Unicode, while spaces around the number are trimmed. The
  // order matters for the end of the test, which expects the last row's 65535 to be stored.
  const struct {
    const char* text;
    std::optional<int> stored;
  } cases[] = {{"", {}},         {"0", {}},         {"1023", {}},      {"65536", {}}, {"12a", {}},
               {"-1", {}},       {"１０２４", {}},  {"1024", 1024},    {" 8080 ", 8080}, {"65535", 65535}};
  for (const auto& c : cases) {
    const int before = settings->mixedPort();
    // An empty result means that the port was saved; otherwise it holds the message to show. A
    // refusal must also leave the stored port as it was.
    const auto error = runTask(page->saveMixedPort(QString::fromUtf8(c.text)));
    if (c.stored) {
      EXPECT_FALSE(error) << c.text;
      EXPECT_EQ(settings->mixedPort(), *c.stored) << c.text;
    } else {
      EXPECT_EQ(error, "vpn_settings.mixed.port.invalid") << c.text;
      EXPECT_EQ(settings->mixedPort(), before) << c.text;
    }
  }

  // A port something already listens on (here, on this very loopback) is refused, unless it is
  // the one the running core holds.
  QTcpServer busy;
  // Port 0 lets the system pick a free one, so the test does not depend on a fixed port being
  // unused.
  ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
  const QString taken = QString::number(busy.serverPort());
  // This page has no stub, so it meets the listening socket through its own check.
  auto real = view();
  EXPECT_EQ(runTask(real->saveMixedPort(taken)), "vpn.compat.port_in_use port=" + taken);
  EXPECT_EQ(settings->mixedPort(), 65535);
  // The port is still taken, but now by what passes for the running core, so saving it must work;
  // otherwise users could not keep the port that they are connected with.
  activePort = busy.serverPort();
  EXPECT_FALSE(runTask(real->saveMixedPort(taken)));
  EXPECT_EQ(settings->mixedPort(), busy.serverPort());
}

TEST_F(SettingsScreensTest, TheMtuEditorTakesNothingBelow1280AndEmptyClearsIt) {
  auto page = view();
  EXPECT_EQ(page->mtuText(), "vpn_settings.advanced.mtu.default");
  // The four numbers pin down the range: 1279 and 70000 are refused, 1280 and 65535 accepted.
  EXPECT_EQ(runTask(page->saveMtu("1279")), "vpn_settings.advanced.mtu.invalid");
  EXPECT_EQ(runTask(page->saveMtu("70000")), "vpn_settings.advanced.mtu.invalid");
  EXPECT_FALSE(runTask(page->saveMtu("1280")));
  EXPECT_EQ(page->mtuText(), "1280");
  EXPECT_FALSE(runTask(page->saveMtu("65535")));
  EXPECT_EQ(settings->tunSettings().mtu, 65535);
  // Blank text is not an error here, as it is for the port: it removes the stored MTU, and the row
  // shows the default again.
  EXPECT_FALSE(runTask(page->saveMtu("  ")));
  EXPECT_FALSE(settings->tunSettings().mtu);
  EXPECT_EQ(page->mtuText(), "vpn_settings.advanced.mtu.default");
}

TEST_F(SettingsScreensTest, ResetAllRestoresStackPortAndTunOptionsOnly) {
  prober.setStackForTest(NetworkStack::dual);
  // These values are moved away from their defaults so that the reset has something to undo. The
  // direct domain and the proxy routing are set as well, to show that it leaves them alone.
  runTask(settings->setIpStack(VpnIpStack::v6));
  runTask(settings->setMixedPort(9090));
  runTask(settings->setTunStack("system"));
  runTask(settings->setTunMtu(1400));
  runTask(settings->addDirectDomain("example.com"));
  routing = RoutingMode::proxy;
  auto page = view();

  // The answer is given before the call, since resetAll waits for its confirmation and runTask
  // does not return until it has ended.
  ui.answerConfirm(false);
  EXPECT_FALSE(runTask(page->resetAll()));
  EXPECT_EQ(settings->mixedPort(), 9090);

  ui.answerConfirm(true);
  EXPECT_TRUE(runTask(page->resetAll()));
  // The declined question is recorded too, so the second entry is the one that led to the reset.
  ASSERT_EQ(ui.confirms.size(), 2u);
  EXPECT_TRUE(ui.confirms[1].destructive);
  EXPECT_EQ(ui.confirms[1].title, "vpn_settings.resetAll.confirm");
  EXPECT_EQ(settings->ipStack(), VpnIpStack::auto_);
  EXPECT_EQ(settings->mixedPort(), 2080);
  EXPECT_FALSE(settings->tunSettings().stack);
  EXPECT_FALSE(settings->tunSettings().mtu);
  EXPECT_EQ(settings->directDomains(), QStringList{"example.com"});
  EXPECT_EQ(routing, RoutingMode::proxy);
  // One toast after two calls: declining says nothing.
  EXPECT_EQ(toasts(), QStringList{"vpn_settings.resetAll.done"});
}

TEST_F(SettingsScreensTest, TheDirectDomainListTellsEveryOutcome) {
  DirectDomainsView page(settings.get());
  EXPECT_FALSE(runTask(page.add("   ")));  // nothing to add, nothing said
  EXPECT_EQ(page.error(), "");
  // The scheme, user, port, path and query are all stripped and the host is put in lower case,
  // which is why "example.com" counts as a duplicate below.
  EXPECT_TRUE(runTask(page.add("HTTPS://user@Example.COM:8443/path?q")));
  EXPECT_EQ(page.domains(), QStringList{"example.com"});
  const struct {
    const char* text;
    const char* error;
  } refusals[] = {{"example.com", "vpn_settings.direct.err.duplicate"},
                  {"*.ads.*.com", "vpn_settings.direct.err.wildcard"},
                  {"localhost", "vpn_settings.direct.err.bareTld"},
                  {"10.0.0.1", "vpn_settings.direct.err.ip"},
                  {"a..b", "vpn_settings.direct.err.invalid"}};
  for (const auto& r : refusals) {
    EXPECT_FALSE(runTask(page.add(r.text))) << r.text;
    EXPECT_EQ(page.error(), r.error) << r.text;
  }
  // The last refusal left its message standing, and a successful add has to clear it.
  EXPECT_TRUE(runTask(page.add("example.org")));
  EXPECT_EQ(page.error(), "");

  ui.answerConfirm(false);
  runTask(page.remove("example.org"));
  EXPECT_EQ(page.domains().size(), 2);
  ui.answerConfirm(true);
  runTask(page.remove("example.org"));
  EXPECT_EQ(page.domains(), QStringList{"example.com"});
  EXPECT_EQ(ui.confirms.back().body, "vpn_settings.direct.remove.desc domain=example.org");
  EXPECT_TRUE(ui.confirms.back().destructive);

  // Import: partial, complete, or nothing new.
  const auto import = [&](const QString& text) {
    // The probe starts the import and comes back while the dialog is open, so the text can be put
    // into the editor before the dialog is confirmed.
    TaskProbe<void> dialog(page.importFromDialog());
    auto* editor = ui.confirms.back().contentProperties.value("editor").value<QObject*>();
    EXPECT_NE(editor, nullptr);
    if (editor) editor->setProperty("text", text);
    ui.completeConfirm(true);
    // Domains are stored after the dialog closes, so the import is awaited before the next one
    // looks for duplicates.
    EXPECT_TRUE(detail::spinUntil([&] { return dialog.done(); }, 2000));
  };
  ui.toasts.clear();
  import("a.com\n\nexample.com\nnot a domain\nb.com\n");
  import("c.com");
  import("c.com\n");
  // The first text has two new domains, one duplicate and one invalid line, hence 2 added and 2
  // skipped; the blank line is in neither count. The third import repeats c.com and finds nothing
  // new.
  EXPECT_EQ(toasts(), (QStringList{"vpn_settings.direct.import.partial added=2 skipped=2",
                                   "vpn_settings.direct.import.done added=1", "vpn_settings.direct.import.none"}));
  EXPECT_EQ(ui.toasts.back().type, AppToastType::warning);

  ui.toasts.clear();
  ui.answerConfirm(true);
  runTask(page.clearAll());
  EXPECT_TRUE(page.domains().isEmpty());
  EXPECT_EQ(toasts(), QStringList{"vpn_settings.direct.cleared"});
}

TEST_F(SettingsScreensTest, ThePerAppListIsEmptyHereAndFiltersWhereAppsExist) {
  // With no source of applications the list is empty from the start and does not stay in a loading
  // state.
  PerAppView empty(settings.get());
  EXPECT_FALSE(empty.loading());
  EXPECT_FALSE(empty.hasApps());
  EXPECT_EQ(empty.mode(), "all");

  // Elsewhere: 40 applications, the last 5 system ones.
  QList<InstalledApp> apps;
  for (int i = 0; i < 40; ++i)
    apps << InstalledApp{QStringLiteral("com.app%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("App %1").arg(i), i >= 35};
  // The source completes without suspending, so the list is already filled when the constructor
  // returns and nothing has to be awaited.
  PerAppView page(settings.get(), [apps]() -> QCoro::Task<QList<InstalledApp>> { co_return apps; });
  EXPECT_EQ(page.visibleApps().size(), 35);
  EXPECT_EQ(page.totalCount(), 35);

  // A selected system application stays visible while system ones are hidden.
  runTask(page.toggle("com.app39"));
  // The 35 ordinary applications plus the selected system one.
  EXPECT_EQ(page.visibleApps().size(), 36);
  EXPECT_EQ(page.selectedCount(), 1);
  page.setQuery("  APP 1");
  EXPECT_EQ(page.visibleApps().size(), 11);  // App 1, App 10 … App 19
  page.setQuery("");
  page.toggleOnlySelected();
  EXPECT_EQ(page.visibleApps().size(), 1);
  page.toggleOnlySelected();

  // 35 not yet selected visible ones: asked first; declined, nothing changes.
  ui.answerConfirm(false);
  runTask(page.selectVisible());
  ASSERT_EQ(ui.confirms.size(), 1u);
  // There are 36 visible entries, but the question counts those that would be newly selected, and
  // com.app39 already is.
  EXPECT_EQ(ui.confirms[0].title, "vpn_settings.perApp.confirmSelectAll.title count=35");
  EXPECT_EQ(page.selectedCount(), 1);
  // Fewer than 30: at once.
  page.setQuery("app 2");
  runTask(page.selectVisible());
  EXPECT_EQ(ui.confirms.size(), 1u);
  // "app 2" matches App 2 and App 20 to App 29, which makes 11. They join the earlier selection,
  // which stays although the query hides it.
  EXPECT_EQ(page.selectedCount(), 1 + 11);
  runTask(page.clear());
  // Clearing empties the whole selection, including com.app39, which the current query does not
  // match.
  EXPECT_EQ(page.selectedCount(), 0);
}

}  // namespace
