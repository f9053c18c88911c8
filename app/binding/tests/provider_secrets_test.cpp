// No log line and no uploaded log bundle holds a secret the run handled: the device secret, the
// session key, the authorization token or the password. The run is a list of steps, each adding
// the secrets it used: the boot, the sign-in on the sign-in screen with the demo account, and a
// connection from the home tab through the host's plugin and the stand-in core.
#include "app/binding/tests/client_run_fixture.h"

#include <QDirIterator>
#include <QFile>
#include "app/account/login_controller.h"
#include "app/binding/tests/proxy_connect_setup.h"
#include "app/foundation/session_controller.h"
#include "app/shell/home/home_controller.h"
#include "app/vpn/tests/vpn_test_hosts.h"
#include "app/vpn/vpn_bridge.h"
#include "app/vpn/vpn_session_controller.h"

#include "app/foundation/app_log_files.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/gzip.h"
#include "app/service/device/device_service.h"
#include "app/service/session/session_service.h"
#include "sim/provider/demo_data.h"
#include "sim/provider/routes/diagnostics_routes.h"

namespace vosk::test {
namespace {

// A secret and the forms it could take in a text.
struct Secret {
  QString name;
  QList<QByteArray> forms;
};

class SecretsTest : public ClientRunFixture {
 protected:
  SecretsTest() { providerFolder = true; }

  void SetUp() override {
    VpnBridge::forgetSetup();
    clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
    vpnHost = std::make_unique<PluginHost>();
    vpnHost->setLiveProxy(vosk::testing::PluginHarness::UsersSettings());
    hostMessenger = vpnHost->app();
    ClientRunFixture::SetUp();
  }
  void TearDown() override {
    if (auto* vpn = ServiceRegistry::instance().find<VpnSessionController>();
        vpn && vpnHost && vpnHost->coreState() != "idle") {
      TaskProbe<void> stop(vpn->bridge().stop());
      detail::spinUntil([&] { return stop.done(); }, 20'000);
    }
    ClientRunFixture::TearDown();
    vpnHost.reset();
    VpnBridge::forgetSetup();
  }

  std::unique_ptr<PluginHost> vpnHost;

  QList<Secret> secrets;

  void keep(const QString& name, const QByteArray& value) {
    ASSERT_GE(value.size(), 8) << name.toStdString() << " is too short to look for";
    secrets.append({name, {value, value.toHex(), value.toBase64(), value.toBase64(QByteArray::Base64UrlEncoding)}});
  }

  // Every file in the log folder, as written.
  QList<QPair<QString, QByteArray>> logFiles() const {
    QList<QPair<QString, QByteArray>> files;
    QDirIterator it(AppLogFiles::logsDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly)) files.append({file.fileName(), file.readAll()});
    }
    return files;
  }

  // The bundle as the provider received it, uploaded as on its request.
  QByteArray uploadedBundle() {
    auto* diagnostics = ServiceRegistry::instance().find<DiagnosticsService>();
    if (!diagnostics) return {};
    LogBundle bundle = runTask(AppLogFiles::buildBundle());
    if (!runTask(diagnostics->upload(QStringLiteral("secrets-check"), std::move(bundle)))) return {};
    const auto received = sim::DiagnosticsRoutes::received(server);
    if (received.empty()) return {};
    QFile file(QString::fromStdString(received.back().value("file", std::string())));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Gzip::decompress(file.readAll()).value_or(QByteArray());
  }
};

TEST_F(SecretsTest, NoSecretOfTheRunReachesTheLogsOrTheUploadedBundle) {
  keep("password", sim::DemoData::demoPassword(server).toUtf8());

  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"boot", [&] {
         bootToSignIn();
         auto& registry = ServiceRegistry::instance();
         auto* devices = registry.find<DeviceService>();
         ASSERT_TRUE(devices && devices->identity());
         keep("device secret", devices->identity()->secret.toUtf8());
         auto* sessions = registry.find<SessionService>();
         ASSERT_TRUE(sessions && sessions->session());
         keep("session key", sessions->session()->key);
       }},
      {"sign-in", [&] {
         ASSERT_NO_FATAL_FAILURE(signInOnTheScreen());
         auto* session = ServiceRegistry::instance().find<SessionController>();
         ASSERT_TRUE(session && SessionController::isLoggedIn());
         keep("authorization token", session->authData().toUtf8());
         if (!session->token().isEmpty()) keep("session token", session->token().toUtf8());
       }},
      {"connect", [&] {
         auto& registry = ServiceRegistry::instance();
         ASSERT_TRUE(until([&] { return registry.find<HomeController>() != nullptr; }));
         auto* vpn = registry.find<VpnSessionController>();
         ASSERT_NE(vpn, nullptr);
         vpnHost->firstMonitorCycle();
         prepareProxyConnect(registry);

         // The connect button's press; the provider's nodes answer no probe here, so the checks
         // ask to try further countries and to connect anyway: the user says yes to each.
         auto* home = registry.find<HomeController>();
         TaskProbe<void> press(home->connectPressed());
         const auto spin = [](const std::function<bool()>& done) { return detail::spinUntil(done, 20'000); };
         ASSERT_TRUE(spin([&] {
           answerTopDialog(true);
           return vpnHost->coreState() == "started";
         })) << vpn->statusName().toStdString();
         ASSERT_TRUE(spin([&] { return press.done(); }));
         vpnHost->nextMonitorCycle();
         ASSERT_TRUE(spin([&] { return vpn->status() == VpnStatus::connected; }));

         TaskProbe<void> release(home->connectPressed());
         ASSERT_TRUE(spin([&] { return release.done(); })) << vpn->statusName().toStdString();
         EXPECT_EQ(vpnHost->liveProxy(), vosk::testing::PluginHarness::UsersSettings());
         vpnHost->nextMonitorCycle();
         // The disconnecting state is shown for its minimum time.
         ASSERT_TRUE(until([&] { return vpn->status() == VpnStatus::disconnected; })) << vpn->statusName().toStdString();
       }},
  };
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    step();
    if (HasFatalFailure()) return;
  }

  const auto files = logFiles();
  ASSERT_FALSE(files.isEmpty());
  const QByteArray bundle = uploadedBundle();
  // The bundle holds the run's log: what is looked through is what was written.
  ASSERT_TRUE(bundle.contains("device registered")) << bundle.left(2000).toStdString();

  for (const Secret& secret : secrets) {
    for (const QByteArray& form : secret.forms) {
      for (const auto& [path, text] : files)
        EXPECT_FALSE(text.contains(form)) << secret.name.toStdString() << " in " << path.toStdString();
      EXPECT_FALSE(bundle.contains(form)) << secret.name.toStdString() << " in the uploaded bundle";
    }
  }
}

}  // namespace
}  // namespace vosk::test
