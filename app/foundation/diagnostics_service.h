#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/foundation/app_log_files.h"

namespace vosk {

class LocalStorage;

// Posts one piece of a log bundle through the sealed main API client; the reply's body map.
class DebugLogApi {
 public:
  virtual ~DebugLogApi() = default;
  virtual QCoro::Task<nlohmann::json> post(const QString& path, nlohmann::ordered_json body) = 0;
};

// A pushed event as the diagnostics read it: its time (Unix seconds, 0 when absent) and payload.
struct DiagnosticsEvent {
  qint64 ts = 0;
  nlohmann::json payload;
};

// The provider's support staff can switch the core's file log on for some hours and ask for the
// local logs; connection and node-list failures send a throttled report of the recent logs by
// themselves. One upload at a time: a request that arrives while one runs is dropped.
class DiagnosticsService {
 public:
  static constexpr qint64 kPieceBytes = 262'144;
  static constexpr qint64 kStaleEventSecs = 86'400;
  static constexpr int kMaxCaptureHours = 168;
  static constexpr qint64 kReportedWindowMs = 6LL * 3600 * 1000;
  static constexpr qint64 kFailedWindowMs = 30LL * 60 * 1000;
  static constexpr int kReasonChars = 200;
  static constexpr int kCoreRingChars = 8192;
  static constexpr qint64 kCoreRingWaitMs = 3000;
  static inline const QString kUploadPath = QStringLiteral("/api/v1/app/debug-log/upload");
  static inline const QString kReportPath = QStringLiteral("/api/v1/app/debug-log/report");

  using Extras = QList<QPair<QString, QString>>;
  using CoreLogs = std::function<QCoro::Task<QString>()>;

  DiagnosticsService(LocalStorage* storage, DebugLogApi* api);

  bool busy() const { return busy_; }

  // "log_capture_set": the core keeps its file log for `hours` (0 switches it off).
  QCoro::Task<void> applyLogCapture(DiagnosticsEvent event);
  // "log_upload_request": the whole log bundle, uploaded once per request id.
  QCoro::Task<void> uploadOnRequest(DiagnosticsEvent event);
  // The request id of a fresh event not handled before under `key`.
  std::optional<QString> acceptRequest(const DiagnosticsEvent& event, const QString& key) const;
  // The bundle in pieces; false after a sequence mismatch, other failures are thrown.
  QCoro::Task<bool> upload(QString reqId, LogBundle bundle, std::optional<QString> reason = std::nullopt,
                           bool report = false);
  QCoro::Task<nlohmann::json> postChunk(QString path, QByteArray content, QString reqId, int seq,
                                        std::optional<QString> sha256, int total, std::optional<QString> reason);

  // An automatic report of a failure; never fails.
  QCoro::Task<void> reportFailure(CoreLogs recentCoreLogs, Extras extras, QString trigger,
                                  std::optional<QString> reason = std::nullopt,
                                  std::optional<QString> kind = std::nullopt);
  bool shouldReport(const QString& trigger) const;
  QCoro::Task<void> recordAttempt(QString trigger, bool ok);
  nlohmann::json attempts() const;

  static bool isSeqMismatch(const std::exception_ptr& error);
  static bool isRateLimited(const std::exception_ptr& error);
  // "auto-<ms>-<hex below 0xffffff>"
  static QString autoRequestId(qint64 nowMs);
  static QString reportHeader(const QString& trigger, const std::optional<QString>& kind,
                              const std::optional<QString>& reason, const QString& requestId, const Extras& extras);

 private:
  LocalStorage* storage_;
  DebugLogApi* api_;
  bool busy_ = false;
};

}  // namespace vosk
