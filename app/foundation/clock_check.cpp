/*
 * Asks the given NTP servers concurrently and turns the first offset that arrives into ok or
 * skewed. syncClock waits on firstOffset, which starts one detached askOne per server; these share
 * one result and a countdown that tells when no query is left. An answer is kept in two
 * process-wide optionals, which the getters read.
 */
#include "app/foundation/clock_check.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/async_result.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock.h"
#include "app/foundation/sntp_client.h"

#include <cstdlib>
#include <memory>

namespace vosk {
namespace {

std::optional<qint64> g_offsetMs;
std::optional<QDateTime> g_syncAt;

QCoro::Task<void> askOne(QString server, qint64 timeoutMs, AsyncResult<std::optional<qint64>> first,
                         std::shared_ptr<int> left) {
  try {
    const qint64 offset = co_await SntpClient::queryOffset(server, timeoutMs);
    first.set(offset);
  } catch (...) {
    AppLogger::debug(QStringLiteral("time sync: %1 gave no answer: %2").arg(server, AppLogger::describe(std::current_exception())));
  }
  // The last query to end sets nullopt even after an earlier answer, so this counts on AsyncResult
  // keeping its first value.
  if (--*left == 0) first.set(std::nullopt);
}

}  // namespace

QCoro::Task<std::optional<qint64>> ClockCheck::firstOffset(QStringList servers, qint64 timeoutMs) {
  if (servers.isEmpty()) co_return std::nullopt;
  AsyncResult<std::optional<qint64>> first;
  // The full count stands before the first query starts, so that a quick failure cannot bring it
  // to zero while servers are still to be asked.
  auto left = std::make_shared<int>(int(servers.size()));
  for (const QString& server : servers) (void)askOne(server, timeoutMs, first, left);
  const std::optional<qint64> offset = co_await first;
  co_return offset;
}

QCoro::Task<TimeSyncResult> ClockCheck::syncClock() {
  std::optional<qint64> offset;
  try {
    offset = co_await firstOffset(BuildSettings::stringList(QString::fromLatin1(BuildSettings::kNtpServers)),
                                  kQueryTimeoutMs);
  } catch (...) {
    offset.reset();
  }
  // Without an answer, the offset and time of an earlier sync stay in place.
  if (!offset) {
    AppLogger::warn(QStringLiteral(
        "time sync: all NTP servers unreachable — cannot verify clock, proceeding (reachability handled by endpoint resolve)"));
    co_return TimeSyncResult::ok;
  }
  g_offsetMs = *offset;
  g_syncAt = Clock::instance().now();
  // 60000 ms passes in both directions; -60001 is skewed and logs as -60s.
  if (std::llabs(*offset) > kToleranceMs) {
    AppLogger::warn(QStringLiteral("time sync: skew=%1s exceeds tolerance").arg(*offset / 1000));
    co_return TimeSyncResult::skewed;
  }
  AppLogger::debug(QStringLiteral("time sync: skew=%1ms ok").arg(*offset));
  co_return TimeSyncResult::ok;
}

std::optional<qint64> ClockCheck::lastNtpOffsetMs() { return g_offsetMs; }
std::optional<QDateTime> ClockCheck::lastNtpSyncAt() { return g_syncAt; }

void ClockCheck::resetForTest() {
  g_offsetMs.reset();
  g_syncAt.reset();
}

}  // namespace vosk
