// No log line and no uploaded log bundle holds a secret the run handled: the device secret, the
// session key, the authorization token or the password. The run is a list of steps, each adding
// the secrets it used; the sign-in and the connection join the list as their screens land.
#include "app/binding/tests/client_run_fixture.h"

#include <QDirIterator>
#include <QFile>

#include "app/foundation/app_log_files.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/gzip.h"
#include "app/service/device_service.h"
#include "app/service/session_service.h"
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
