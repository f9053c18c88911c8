// Boot reports, the log bundle and the diagnostics uploads, with a recording API and reporter.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include "app/foundation/app_log_files.h"
#include "app/foundation/boot_report.h"
#include "app/foundation/boot_report_store.h"
#include "app/foundation/diagnostics_service.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/gzip.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/timeout_exception.h"
#include "service_error_doubles.h"
#include "test_support/fake_clock.h"
#include "test_support/memory_secret_store.h"
#include "test_support/task_runner.h"
#include "test_support/temp_app_dirs.h"

using namespace vosk;
using namespace vosk::test;
using OJson = nlohmann::ordered_json;

namespace {


// Keeps what would be reported so that tests can inspect it. The exception object itself isn't
// kept: an exception is recognised by its empty message and told apart by its tags.
struct RecordingReporter : ErrorReporter {
  struct Event {
    QString message;  // empty for exceptions
    QString level;
    QMap<QString, QString> tags;
  };
  QList<Event> events;
  QMap<QString, QString> scope;
  bool isEnabled() const override { return true; }
  // Awaits run directly, so whatever is started through init still runs with this reporter in
  // place.
  QCoro::Task<void> init(ErrorReporterOptions, std::function<QCoro::Task<void>()> run) override { co_await run(); }
  void captureException(std::exception_ptr, const QMap<QString, QString>& tags) override {
    events.append({QString(), QStringLiteral("error"), tags});
  }
  void captureMessage(const QString& m, const QString& level, const QMap<QString, QString>& tags) override {
    events.append({m, level, tags});
  }
  void setScopeTag(const QString& k, const QString& v) override { scope.insert(k, v); }
};

// Makes the reporter the global one for as long as this object lives. The destructor body runs
// before the member is destroyed, so the global pointer never outlasts the reporter. It resets to
// null and not to an earlier reporter, so these scopes can't be nested.
struct ReporterScope {
  RecordingReporter reporter;
  ReporterScope() { ErrorReporter::setInstance(&reporter); }
  ~ReporterScope() { ErrorReporter::setInstance(nullptr); }
};

// An age of 0 leaves the file with its real write time. A failed ASSERT leaves only this helper,
// not the calling test, which goes on with the file missing or incomplete.
void writeFile(const QString& path, const QByteArray& bytes, qint64 ageSecs = 0) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  if (ageSecs) {
    // The time is set through a second handle after the first is closed, because writing the
    // content would otherwise move the modification time to now again. setFileTime needs an open
    // file.
    QFile touch(path);
    ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
    touch.setFileTime(QDateTime::currentDateTime().addSecs(-ageSecs), QFileDevice::FileModificationTime);
  }
}

QString unzip(const QByteArray& gz) { return QString::fromUtf8(Gzip::decompress(gz).value_or("<not gzip>")); }

}  // namespace

// ---- BootReport ---------------------------------------------------------------------------

