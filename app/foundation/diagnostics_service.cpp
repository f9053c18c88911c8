/*
 * Sends the local logs to the service in base64 pieces, either because a pushed event asked for
 * them or because a failure was reported, and stores how long the core's file log stays on. Pushed
 * requests pass acceptRequest, which compares their id with the last one stored; automatic reports
 * pass a time window kept per trigger instead. Both paths build a bundle, hand it to upload and
 * repeat it once after a sequence mismatch. They share busy_, so while one runs the other returns
 * at once.
 */
#include "app/foundation/diagnostics_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>
#include <QSysInfo>
#include <cmath>

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/foundation/error_classifier.h"
#include "app/foundation/error_reporter.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/session_controller.h"
#include "app/foundation/with_timeout.h"
#include "app/foundation/checked_json.h"

namespace vosk {
namespace {

constexpr const char* kAttemptsKey = "log_report.last_attempt";

// Clears the busy flag however the upload or report ends.
struct BusyScope {
  // Held by reference, so the service must outlive the coroutine frame that owns the scope.
  bool& flag;
  explicit BusyScope(bool& f) : flag(f) { flag = true; }
  ~BusyScope() { flag = false; }
};

bool hasErrorCode(const std::exception_ptr& error, const char* code) {
  if (!error) return false;
  // Only a registered classifier can fill in errorCode; the built-in fallback leaves it empty, and
  // the result is then false.
  const ErrorClass c = ErrorClassifier::classify(error);
  return c.errorCode && *c.errorCode == QLatin1String(code);
}

}  // namespace

DiagnosticsService::DiagnosticsService(LocalStorage* storage, DebugLogApi* api) : storage_(storage), api_(api) {}

// Only checks: the caller stores the id under the key when it counts the request as handled. An
// event with ts 0 or a time ahead of the local clock passes the age test; one 86,401 seconds old
// does not.
std::optional<QString> DiagnosticsService::acceptRequest(const DiagnosticsEvent& event, const QString& key) const {
  const qint64 nowSecs = Clock::instance().nowMs() / 1000;
  if (event.ts > 0 && nowSecs - event.ts > kStaleEventSecs) return std::nullopt;
  if (!event.payload.is_object()) return std::nullopt;
  const auto it = event.payload.find("req_id");
  if (it == event.payload.end() || !it->is_string()) return std::nullopt;
  const QString id = QString::fromStdString(it->get<std::string>());
  if (id.isEmpty() || id == storage_->readString(key)) return std::nullopt;
  return id;
}

QCoro::Task<void> DiagnosticsService::applyLogCapture(DiagnosticsEvent event) {
  const std::optional<QString> id = acceptRequest(event, QStringLiteral("log_capture.last_req_id"));
  if (!id) co_return;
  const auto hoursIt = event.payload.find("hours");
  if (hoursIt == event.payload.end() || !hoursIt->is_number()) co_return;
  // The fraction is cut off before the range test, so 168.9 counts as 168 and 0.5 as 0, which
  // switches capture off. The negated comparison also turns away NaN and keeps the cast to int in
  // range.
  const double cut = std::trunc(hoursIt->get<double>());
  if (!(cut >= 0 && cut <= kMaxCaptureHours)) co_return;
  const int hours = static_cast<int>(cut);
  // The id is stored before the setting changes, so a repeat of this request is ignored even if
  // the second write fails.
  co_await storage_->write(QStringLiteral("log_capture.last_req_id"), *id);
  if (hours > 0) {
    // An end time in Unix seconds: 2 hours accepted at 1,000,000 gives 1,007,200.
    const qint64 until = Clock::instance().nowMs() / 1000 + static_cast<qint64>(hours) * 3600;
    co_await storage_->write(QStringLiteral("core.log_capture_until"), until);
    AppLogger::info(QStringLiteral("core log capture enabled for %1h (until %2)").arg(hours).arg(until));
  } else {
    co_await storage_->write(QStringLiteral("core.log_capture_until"), qint64{0});
    AppLogger::info(QStringLiteral("core log capture disabled by admin"));
  }
}

QCoro::Task<void> DiagnosticsService::uploadOnRequest(DiagnosticsEvent event) {
  if (busy_) co_return;
  const std::optional<QString> id = acceptRequest(event, QStringLiteral("log_upload.last_req_id"));
  if (!id) co_return;
  // Nothing suspends between the test of busy_ and this line, so on one thread two requests cannot
  // both get past it. The scope lives in the coroutine frame and keeps the flag set across the
  // awaits below.
  BusyScope busy(busy_);
  try {
    LogBundle bundle = co_await AppLogFiles::buildBundle();
    bool ok = co_await upload(*id, bundle);
    // False means a sequence mismatch, so the bundle is sent again from piece 0 under the same id.
    // Other failures throw, skip this second try and land in the catch block.
    if (!ok) ok = co_await upload(*id, bundle);
    if (ok) {
      // Stored only once the upload has succeeded, so after a failed one the same request id is
      // still accepted. The files are deleted after this write; an exception from it leaves them
      // in place.
      co_await storage_->write(QStringLiteral("log_upload.last_req_id"), *id);
      AppLogFiles::deleteUploaded(bundle.paths);
      AppLogger::info(QStringLiteral("log upload done (%1 bytes gz)").arg(bundle.gz.size()));
    }
  } catch (...) {
    AppLogger::warn(QStringLiteral("log upload failed: %1").arg(AppLogger::describe(std::current_exception())));
  }
}

QCoro::Task<bool> DiagnosticsService::upload(QString reqId, LogBundle bundle, std::optional<QString> reason,
                                             bool report) {
  const qint64 n = bundle.gz.size();
  // Rounds up, with at least one piece so that an empty bundle still sends its digest. 262,144
  // bytes give 1 piece, 262,145 give 2, and 600,000 give 3, the last holding 75,712 bytes.
  const int count = static_cast<int>(std::max<qint64>(1, (n + kPieceBytes - 1) / kPieceBytes));
  const QString digest = QString::fromLatin1(QCryptographicHash::hash(bundle.gz, QCryptographicHash::Sha256).toHex());
  const QString path = report ? kReportPath : kUploadPath;
  for (int seq = 0; seq < count; ++seq) {
    const qint64 start = static_cast<qint64>(seq) * kPieceBytes;
    const QByteArray piece = bundle.gz.mid(start, std::min(kPieceBytes, n - start));
    std::optional<QString> sha;
    // The digest covers the whole compressed bundle, not this piece, and goes with the last piece
    // only.
    if (seq == count - 1) sha = digest;
    std::optional<QString> pieceReason;
    if (report) pieceReason = reason;
    std::exception_ptr failure;
    try {
      co_await postChunk(path, piece, reqId, seq, sha, count, pieceReason);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // A mismatch becomes false so that the caller can start over; anything else is rethrown.
      // Either way the remaining pieces are not sent.
      if (isSeqMismatch(failure)) co_return false;
      std::rethrow_exception(failure);
    }
  }
  co_return true;
}

QCoro::Task<nlohmann::json> DiagnosticsService::postChunk(QString path, QByteArray content, QString reqId, int seq,
                                                          std::optional<QString> sha256, int total,
                                                          std::optional<QString> reason) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["req_id"] = reqId.toStdString();
  body["seq"] = seq;
  body["total"] = total;
  body["content"] = content.toBase64().toStdString();
  // Absent values leave their key out of the body instead of sending null.
  if (sha256) body["sha256"] = sha256->toStdString();
  if (reason) body["reason"] = reason->toStdString();
  nlohmann::json reply = co_await api_->post(path, std::move(body));
  if (!reply.is_object()) co_return nlohmann::json::object();
  co_return reply;
}

