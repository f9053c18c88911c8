/*
 * Sends a boot failure along one of two routes: recordBootFailure() either hands it to
 * ErrorReporter or builds a JSON line for the file, and reportDeferredFailures() later turns the
 * stored lines into messages. The file is the only state the two share. An append reads it, adds a
 * line and rewrites it whole without a lock, so calls must not overlap. Exceptions while
 * recording, reading or sending are swallowed, so trouble with a report does not become a second
 * failure.
 */
#include "app/foundation/boot_report_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <nlohmann/json.hpp>

#include "app/foundation/app_log_files.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/boot_report.h"
#include "app/foundation/bootstrap_failure_marker.h"
#include "app/foundation/checked_json.h"
#include "app/foundation/clock.h"
#include "app/foundation/error_reporter.h"

namespace vosk {
namespace {

using OJson = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }

// Invalid UTF-8 is replaced instead of making dump() throw, so damaged text does not cost the
// whole report.
QString compact(const OJson& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, OJson::error_handler_t::replace));
}

}  // namespace

QString BootReportStore::file() {
  const QString base = AppLogFiles::baseDir();
  return base.isEmpty() ? QString() : QDir(base).filePath(fileName());
}

void BootReportStore::recordBootFailure(const std::exception_ptr& error, const QString& step,
                                        const std::optional<OJson>& raceReport, const QString& appVersion) {
  try {
    // A service error with a code also takes the file route, because every API exception counts as
    // a network failure here.
    if (!BootReport::isNetworkFailure(error)) {
      QMap<QString, QString> tags{{QStringLiteral("boot_step"), step}};
      if (raceReport) tags.insert(QStringLiteral("endpoint_resolve"), compact(*raceReport));
      ErrorReporter::instance().captureException(error, tags);
      return;
    }
    // The detail below is masked first and cut second: a cut through an address could leave a
    // piece that the patterns no longer match.
    OJson line = OJson::object();
    line["ts"] = utf8(QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMs(), Qt::UTC)
                          .toString(Qt::ISODateWithMs));
    line["boot_step"] = utf8(step);
    line["error_type"] = utf8(BootstrapFailureMarker::errorTypeName(error));
    // Masked before it is stored: the line leaves the machine in deferred reports and bundles.
    line["detail"] = utf8(BootReport::truncate(BootReport::maskAddresses(AppLogger::describe(error)), kDetailChars));
    if (raceReport) line["endpoint_resolve"] = *raceReport;
    if (!appVersion.isEmpty()) line["app_version"] = utf8(appVersion);
    appendBootReport(line);
  } catch (...) {
  }
}

void BootReportStore::appendBootReport(const OJson& line) {
  try {
    const QString path = file();
    if (path.isEmpty()) return;
    // Rows that cannot be parsed are skipped on reading, so this rewrite also removes them from
    // the file.
    QList<OJson> lines = readBootReports(path);
    // The newest line goes last and the oldest are dropped from the front: a ninth line pushes out
    // the first.
    lines.append(line);
    while (lines.size() > kMaxLines) lines.removeFirst();
    QByteArray bytes;
    for (int i = 0; i < lines.size(); ++i) {
      // Newlines only separate the rows. Each dump is a single line, since JSON escapes line
      // breaks inside strings, so splitting on newlines restores the rows.
      if (i) bytes += '\n';
      bytes += QByteArray::fromStdString(lines[i].dump(-1, ' ', false, OJson::error_handler_t::replace));
    }
    // QSaveFile replaces the old file only in commit(), so an interrupted write leaves the earlier
    // reports in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(bytes);
    out.commit();
  } catch (...) {
  }
}

// A missing or unopenable file gives an empty list; a malformed row costs only itself.
QList<OJson> BootReportStore::readBootReports(const QString& path) {
  QList<OJson> out;
  try {
    QFile in(path);
    if (!in.exists() || !in.open(QIODevice::ReadOnly)) return out;
    const QList<QByteArray> rows = in.readAll().split('\n');
    for (const QByteArray& row : rows) {
      if (row.trimmed().isEmpty()) continue;
      // Anything may have written the file: a line is read as a reply from outside would be.
      std::optional<OJson> value = CheckedJson::parseOrdered(row.trimmed());
      if (value && value->is_object()) out.append(std::move(*value));
    }
  } catch (...) {
    // After an exception the result is empty, not a partial list.
    out.clear();
  }
  return out;
}

QList<OJson> BootReportStore::takeBootReports() {
  try {
    const QString path = file();
    if (path.isEmpty()) return {};
    QList<OJson> lines = readBootReports(path);
    // Removed before the caller sends anything, so a line whose send fails is not tried again at
    // the next start.
    if (!lines.isEmpty()) QFile::remove(path);
    return lines;
  } catch (...) {
    return {};
  }
}

void BootReportStore::reportDeferredFailures() {
  for (const OJson& line : takeBootReports()) {
    // Caught per line, so one that fails does not hold back the rest.
    try {
      QMap<QString, QString> tags{{QStringLiteral("delivery"), QStringLiteral("deferred")}};
      // Copies string fields only; a field that is absent or of another type leaves its tag out.
      auto copyTag = [&](const char* key, const QString& tag) {
        const auto it = line.find(key);
        if (it != line.end() && it->is_string()) tags.insert(tag, QString::fromStdString(it->get<std::string>()));
      };
      copyTag("boot_step", QStringLiteral("boot_step"));
      copyTag("error_type", QStringLiteral("error_type"));
      // Renamed because the build that sends the report may be newer than the one that failed.
      copyTag("app_version", QStringLiteral("failed_release"));
      OJson bootError = OJson::object();
      // A line without a time gets null here.
      bootError["ts"] = line.value("ts", OJson());
      // Lines written by older builds carry the detail unmasked.
      const auto detail = line.find("detail");
      // Text already masked passes through unchanged, as 192.*.*.17 does; a detail that is not a
      // string becomes null.
      bootError["detail"] = detail != line.end() && detail->is_string()
                                ? OJson(utf8(BootReport::maskAddresses(QString::fromStdString(detail->get<std::string>()))))
                                : OJson();
      tags.insert(QStringLiteral("boot_error"), compact(bootError));
      const auto resolve = line.find("endpoint_resolve");
      if (resolve != line.end() && resolve->is_object()) tags.insert(QStringLiteral("endpoint_resolve"), compact(*resolve));
      ErrorReporter::instance().captureMessage(QStringLiteral("boot.failed.deferred"), QStringLiteral("warning"), tags);
    } catch (...) {
    }
  }
}

}  // namespace vosk