TEST(BootReport, MasksAddressesButKeepsVersionNumbers) {
  // An IPv4 address keeps its first and last number, an IPv6 address its first and last group. A
  // lowercase host name of four labels keeps the first, one of two labels loses both. 2024.1.3 has
  // only three numbers, so it isn't taken for an address, and names with capitals are left alone.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"connect to 10.1.2.3:443 failed", "connect to 10.*.*.3:443 failed"},
      {"peer 2001:db8::1 reset", "peer 2001:*:1 reset"},
      {"fe80:0:0:0:200:f8ff:fe21:67cf down", "fe80:*:67cf down"},
      {"host alpha.beta.gamma.delta unreachable", "host alpha.*** unreachable"},
      {"lookup edge.example failed", "lookup ***.*** failed"},
      {"client 2024.1.3 says hi", "client 2024.1.3 says hi"},
      {"Upper.Case.Host stays", "Upper.Case.Host stays"},
      {"no addresses here", "no addresses here"},
  };
  for (const auto& c : cases) EXPECT_EQ(BootReport::maskAddresses(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  // The limit counts the kept characters and not the ellipsis: six fit unchanged, while seven are
  // cut to six plus the mark.
  EXPECT_EQ(BootReport::truncate("abcdef", 6), "abcdef");
  EXPECT_EQ(BootReport::truncate("abcdefg", 6), QStringLiteral("abcdef…"));
}

TEST(BootReport, SummarisesTheRace) {
  // r2.example has a source but no entry in dns_count, so it is shown with a count of 0.
  const OJson report = OJson::parse(R"({"dns_source":{"relay.example":"doh","r2.example":"error"},
      "dns_count":{"relay.example":2},"candidates":57,"outcomes":{"ok":1,"timeout":56},
      "winner":"https://192.0.2.1","hello_verified":true})");
  EXPECT_EQ(BootReport::dnsSummary(report),
            "dns[relay.example=doh(2),r2.example=error(0)] candidates=57 outcomes[ok:1 timeout:56] winner=https://192.0.2.1");
  // Fields that are missing or of the wrong type fall back instead of throwing: a text for
  // candidates reads as 0 and a null winner as none.
  EXPECT_EQ(BootReport::dnsSummary(OJson::parse(R"({"winner":null,"candidates":"x"})")),
            "dns[] candidates=0 outcomes[] winner=none");
}