bool DiagnosticsService::isSeqMismatch(const std::exception_ptr& error) { return hasErrorCode(error, "SEQ_MISMATCH"); }

bool DiagnosticsService::isRateLimited(const std::exception_ptr& error) { return hasErrorCode(error, "RATE_LIMITED"); }

// Empty, unparsable or non-object text gives an empty object, and entries that are not objects are
// dropped. shouldReport can therefore look up fields in a record directly, and recordAttempt
// writes the map back without the dropped entries.
nlohmann::json DiagnosticsService::attempts() const {
  nlohmann::json out = nlohmann::json::object();
  const QString text = storage_->readString(QString::fromLatin1(kAttemptsKey));
  if (text.isEmpty()) return out;
  const std::optional<nlohmann::json> stored = CheckedJson::parse(text.toUtf8());
  if (!stored || !stored->is_object()) return out;
  for (const auto& [trigger, record] : stored->items())
    if (record.is_object()) out[trigger] = record;
  return out;
}

// A trigger with no usable record may report. Otherwise the window depends on the last outcome: 6
// hours after a success, 30 minutes after a failure. The comparison is strict, so a failure at
// 1,000,000 ms still blocks at 2,800,000 and no longer at 2,800,001.
bool DiagnosticsService::shouldReport(const QString& trigger) const {
  const nlohmann::json all = attempts();
  const auto it = all.find(trigger.toStdString());
  if (it == all.end()) return true;
  const auto ts = it->find("ts");
  const auto ok = it->find("ok");
  if (ts == it->end() || !ts->is_number() || ok == it->end() || !ok->is_boolean()) return true;
  const qint64 window = ok->get<bool>() ? kReportedWindowMs : kFailedWindowMs;
  return Clock::instance().nowMs() - ts->get<qint64>() > window;
}

