#pragma once
#include "app/foundation/enum_names.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <optional>

namespace vosk {

enum class TimeSyncResult { ok, skewed };

// The boot's check of the system clock against public time servers (the "ntp.servers" build
// setting), all asked at once; the first answer counts. Its offset is kept for the whole process
// so that a later failure can be recognised as caused by a wrong clock.
class ClockCheck {
 public:
  static constexpr qint64 kToleranceMs = 60'000;     // exactly 60 s is still in tolerance
  static constexpr qint64 kQueryTimeoutMs = 3'000;   // per server

  // Never fails. No answer at all gives ok (reachability is the endpoint resolution's concern).
  static QCoro::Task<TimeSyncResult> syncClock();

  // Server time minus local time of the last answer, and the local time it came; none until a
  // server answered.
  static std::optional<qint64> lastNtpOffsetMs();
  static std::optional<QDateTime> lastNtpSyncAt();
  static void resetForTest();

  // The first offset any of the servers gives; none when every query failed.
  static QCoro::Task<std::optional<qint64>> firstOffset(QStringList servers, qint64 timeoutMs);
};

}  // namespace vosk

VOSK_ENUM_NAMES(vosk::TimeSyncResult, "ok", "skewed");
