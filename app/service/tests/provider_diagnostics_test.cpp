// Log uploads through the real client chain to the local provider, which reassembles the
// pieces and checks the digest.
#include "service_fixture.h"

#include <QFile>

#include "app/foundation/app_log_files.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/gzip.h"
#include "app/foundation/local_storage.h"
#include "app/service/data/api_debug_log_api.h"
#include "app/service/transport/service_error_classes.h"
#include "sim/provider/routes/diagnostics_routes.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;

namespace {

// Drives the real DiagnosticsService over the signed-in API stack of the fixture. The service is
// built from raw pointers to storage and api, so both are declared before it and destroyed after
// it.
class DiagnosticsUpload : public ServiceFixture {
 protected:
  TempAppDirs dirs;
  std::unique_ptr<LocalStorage> storage;
  std::unique_ptr<ApiDebugLogApi> api;
  std::unique_ptr<DiagnosticsService> diagnostics;

  void SetUp() override {
    ServiceFixture::SetUp();
    registerServiceErrorClasses();
    signIn();
    storage = runTask(LocalStorage::open(dirs.support()));
    api = std::make_unique<ApiDebugLogApi>(&stack->api());
    diagnostics = std::make_unique<DiagnosticsService>(storage.get(), api.get());
  }
  // The service goes first, while the stack its API client points into is still up. The daily log
  // is closed before the temporary directories are destroyed with the fixture.
  void TearDown() override {
    diagnostics.reset();
    AppLogFiles::closeDailyLog();
    ServiceFixture::TearDown();
  }
  // Reads the file whose path the provider recorded for that upload. An index past the list
  // throws; a file that can't be opened fails the test but still returns, with an empty array.
  QByteArray receivedBundle(int index) {
    const auto list = sim::DiagnosticsRoutes::received(server);
    QFile f(QString::fromStdString(list.at(index)["file"].get<std::string>()));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  }
};

}  // namespace

TEST_F(DiagnosticsUpload, AnAdminRequestUploadsTheLogsInSealedPiecesAndDeletesThem) {
  const QString logs = AppLogFiles::logsDir();
  QFile old(logs + "/core-1700000000000.log");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  // Enough hardly compressible text for more than one piece.
  QByteArray noise = crypto::randomBytes(450'000).toBase64();
  // 450,000 random bytes become 600,000 base64 characters of six random bits each, so gzip can't
  // get them much below 450,000 bytes.
  old.write(noise);
  old.close();
  clock.setWallMs(QDateTime::currentMSecsSinceEpoch());

  runTask(diagnostics->uploadOnRequest({0, nlohmann::json{{"req_id", "adm-1"}}}));
  EXPECT_EQ(storage->readString("log_upload.last_req_id"), "adm-1");
  const auto sent = server.requestsTo(DiagnosticsService::kUploadPath);
  ASSERT_GE(sent.size(), 2);
  // Each piece states how many there are; a lost or repeated piece would make the total differ
  // from the number of requests.
  EXPECT_EQ(sent.last().json()["total"], sent.size());
  EXPECT_FALSE(sent[0].sessionId.isEmpty()) << "a log piece went out unsealed";
  EXPECT_FALSE(sent[0].deviceId.isEmpty());

  const auto received = sim::DiagnosticsRoutes::received(server);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["kind"], "upload");
  // With value_or a bundle that can't be unpacked shows up as a text mismatch instead of the read
  // of an empty optional.
  const QString text = QString::fromUtf8(Gzip::decompress(receivedBundle(0)).value_or("?"));
  EXPECT_TRUE(text.startsWith("===== core-1700000000000.log =====\n" + QString::fromLatin1(noise.left(100))));
  EXPECT_FALSE(QFile::exists(logs + "/core-1700000000000.log")) << "an uploaded log file was kept";
}

TEST_F(DiagnosticsUpload, AFailureReportGoesToTheReportPathWithItsHeader) {
  clock.setWallMs(QDateTime::currentMSecsSinceEpoch());
  auto ring = []() -> QCoro::Task<QString> { co_return QStringLiteral("core: dial tcp failed"); };
  runTask(diagnostics->reportFailure(ring, {{"tunnel", "systemProxy"}}, QStringLiteral("status_drop")));
  const auto received = sim::DiagnosticsRoutes::received(server);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["kind"], "report");
  EXPECT_EQ(received[0]["reason"], "status_drop");
  const QString text = QString::fromUtf8(Gzip::decompress(receivedBundle(0)).value_or("?"));
  // The ring text comes from the coroutine passed in, under its own heading. The trigger has to
  // arrive three times: as the reason, in the meta section and as the key of the recorded attempt.
  EXPECT_TRUE(text.contains("===== core_ring =====\ncore: dial tcp failed\n"));
  EXPECT_TRUE(text.contains("===== report_meta =====\ntrigger: status_drop\n"));
  EXPECT_TRUE(diagnostics->attempts()["status_drop"]["ok"].get<bool>());
}