// Rewrites the whole map but replaces just this trigger's record, so the other triggers keep their
// windows.
QCoro::Task<void> DiagnosticsService::recordAttempt(QString trigger, bool ok) {
  nlohmann::json all = attempts();
  all[trigger.toStdString()] = {{"ts", Clock::instance().nowMs()}, {"ok", ok}};
  co_await storage_->write(QString::fromLatin1(kAttemptsKey), QString::fromStdString(all.dump()));
}

QString DiagnosticsService::autoRequestId(qint64 nowMs) {
  // The upper limit of bounded is exclusive, so the largest suffix is fffffe. The hex is not
  // padded: 255 at 1,000 ms gives auto-1000-ff.
  const quint32 random = QRandomGenerator::global()->bounded(16'777'215u);
  return QStringLiteral("auto-%1-%2").arg(nowMs).arg(random, 0, 16);
}

QString DiagnosticsService::reportHeader(const QString& trigger, const std::optional<QString>& kind,
                                         const std::optional<QString>& reason, const QString& requestId,
                                         const Extras& extras) {
  auto orDash = [](const std::optional<QString>& v) { return v && !v->isEmpty() ? *v : QStringLiteral("-"); };
  QString header;
  header += QStringLiteral("trigger: %1\n").arg(trigger);
  header += QStringLiteral("kind: %1\n").arg(orDash(kind));
  header += QStringLiteral("reason: %1\n").arg(orDash(reason));
  header += QStringLiteral("platform: windows %1\n").arg(QSysInfo::productVersion());
  header += QStringLiteral("ts: %1\n").arg(Clock::instance().now().toLocalTime().toString(Qt::ISODateWithMs));
  header += QStringLiteral("req_id: %1\n").arg(requestId);
  for (const auto& [key, value] : extras) header += QStringLiteral("%1: %2\n").arg(key, value);
  return header;
}

QCoro::Task<void> DiagnosticsService::reportFailure(CoreLogs recentCoreLogs, Extras extras, QString trigger,
                                                    std::optional<QString> reason, std::optional<QString> kind) {
  if (busy_) co_return;
  // With no session controller registered the report goes ahead; only a known logged-out session
  // stops it. None of the early returns here records an attempt, so none restarts the window.
  if (auto* session = ServiceRegistry::instance().find<SessionController>(); session && !session->loggedIn()) {
    AppLogger::info(QStringLiteral("failure log skipped (not logged in): %1").arg(trigger));
    co_return;
  }
  if (!shouldReport(trigger)) co_return;
  // A long reason keeps its start, while the core log below keeps its end.
  if (reason && reason->size() > kReasonChars) reason = reason->left(kReasonChars);

  BusyScope busy(busy_);
  const QString id = autoRequestId(Clock::instance().nowMs());
  const QString header = reportHeader(trigger, kind, reason, id, extras);
  QString ring;
  if (recentCoreLogs) {
    // The core log is optional: an error, or no answer within 3 seconds, leaves it empty and the
    // report goes on without it.
    try {
      ring = co_await withTimeout(recentCoreLogs(), kCoreRingWaitMs, QStringLiteral("core log read"));
    } catch (...) {
      ring.clear();
    }
    if (ring.size() > kCoreRingChars) ring = ring.right(kCoreRingChars);
  }

  bool ok = false;
  std::exception_ptr failure;
  qsizetype gzSize = 0;
  try {
    LogBundle bundle = co_await AppLogFiles::buildBundle(true, ring, header);
    gzSize = bundle.gz.size();
    // The trigger travels in the request's reason field; the reason text itself goes only into the
    // header given to the bundle.
    ok = co_await upload(id, bundle, trigger, true);
    if (!ok) ok = co_await upload(id, bundle, trigger, true);
  } catch (...) {
    failure = std::current_exception();
  }
  // Two sequence mismatches in a row leave ok false and failure null: neither branch runs, and the
  // attempt is recorded as failed.
  if (ok) {
    AppLogger::info(QStringLiteral("failure log reported (%1 bytes gz)").arg(gzSize));
    ErrorReporter::instance().setScopeTag(QStringLiteral("last_log_req_id"), id);
    ErrorReporter::instance().setScopeTag(QStringLiteral("last_log_trigger"), trigger);
  } else if (failure) {
    if (isRateLimited(failure)) {
      // Counts as reported for the throttle, so the next try waits 6 hours instead of 30 minutes.
      ok = true;
    } else {
      AppLogger::warn(QStringLiteral("failure log report failed: %1").arg(AppLogger::describe(failure)));
    }
  }
  // A failed write must not reach the caller. busy_ stays set until the write ends, so no other
  // report starts before it.
  try {
    co_await recordAttempt(trigger, ok);
  } catch (...) {
  }
}

}  // namespace vosk
