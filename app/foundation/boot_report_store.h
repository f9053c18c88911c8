#pragma once
#include <QList>
#include <QString>
#include <exception>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace vosk {

// `boot_reports.jsonl` in the application support folder: one JSON object per network-type
// boot failure (the newest 8), sent as deferred warnings after the next successful boot.
// Failures of the program itself go to the error reporter at once. No operation here fails its
// caller; all run on the UI thread, so two failures in quick succession each keep their line.
class BootReportStore {
 public:
  static constexpr int kMaxLines = 8;
  static constexpr int kDetailChars = 500;

  static QString fileName() { return QStringLiteral("boot_reports.jsonl"); }
  // The file in the support folder, or empty when there is none.
  static QString file();

  // A failed boot step. `raceReport` is the endpoint race report when one was made;
  // `appVersion` "<version>+<build>" when known.
  static void recordBootFailure(const std::exception_ptr& error, const QString& step,
                                const std::optional<nlohmann::ordered_json>& raceReport,
                                const QString& appVersion);
  static void appendBootReport(const nlohmann::ordered_json& line);
  static QList<nlohmann::ordered_json> readBootReports(const QString& file);
  // The lines, and the file deleted (left alone when it holds none).
  static QList<nlohmann::ordered_json> takeBootReports();
  // Sends each line taken as the warning "boot.failed.deferred"; a send that fails is dropped.
  static void reportDeferredFailures();
};

}  // namespace vosk