TEST(BootReport, ClockSkewNeedsTheCodeOrAFreshLargeOffset) {
  ServiceErrorClassesScope classes;
  const qint64 now = 1'800'000'000'000;
  auto certNotYet = std::make_exception_ptr(std::runtime_error("TLS: certificate is not yet valid"));
  auto certExpired = std::make_exception_ptr(std::runtime_error("TLS: the certificate has expired"));
  auto skewCode = std::make_exception_ptr(CodedApiError("skew", "APP_ENC_TIMESTAMP_SKEW"));
  // A skew code from the server is enough by itself, even with no offset or an offset of 0. A
  // certificate error needs an offset in the fitting direction, positive for not yet valid and
  // negative for expired. The offset must also be above 60'000 ms, as exactly that much is
  // refused, and recent: 5 minutes is fresh enough, 11 is not.
  struct Case {
    std::exception_ptr error;
    std::optional<qint64> offset;
    std::optional<qint64> ageMs;
    bool skew;
  } cases[] = {
      {skewCode, std::nullopt, std::nullopt, true},
      {std::make_exception_ptr(CodedApiError("skew", "APP_DEV_TIMESTAMP_SKEW")), 0, 0, true},
      {certNotYet, 90'000, 5 * 60'000, true},
      {certNotYet, 90'000, 11 * 60'000, false},
      {certNotYet, -90'000, 0, false},
      {certNotYet, 60'000, 0, false},
      {certExpired, -90'000, 0, true},
      {certExpired, 90'000, 0, false},
      {certNotYet, std::nullopt, std::nullopt, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::optional<qint64> syncAt;
    // Turns the age into the moment of the last sync; without an age there was no sync at all.
    if (c.ageMs) syncAt = now - *c.ageMs;
    EXPECT_EQ(BootReport::isClockSkew(c.error, c.offset, syncAt, now), c.skew) << "case " << i;
    ++i;
  }
}

// ---- boot_reports.jsonl -------------------------------------------------------------------

struct BootReportsTest : ::testing::Test {
  // Members are built from top to bottom and destroyed in reverse, so the clock scope ends before
  // the clock it refers to, and the directories go last.
  TempAppDirs dirs;
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  ServiceErrorClassesScope classes;
  ReporterScope reporting;
};

TEST_F(BootReportsTest, NetworkFailuresAreKeptNewestEightAndProgramFaultsSentAtOnce) {
  const OJson race = OJson::parse(R"({"candidates":3,"winner":null})");
  // Nine failures here and the timeout below make ten records for eight places, so fail 0 and fail
  // 1 drop out. Index 0 is then fail 2, index 6 is fail 8, the only one of the nine with a race,
  // and index 7 is the timeout.
  for (int i = 0; i < 9; ++i)
    BootReportStore::recordBootFailure(std::make_exception_ptr(CodedApiError(qPrintable(QStringLiteral("fail %1 at 192.0.2.%1").arg(i)))),
                                       QStringLiteral("boot.connecting"), i == 8 ? std::optional<OJson>(race) : std::nullopt,
                                       QStringLiteral("1.2.0+7"));
  BootReportStore::recordBootFailure(std::make_exception_ptr(TimeoutException(QStringLiteral("hello"), 3000)),
                                     QStringLiteral("boot.resolving"), std::nullopt, {});
  BootReportStore::recordBootFailure(std::make_exception_ptr(std::logic_error("bad cast")), QStringLiteral("boot.config"),
                                     race, {});

  const auto lines = BootReportStore::readBootReports(BootReportStore::file());
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines.first()["detail"], "fail 2 at 192.*.*.2");  // the oldest two are gone
  EXPECT_EQ(lines[6]["endpoint_resolve"]["candidates"], 3);
  EXPECT_EQ(lines[6]["app_version"], "1.2.0+7");
  EXPECT_EQ(lines.last()["error_type"], "TimeoutException");
  EXPECT_FALSE(lines.last().contains("app_version"));
  // Keys in their order, the time in UTC with milliseconds.
  std::vector<std::string> keys;
  // ordered_json walks its keys in the order they were inserted; plain nlohmann::json would sort
  // them and hide a change of order.
  for (const auto& [k, v] : lines[6].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ts", "boot_step", "error_type", "detail", "endpoint_resolve", "app_version"}));
  EXPECT_TRUE(QString::fromStdString(lines[0]["ts"].get<std::string>()).endsWith(".000Z"));

  // The program's own fault went to the reporter with its step, and nowhere else.
  ASSERT_EQ(reporting.reporter.events.size(), 1);
  EXPECT_EQ(reporting.reporter.events[0].tags.value("boot_step"), "boot.config");
  // Tags are plain strings, so the race travels as JSON text.
  EXPECT_TRUE(reporting.reporter.events[0].tags.value("endpoint_resolve").contains("\"candidates\":3"));
}

TEST_F(BootReportsTest, DamagedLinesAreSkippedAndTakingSendsEachLineOnce) {
  QFile f(BootReportStore::file());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Two usable records surround three lines to skip: one that isn't JSON, one that is valid JSON
  // but no object, and an empty one. The last record has no newline at its end and must be read
  // all the same.
  f.write("{\"ts\":\"t1\",\"boot_step\":\"boot.a\",\"error_type\":\"X\",\"detail\":\"at 10.0.0.9\",\"app_version\":\"1+2\"}\n"
          "not json\n[1,2]\n\n"
          "{\"ts\":\"t2\",\"boot_step\":7,\"endpoint_resolve\":{\"candidates\":1}}");
  f.close();
  BootReportStore::reportDeferredFailures();
  EXPECT_FALSE(QFile::exists(BootReportStore::file()));
  // A reference and not a copy, so the final size check also sees events added by the second call.
  const auto& events = reporting.reporter.events;
  ASSERT_EQ(events.size(), 2);
  EXPECT_EQ(events[0].message, "boot.failed.deferred");
  EXPECT_EQ(events[0].level, "warning");
  EXPECT_EQ(events[0].tags.value("delivery"), "deferred");
  EXPECT_EQ(events[0].tags.value("failed_release"), "1+2");
  // The record was written to the file with its full address, so this passes only if masking
  // happens on sending too and not just on recording.
  EXPECT_TRUE(events[0].tags.value("boot_error").contains("10.*.*.9")) << "an address left the machine unmasked";
  // A field of the wrong type costs only its own tag; the rest of the record is still sent.
  EXPECT_FALSE(events[1].tags.contains("boot_step"));  // not a string
  EXPECT_TRUE(events[1].tags.contains("endpoint_resolve"));

  BootReportStore::reportDeferredFailures();  // nothing left
  EXPECT_EQ(events.size(), 2);
}

// Well-formed JSON nested far deeper than anything this program writes: reading it must not
// recurse once per level (the stack would not last).
QByteArray deeplyNested(int depth = 200'000) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

TEST_F(BootReportsTest, ALineNestedTooDeeplyIsSkippedLikeADamagedOne) {
  QFile f(BootReportStore::file());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{\"ts\":\"t1\",\"boot_step\":\"boot.a\"}\n{\"ts\":\"t2\",\"detail\":" + deeplyNested() + "}");
  f.close();
  // The file written above has no newline at its end, so the new record must still land on a line
  // of its own, or it would be lost together with the damaged one.
  BootReportStore::recordBootFailure(std::make_exception_ptr(TimeoutException(QStringLiteral("hello"), 3000)),
                                     QStringLiteral("boot.resolving"), std::nullopt, {});
  const auto lines = BootReportStore::readBootReports(BootReportStore::file());
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0]["ts"], "t1");
  EXPECT_EQ(lines[1]["boot_step"], "boot.resolving");
  BootReportStore::reportDeferredFailures();
  EXPECT_EQ(reporting.reporter.events.size(), 2u);
}

// ---- log bundle ---------------------------------------------------------------------------

struct BundleTest : ::testing::Test {
  TempAppDirs dirs;
  // Asked for after dirs is built, since members are initialised in the order they are declared.
  QString logs = AppLogFiles::logsDir();
  // Runs before dirs is destroyed, so the log is no longer open when its directory goes; Windows
  // normally refuses to delete a file that is still open.
  ~BundleTest() override { AppLogFiles::closeDailyLog(); }
};

TEST_F(BundleTest, SectionsInOrderAndOldestDroppedWhileOverBudget) {
  // The ages and not the names or the order of the list decide the sequence: an hour old, then
  // half an hour, then new.
  writeFile(logs + "/app-20261201.log", "old app line", 3600);
  writeFile(logs + "/core-1.log", "core rotated", 1800);
  writeFile(logs + "/app-20261202.log", "new app line");
  writeFile(AppLogFiles::coreLogFile(), "live core");
  writeFile(dirs.file("boot_reports.jsonl"), "");
  // Newest first on purpose, so the sorting has something to do. The missing file must drop out
  // without an error and without an entry in paths.
  const QStringList files{logs + "/app-20261202.log", logs + "/app-20261201.log", logs + "/core-1.log",
                          logs + "/missing.log"};

  // A budget of 1 MiB keeps everything. Each section ends with an added newline, which is why the
  // empty boot report still leaves a blank line and the meta text ends with two.
  LogBundle all = AppLogFiles::composeBundle(files, AppLogFiles::coreLogFile(), dirs.file("boot_reports.jsonl"),
                                             "ring", "trigger: x\n", 1 << 20);
  EXPECT_EQ(unzip(all.gz),
            "===== app-20261201.log =====\nold app line\n===== core-1.log =====\ncore rotated\n"
            "===== app-20261202.log =====\nnew app line\n===== core.log (live) =====\nlive core\n"
            "===== boot_reports.jsonl =====\n\n===== core_ring =====\nring\n===== report_meta =====\ntrigger: x\n\n");
  // Only the files from the list are returned. The live core log and the boot reports are in the
  // bundle but not in paths, which keeps them out of a later deleteUploaded.
  EXPECT_EQ(all.paths.size(), 3);

  // A budget that fits only the end: whole sections go, oldest first, and their paths with them.
  QRandomGenerator random(42);
  QByteArray big(150'000, 'x');
  // One of 26 letters carries about 4.7 bits, so 150,000 of them can't shrink much below 88,000
  // bytes, well over the budget of 50,000. The run of x they replace would compress to almost
  // nothing. The fixed seed gives the same bytes on each run.
  for (char& c : big) c = char('a' + random.bounded(26));  // hardly compressible
  writeFile(logs + "/app-20261201.log", big, 3600);
  LogBundle cut = AppLogFiles::composeBundle(files, {}, {}, {}, "meta", 50'000);
  EXPECT_LE(cut.gz.size(), 50'000);
  EXPECT_FALSE(unzip(cut.gz).contains("app-20261201.log"));
  EXPECT_TRUE(unzip(cut.gz).contains("report_meta"));
  // The oldest file is also the big one, so dropping it alone is enough and both younger files
  // stay.
  EXPECT_EQ(cut.paths, QStringList({QFileInfo(logs + "/core-1.log").absoluteFilePath(),
                                    QFileInfo(logs + "/app-20261202.log").absoluteFilePath()}));

  // One section over budget is sent as it is.
  LogBundle one = AppLogFiles::composeBundle({logs + "/app-20261201.log"}, {}, {}, {}, {}, 1000);
  // Dropping the only section would leave nothing to send, so here the budget gives way.
  EXPECT_GT(one.gz.size(), 1000);
  EXPECT_EQ(AppLogFiles::composeBundle({}, {}, {}, {}, {}, 1000).gz, Gzip::compress("===== no logs =====\n"));
}

TEST_F(BundleTest, TheOpenDailyLogSurvivesCleanUpAndPruning) {
  AppLogFiles::openDailyLog(logs);
  const QString daily = AppLogFiles::dailyLogPath();
  ASSERT_FALSE(daily.isEmpty());
  AppLogFiles::append(QByteArray(100, 'l'));
  writeFile(logs + "/app-20200101.log", "ancient", 30 * 24 * 3600);
  // The open log can be among the uploaded paths, as it is an ordinary file in the same directory.
  // It must stay because lines are still being appended to it.
  AppLogFiles::deleteUploaded({daily, logs + "/app-20200101.log"});
  EXPECT_TRUE(QFile::exists(daily));
  EXPECT_FALSE(QFile::exists(logs + "/app-20200101.log"));

  // Pruning by age: the open log's file may be old (a process running past midnight for days).
  QFile touch(daily);
  ASSERT_TRUE(touch.open(QIODevice::ReadWrite));
  touch.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime);
  touch.close();
  AppLogFiles::prune();
  EXPECT_TRUE(QFile::exists(daily));
}

// ---- DiagnosticsService -------------------------------------------------------------------

struct FakeDebugLogApi : DebugLogApi {
  struct Post {
    QString path;
    OJson body;
  };
  QList<Post> posts;
  // Failures to throw, one per post, in order (null: answer normally).
  QList<std::exception_ptr> failures;
  QCoro::Task<nlohmann::json> post(const QString& path, OJson body) override {
    // Recorded before a failure is thrown, so refused posts count in posts.size() as well.
    posts.append({path, body});
    if (!failures.isEmpty()) {
      // Each post uses up one entry. Once the list is empty, posts succeed again, so a test lists
      // only the failures it wants.
      std::exception_ptr f = failures.takeFirst();
      if (f) std::rethrow_exception(f);
    }
    co_return nlohmann::json{{"data", true}};
  }
};

struct DiagnosticsTest : ::testing::Test {
  TempAppDirs dirs;
  FakeClock clock;
  FakeClock::Scope clockScope{clock};
  ServiceErrorClassesScope classes;
  ReporterScope reporting;
  // Opened after dirs and declared before service, which keeps the raw pointer to it and to api;
  // both must therefore outlive service.
  std::unique_ptr<LocalStorage> storage = runTask(LocalStorage::open(dirs.support()));
  FakeDebugLogApi api;
  DiagnosticsService service{storage.get(), &api};
  // A whole number of seconds, so nowSecs() loses nothing in its division.
  DiagnosticsTest() { clock.setWallMs(1'800'000'000'000); }
  qint64 nowSecs() const { return clock.nowMs() / 1000; }
  // A ts of 0 doesn't count as stale: request c6 below takes effect with it.
  static DiagnosticsEvent event(const char* payload, qint64 ts = 0) { return {ts, nlohmann::json::parse(payload)}; }
};

TEST_F(DiagnosticsTest, PiecesOfAQuarterMebibyteWithTheDigestOnTheLast) {
  // The sizes sit around the limit: a single byte, exactly one piece, and one byte more, which
  // makes a second piece of one byte.
  for (qint64 size : {qint64{1}, DiagnosticsService::kPieceBytes, DiagnosticsService::kPieceBytes + 1}) {
    api.posts.clear();
    LogBundle bundle{QByteArray(size, 'z'), {}};
    ASSERT_TRUE(runTask(service.upload("r1", bundle)));
    const int pieces = size > DiagnosticsService::kPieceBytes ? 2 : 1;
    ASSERT_EQ(api.posts.size(), pieces) << size;
    QByteArray joined;
    for (int i = 0; i < pieces; ++i) {
      const OJson& b = api.posts[i].body;
      EXPECT_EQ(api.posts[i].path, DiagnosticsService::kUploadPath);
      EXPECT_EQ(b["seq"], i);
      EXPECT_EQ(b["total"], pieces);
      // Only the last piece carries the digest, and it covers the whole bundle, not that piece.
      EXPECT_EQ(b.contains("sha256"), i == pieces - 1);
      EXPECT_FALSE(b.contains("reason"));
      // Each piece is encoded by itself and may end in padding, so the pieces are decoded before
      // they are joined, not after.
      joined += QByteArray::fromBase64(QByteArray::fromStdString(b["content"].get<std::string>()));
    }
    EXPECT_EQ(joined, bundle.gz);
    EXPECT_EQ(api.posts.last().body["sha256"],
              QCryptographicHash::hash(bundle.gz, QCryptographicHash::Sha256).toHex().toStdString());
  }
  // The report path names its reason.
  api.posts.clear();
  ASSERT_TRUE(runTask(service.upload("r2", LogBundle{"x", {}}, QStringLiteral("tun_failure"), true)));
  EXPECT_EQ(api.posts[0].path, DiagnosticsService::kReportPath);
  EXPECT_EQ(api.posts[0].body["reason"], "tun_failure");
  std::vector<std::string> keys;
  for (const auto& [k, v] : api.posts[0].body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"req_id", "seq", "total", "content", "sha256", "reason"}));
}

TEST_F(DiagnosticsTest, CaptureWindowFollowsFreshRequestsWithinAWeek) {
  // The event is a minute old, yet the window runs from the present moment: 168 hours, the longest
  // allowed, are 604,800 seconds from now.
  runTask(service.applyLogCapture(event(R"({"req_id":"c1","hours":168})", nowSecs() - 60)));
  EXPECT_EQ(storage->readInt("core.log_capture_until"), nowSecs() + 168 * 3600);
  // Zero hours would close the window, so the unchanged time shows that the repeated id was
  // ignored.
  runTask(service.applyLogCapture(event(R"({"req_id":"c1","hours":0})")));  // same id: ignored
  EXPECT_EQ(storage->readInt("core.log_capture_until"), nowSecs() + 168 * 3600);
  // One hour over a week, a negative number, hours as text, an id that isn't text and no id at
  // all. None may store its id or touch the window.
  for (const char* ignored : {R"({"req_id":"c2","hours":169})", R"({"req_id":"c3","hours":-1})",
                              R"({"req_id":"c4","hours":"2"})", R"({"req_id":5,"hours":2})", R"({"hours":2})"}) {
    runTask(service.applyLogCapture(event(ignored)));
    EXPECT_EQ(storage->readString("log_capture.last_req_id"), "c1") << ignored;
  }
  // A day has 86,400 seconds, so this request is one second too old.
  runTask(service.applyLogCapture(event(R"({"req_id":"c5","hours":2})", nowSecs() - 86'401)));  // stale
  EXPECT_EQ(storage->readString("log_capture.last_req_id"), "c1");
  // Zero hours with a new id is a valid request that closes the window at once.
  runTask(service.applyLogCapture(event(R"({"req_id":"c6","hours":0})")));
  EXPECT_EQ(storage->readInt("core.log_capture_until"), 0);
}

TEST_F(DiagnosticsTest, UploadOnRequestRetriesASequenceMismatchOnceAndHandlesEachIdOnce) {
  auto mismatch = std::make_exception_ptr(CodedApiError("seq", "SEQ_MISMATCH"));
  api.failures = {mismatch};
  runTask(service.uploadOnRequest(event(R"({"req_id":"u1"})")));
  EXPECT_EQ(api.posts.size(), 2);  // piece 0 refused, then the whole upload again
  EXPECT_EQ(storage->readString("log_upload.last_req_id"), "u1");
  EXPECT_FALSE(service.busy());
  runTask(service.uploadOnRequest(event(R"({"req_id":"u1"})")));
  EXPECT_EQ(api.posts.size(), 2);

  // Two mismatches: nothing stored, so the same request is accepted again later.
  api.failures = {mismatch, mismatch};
  // The id is stored only after success. With both attempts refused, u1 stays the last one handled
  // and u2 remains free for the next call.
  runTask(service.uploadOnRequest(event(R"({"req_id":"u2"})")));
  EXPECT_EQ(storage->readString("log_upload.last_req_id"), "u1");
  // Any other failure ends the upload.
  api.failures = {std::make_exception_ptr(CodedApiError("boom", "INTERNAL"))};
  runTask(service.uploadOnRequest(event(R"({"req_id":"u2"})")));
  EXPECT_EQ(storage->readString("log_upload.last_req_id"), "u1");
  // The busy state must end after a failed upload too, not only after a successful one.
  EXPECT_FALSE(service.busy());
}

TEST_F(DiagnosticsTest, FailureReportsAreThrottledPerTrigger) {
  DiagnosticsService::Extras extras{{"tunnel", "tun"}, {"server_id", "42"}};
  // The reason has 500 characters, of which the report keeps the first 200. The extras follow in
  // the order they were given.
  runTask(service.reportFailure({}, extras, "tun_failure", QString(500, 'r'), QStringLiteral("wintun")));
  ASSERT_EQ(api.posts.size(), 1);
  EXPECT_EQ(api.posts[0].path, DiagnosticsService::kReportPath);
  EXPECT_EQ(api.posts[0].body["reason"], "tun_failure");
  // Undoes the packing in reverse: base64 first, then gzip.
  const QString text = unzip(QByteArray::fromBase64(QByteArray::fromStdString(api.posts[0].body["content"].get<std::string>())));
  EXPECT_TRUE(text.contains("trigger: tun_failure\nkind: wintun\nreason: " + QString(200, 'r') + "\nplatform: windows"));
  EXPECT_TRUE(text.contains("tunnel: tun\nserver_id: 42\n"));
  EXPECT_EQ(reporting.reporter.scope.value("last_log_trigger"), "tun_failure");
  EXPECT_TRUE(reporting.reporter.scope.value("last_log_req_id").startsWith("auto-"));

  clock.advance(10 * 60'000);
  runTask(service.reportFailure({}, {}, "tun_failure"));
  EXPECT_EQ(api.posts.size(), 1) << "a reported trigger waits six hours";
  // Each trigger has its own record, so the wait of tun_failure doesn't hold back status_drop.
  runTask(service.reportFailure({}, {}, "status_drop"));
  EXPECT_EQ(api.posts.size(), 2);

  // A failed attempt waits 30 minutes; a rate-limited one counts as reported.
  api.failures = {std::make_exception_ptr(CodedApiError("down", "INTERNAL"))};
  runTask(service.reportFailure({}, {}, "no_server"));
  // One minute past the wait after a failure, so a second attempt goes out. With the two posts
  // from before and the failed one, it makes four.
  clock.advance(31 * 60'000);
  api.failures = {std::make_exception_ptr(CodedApiError("slow down", "RATE_LIMITED"))};
  runTask(service.reportFailure({}, {}, "no_server"));
  EXPECT_EQ(api.posts.size(), 4);
  EXPECT_TRUE(service.attempts()["no_server"]["ok"].get<bool>());
  // Five hours would be more than enough after a failure but fall short of the six after a report,
  // so no fifth post shows that the rate-limited attempt was stored as reported.
  clock.advance(5 * 3600'000);
  runTask(service.reportFailure({}, {}, "no_server"));
  EXPECT_EQ(api.posts.size(), 4);

  // A damaged record is read as none, and so is one nested too deeply to follow.
  runTask(storage->write(QStringLiteral("log_report.last_attempt"), QStringLiteral("{\"exception\":3}")));
  // The stored value is the number 3 where an object is expected, and reading it must allow a
  // report instead of throwing.
  EXPECT_TRUE(service.shouldReport("exception"));
  const QString deep = QStringLiteral("{\"exception\":{\"ts\":%1,\"ok\":true}}").arg(QString::fromLatin1(deeplyNested()));
  runTask(storage->write(QStringLiteral("log_report.last_attempt"), deep));
  EXPECT_TRUE(service.shouldReport("exception"));
  // Reporting over the unreadable record must replace it with a proper one.
  runTask(service.reportFailure({}, {}, "exception"));
  EXPECT_TRUE(service.attempts().contains("exception"));
}

TEST_F(DiagnosticsTest, CoreLinesWaitAtMostThreeSecondsAndSignedOutSessionsSkip) {
  // The lines would take 10 seconds, longer than the report is willing to wait.
  auto slowLogs = []() -> QCoro::Task<QString> {
    co_await Clock::instance().sleep(10'000);
    co_return QStringLiteral("late lines");
  };
  // The probe is used instead of runTask because the report stays suspended until the clock is
  // advanced, and busy() has to be read in between.
  TaskProbe<void> report(service.reportFailure(slowLogs, {}, "exception"));
  EXPECT_TRUE(service.busy());
  clock.advance(3'000);
  // The bundle is composed on a worker thread.
  ASSERT_TRUE(detail::spinUntil([&] { return report.done(); }, 20'000));
  const QString text = unzip(QByteArray::fromBase64(QByteArray::fromStdString(api.posts[0].body["content"].get<std::string>())));
  // Lines that didn't arrive in time leave no section at all, not an empty one.
  EXPECT_FALSE(text.contains("core_ring"));

  auto longLogs = []() -> QCoro::Task<QString> { co_return QString(9000, 'c') + QStringLiteral("END"); };
  runTask(service.reportFailure(longLogs, {}, "session_drop"));
  const QString second = unzip(QByteArray::fromBase64(QByteArray::fromStdString(api.posts[1].body["content"].get<std::string>())));
  // The end of a long log is kept, not its start: 8189 letters and the three of END make 8192
  // characters out of 9003.
  EXPECT_TRUE(second.contains("===== core_ring =====\n" + QString(8189, 'c') + "END\n"));
  // Takes the clock past the 10 seconds slowLogs began to sleep, while the clock and the service
  // still exist.
  clock.advance(10'000);

  MemorySecretStore secrets;
  SessionController session(&secrets);
  // Up to here the test had registered no session and its reports went out, so it is the
  // registered but signed-out session that makes the next one skip. The session is a local object,
  // so it must be removed again before it goes out of scope.
  ServiceRegistry::instance().putExternal<SessionController>(&session);
  runTask(service.reportFailure({}, {}, "status_drop"));
  ServiceRegistry::instance().remove<SessionController>();
  EXPECT_EQ(api.posts.size(), 2);
  // A record would start the waiting time for a report that was never sent and hold back the first
  // one after sign-in.
  EXPECT_FALSE(service.attempts().contains("status_drop")) << "a skipped report left a record";
}
