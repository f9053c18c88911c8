/*
 * Turns failures and race reports into short, masked texts and sorts errors into clock-skew and
 * network cases. The error decisions start from what ErrorClassifier returns, while the texts are
 * rewritten by regular expressions in successive passes, each working on the output of the one
 * before. No state is kept between calls except the compiled patterns.
 */
#include "app/foundation/boot_report.h"

#include <QRegularExpression>
#include <QStringList>
#include <nlohmann/json.hpp>

#include "app/foundation/error_classifier.h"
#include "app/foundation/timeout_exception.h"

namespace vosk {

// The limit counts UTF-16 units and excludes the ellipsis: with n = 300, a text of 301 units also
// comes back with 301.
QString BootReport::truncate(const QString& text, int n) {
  if (text.size() <= n) return text;
  return text.left(n) + QStringLiteral("…");
}

namespace {

// Copies the gap before each match, then its replacement; last marks where the previous match
// ended. Replacements are not scanned again, and a text without matches comes back unchanged
// through the final append.
QString replaceEach(const QString& text, const QRegularExpression& pattern,
                    const std::function<QString(const QRegularExpressionMatch&)>& replace) {
  QString out;
  qsizetype last = 0;
  auto it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    out += replace(m);
    last = m.capturedEnd();
  }
  out += text.mid(last);
  return out;
}

}  // namespace

QString BootReport::maskAddresses(const QString& text) {
  static const QRegularExpression v4(QStringLiteral(R"(\b(\d{1,3})\.\d{1,3}\.\d{1,3}\.(\d{1,3})\b)"));
  static const QRegularExpression v6(QStringLiteral(
      R"(\b(?:[0-9a-fA-F]{1,4}:){4,}[0-9a-fA-F:]+\b|\b[0-9a-fA-F]{1,4}:[0-9a-fA-F:]*::[0-9a-fA-F:]+)"));
  static const QRegularExpression host(QStringLiteral(R"(\b[a-z0-9-]+(?:\.[a-z0-9-]+)+\b)"));
  static const QRegularExpression digits(QStringLiteral(R"(^\d+$)"));

  QString out = replaceEach(text, v4, [](const QRegularExpressionMatch& m) {
    return m.captured(1) + QStringLiteral(".*.*.") + m.captured(2);
  });
  // A clock time such as 12:34:56 has too few groups and no double colon, so it does not match.
  out = replaceEach(out, v6, [](const QRegularExpressionMatch& m) {
    const QStringList parts = m.captured(0).split(QLatin1Char(':'));
    return parts.first() + QStringLiteral(":*:") + parts.last();
  });
  out = replaceEach(out, host, [](const QRegularExpressionMatch& m) {
    const QStringList labels = m.captured(0).split(QLatin1Char('.'));
    // A version such as 1.4.2 looks like a host name but ends in a numeric label, so it is kept.
    if (digits.match(labels.last()).hasMatch()) return m.captured(0);
    if (labels.size() < 3) return QStringLiteral("***.***");
    return labels.first() + QStringLiteral(".***");
  });
  return out;
}

// Tolerates absent or wrongly typed fields by using defaults: an empty object gives "dns[]
// candidates=0 outcomes[] winner=none".
QString BootReport::dnsSummary(const nlohmann::ordered_json& report) {
  auto objectAt = [&](const char* key) -> const nlohmann::ordered_json* {
    if (!report.is_object()) return nullptr;
    const auto it = report.find(key);
    return it != report.end() && it->is_object() ? &*it : nullptr;
  };
  QStringList sources;
  if (const auto* dns = objectAt("dns_source")) {
    const auto* counts = objectAt("dns_count");
    for (const auto& [hostName, layer] : dns->items()) {
      // A host without an integer count is still listed, with 0.
      qint64 n = 0;
      if (counts) {
        const auto c = counts->find(hostName);
        if (c != counts->end() && c->is_number_integer()) n = c->get<qint64>();
      }
      const QString layerText = layer.is_string() ? QString::fromStdString(layer.get<std::string>()) : QStringLiteral("unknown");
      sources << QStringLiteral("%1=%2(%3)").arg(QString::fromStdString(hostName), layerText).arg(n);
    }
  }
  qint64 candidates = 0;
  if (report.is_object() && report.contains("candidates") && report["candidates"].is_number_integer())
    candidates = report["candidates"].get<qint64>();
  QStringList outcomes;
  if (const auto* o = objectAt("outcomes"))
    for (const auto& [outcome, count] : o->items())
      outcomes << QStringLiteral("%1:%2").arg(QString::fromStdString(outcome)).arg(count.is_number_integer() ? count.get<qint64>() : 0);
  QString winner = QStringLiteral("none");
  if (report.is_object() && report.contains("winner") && report["winner"].is_string())
    winner = QString::fromStdString(report["winner"].get<std::string>());
  return QStringLiteral("dns[%1] candidates=%2 outcomes[%3] winner=%4")
      .arg(sources.join(QLatin1Char(',')))
      .arg(candidates)
      .arg(outcomes.join(QLatin1Char(' ')), winner);
}

std::optional<QString> BootReport::apiErrorCode(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  return ErrorClassifier::classify(error).errorCode;
}

bool BootReport::isClockSkew(const std::exception_ptr& error, std::optional<qint64> ntpOffsetMs,
                             std::optional<qint64> ntpSyncAtMs, qint64 nowMs) {
  // A service code settles the question without any NTP data.
  const std::optional<QString> code = apiErrorCode(error);
  if (code && (*code == QLatin1String("APP_DEV_TIMESTAMP_SKEW") || *code == QLatin1String("APP_ENC_TIMESTAMP_SKEW")))
    return true;
  if (!ntpOffsetMs || !ntpSyncAtMs) return false;
  // A measurement older than ten minutes says too little about the clock now.
  if (nowMs - *ntpSyncAtMs > kNtpOffsetFreshMs) return false;
  const qint64 offset = *ntpOffsetMs;
  // The limits themselves do not count as skew: 60,000 ms is rejected, 60,001 ms goes on to the
  // text check.
  if (offset <= kSkewThresholdMs && offset >= -kSkewThresholdMs) return false;
  const QString t = ErrorClassifier::classify(error).message.toLower();
  // The sign must fit the text: an offset of +120,000 ms accepts "not yet valid" but not
  // "expired"; -120,000 ms does the reverse.
  if (t.contains(QLatin1String("not yet valid")) && offset > 0) return true;
  return t.contains(QLatin1String("certificate")) && t.contains(QLatin1String("expired")) && offset < 0;
}

// API exceptions count even when they carry a service code; the boot's failure handling takes
// those out itself.
bool BootReport::isNetworkFailure(const std::exception_ptr& error) {
  if (!error) return false;
  switch (ErrorClassifier::classify(error).kind) {
    case ErrorClass::Kind::apiException:
    case ErrorClass::Kind::httpClient:
    case ErrorClass::Kind::socket:
      return true;
    default:
      break;
  }
  // Time-outs have no case of their own above, so the exception itself is tested.
  return TimeoutException::holds(error);
}

}  // namespace vosk
