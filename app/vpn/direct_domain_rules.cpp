/*
 * Reduces pasted addresses to bare host names and decides which are acceptable. validate expects
 * the output of normalize, since it accepts lower-case letters only; sanitizeList runs the two in
 * that order. A refusal carries a translation key and parameters, which become readable text only
 * when text() is called.
 */
#include "app/vpn/direct_domain_rules.h"

#include "app/foundation/text_lookup.h"

#include <QRegularExpression>
#include <QSet>

namespace vosk {

namespace {
const QString kErrPrefix = QStringLiteral("vpn_settings.direct.err.");

DirectDomainError error(const char* kind, QList<QPair<QString, QString>> params = {}) {
  return {kErrPrefix + QLatin1String(kind), std::move(params)};
}

bool allDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

bool domainChars(QStringView text) {
  for (QChar c : text) {
    const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                    c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
    if (!ok) return false;
  }
  return !text.isEmpty();
}
}  // namespace

QString DirectDomainError::text() const { return TextLookup::text(key, params); }

QString DirectDomainRules::normalize(const QString& input) {
  static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*://"));
  QString s = input.trimmed().toLower();
  s.remove(scheme);
  const auto at = s.lastIndexOf(QLatin1Char('@'));
  if (at >= 0) s = s.mid(at + 1);
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#')) {
      s.truncate(i);
      break;
    }
  }
  // This runs after the path is cut, as a path may hold colons too. Requiring exactly one colon
  // keeps an IPv6 address from losing its last group, and "host:" keeps its colon because there
  // are no digits after it.
  if (s.count(QLatin1Char(':')) == 1) {
    const auto colon = s.indexOf(QLatin1Char(':'));
    if (allDigits(QStringView(s).mid(colon + 1))) s.truncate(colon);
  }
  if (s.startsWith(QLatin1String("*."))) s.remove(0, 2);
  qsizetype start = 0;
  while (start < s.size() && s.at(start) == QLatin1Char('.')) ++start;
  qsizetype end = s.size();
  while (end > start && s.at(end - 1) == QLatin1Char('.')) --end;
  return s.mid(start, end - start);
}

std::optional<DirectDomainError> DirectDomainRules::validate(const QString& s) {
  if (s.isEmpty()) return error("empty");
  if (s.size() > kMaxLength) return error("tooLong", {{QStringLiteral("max"), QString::number(kMaxLength)}});
  // Tested before the character check, which would otherwise report a "*" as merely invalid.
  if (s.contains(QLatin1Char('*'))) return error("wildcard");
  if (!domainChars(s) || s.startsWith(QLatin1Char('-')) || s.endsWith(QLatin1Char('-'))) return error("invalid");
  const QStringList labels = s.split(QLatin1Char('.'));
  if (labels.size() < 2) return error("bareTld");
  for (const QString& label : labels) {
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
      return error("invalid");
  }
  if (allDigits(labels.last())) return error("ip");
  return std::nullopt;
}

QStringList DirectDomainRules::sanitizeList(const QStringList& entries) {
  QStringList out;
  QSet<QString> seen;
  for (const QString& entry : entries) {
    // The limit counts accepted entries, so invalid ones and repeats do not use it up.
    if (out.size() >= kMaxEntries) break;
    const QString n = normalize(entry);
    if (validate(n) || seen.contains(n)) continue;
    seen.insert(n);
    out.append(n);
  }
  return out;
}

}  // namespace vosk
