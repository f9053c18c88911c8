/*
 * Formats messages and sends them to the console and the daily log. info, warn and error differ
 * only in the level letter and in how they turn an error into text; all go through log(), which
 * tries the console first and then calls writeLine. The console has its own catch, so a failure
 * there does not cost the file line. debug stops at the console.
 */
#include "app/foundation/app_logger.h"

#include "app/foundation/app_log_files.h"
#include "app/foundation/clock.h"

#include <QDateTime>
#include <cstdio>

namespace vosk {
namespace {

// The console is a development aid: release builds print nothing, so only the file lines remain.
#ifdef NDEBUG
constexpr bool kConsole = false;
#else
constexpr bool kConsole = true;
#endif

void console(char level, const QString& message, const std::optional<QString>& error) {
  if constexpr (!kConsole) {
    return;
  } else {
    const char* name = level == 'D' ? "DEBUG" : level == 'I' ? "INFO" : level == 'W' ? "WARN" : "ERROR";
    // Skips the eleven characters of the date and the T, so 2026-03-01T14:05:09.123 prints as
    // 14:05:09.123.
    const QString time = AppLogger::formatTime(Clock::instance().nowUs()).mid(11);
    std::fprintf(stderr, "┌ %s %s\n", name, qPrintable(time));
    for (const QString& line : message.split(QLatin1Char('\n'))) std::fprintf(stderr, "│ %s\n", qPrintable(line));
    if (error)
      for (const QString& line : error->split(QLatin1Char('\n'))) std::fprintf(stderr, "│ ! %s\n", qPrintable(line));
    std::fprintf(stderr, "└\n");
  }
}

void log(char level, const QString& message, const std::optional<QString>& error) {
  try {
    console(level, message, error);
  } catch (...) {
  }
  AppLogger::writeLine(level, message, error);
}

}  // namespace

QString AppLogger::formatTime(qint64 epochUs) {
  // Rounds down for times before the epoch as well, which keeps micros within 0 to 999. For -1500
  // µs this gives -2 ms and 500 µs, where plain division would give -1 ms and a negative
  // remainder.
  const qint64 ms = epochUs >= 0 ? epochUs / 1000 : -((-epochUs + 999) / 1000);
  const int micros = static_cast<int>(epochUs - ms * 1000);
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
  QString out = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  // The three padded digits directly follow the milliseconds: 123 ms and 45 µs become .123045.
  if (micros != 0) out += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
  return out;
}

QString AppLogger::formatLine(qint64 epochUs, char level, const QString& message, const std::optional<QString>& error) {
  QString line = formatTime(epochUs) + QStringLiteral(" [") + QLatin1Char(level) + QStringLiteral("] ") + message;
  if (error) line += QStringLiteral(" | ") + *error;
  return line;
}

QString AppLogger::describe(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("unknown error");
  try {
    // An exception_ptr gives no direct access to its object, so it is rethrown and caught by type
    // to reach what().
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void AppLogger::writeLine(char level, const QString& message, const std::optional<QString>& error) {
  try {
    // Without an open daily log the line is dropped before any time is spent on formatting it.
    if (AppLogFiles::dailyLogPath().isEmpty()) return;
    const QString line = formatLine(Clock::instance().nowUs(), level, message, error);
    AppLogFiles::append(line.toUtf8() + '\n');
  } catch (...) {
    // Logging never fails its caller.
  }
}

void AppLogger::debug(const QString& message) {
  try {
    console('D', message, std::nullopt);
  } catch (...) {
  }
}

void AppLogger::info(const QString& message) { log('I', message, std::nullopt); }
void AppLogger::warn(const QString& message) { log('W', message, std::nullopt); }
void AppLogger::warn(const QString& message, const QString& error) { log('W', message, error); }
void AppLogger::warn(const QString& message, const std::exception& error) {
  log('W', message, QString::fromUtf8(error.what()));
}
void AppLogger::warn(const QString& message, const std::exception_ptr& error) { log('W', message, describe(error)); }
void AppLogger::error(const QString& message) { log('E', message, std::nullopt); }
void AppLogger::error(const QString& message, const QString& error) { log('E', message, error); }
void AppLogger::error(const QString& message, const std::exception& error) {
  log('E', message, QString::fromUtf8(error.what()));
}
void AppLogger::error(const QString& message, const std::exception_ptr& error) { log('E', message, describe(error)); }

}  // namespace vosk
