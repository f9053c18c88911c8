/*
 * Reads IPv6 text into a 128-bit number and writes it back in one fixed spelling. canonical chains
 * the steps: parse, then expand to full groups, then compress, so two spellings of an address meet
 * in the same number before any text is made.
 */
#include "app/nodes/ipv6.h"

#include <QStringList>

namespace vosk {
namespace {

bool isHexGroup(const QString& g) {
  if (g.isEmpty() || g.size() > 4) return false;
  for (const QChar c : g) {
    const char16_t u = c.unicode();
    const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hex) return false;
  }
  return true;
}

// Splitting an empty text would give one empty group; the side of a leading or trailing "::" must
// give none.
QStringList groupsOf(const QString& part) { return part.isEmpty() ? QStringList() : part.split(QLatin1Char(':')); }

}  // namespace

std::optional<Uint128> Ipv6::parse(const QString& input) {
  QString text = input;
  if (text.size() >= 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
    text = text.mid(1, text.size() - 2);
  QStringList groups;
  if (!text.contains(QLatin1String("::"))) {
    groups = text.split(QLatin1Char(':'));
  } else {
    const QStringList parts = text.split(QLatin1String("::"));
    if (parts.size() > 2) return std::nullopt;
    const QStringList head = groupsOf(parts[0]);
    const QStringList tail = groupsOf(parts[1]);
    // "2001:db8::1" has two groups before and one after, so five zero groups are filled in. None
    // missing is accepted too.
    const qsizetype missing = 8 - head.size() - tail.size();
    if (missing < 0) return std::nullopt;
    groups = head;
    for (qsizetype i = 0; i < missing; ++i) groups.append(QStringLiteral("0"));
    groups += tail;
  }
  // Catches a text without "::" that has too few or too many groups.
  if (groups.size() != 8) return std::nullopt;
  Uint128 value = 0;
  for (const QString& g : groups) {
    if (!isHexGroup(g)) return std::nullopt;
    value = (value << 16) | Uint128(g.toUInt(nullptr, 16));
  }
  return value;
}

QString Ipv6::expand(Uint128 value) {
  QStringList groups;
  for (int shift = 112; shift >= 0; shift -= 16)
    groups.append(QStringLiteral("%1").arg(uint((value >> shift) & 0xffff), 4, 16, QLatin1Char('0')));
  return groups.join(QLatin1Char(':'));
}

QString Ipv6::compress(const QString& expanded) {
  QStringList groups = expanded.split(QLatin1Char(':'));
  for (QString& g : groups) {
    // The loop stops before the last digit, so "0000" becomes "0" and "0db8" becomes "db8".
    qsizetype i = 0;
    while (i + 1 < g.size() && g[i] == QLatin1Char('0')) ++i;
    g = g.mid(i);
    if (g.isEmpty()) g = QStringLiteral("0");
  }
  qsizetype bestStart = -1, bestLen = 0;
  for (qsizetype i = 0; i < groups.size();) {
    if (groups[i] != QLatin1String("0")) {
      ++i;
      continue;
    }
    qsizetype j = i;
    while (j < groups.size() && groups[j] == QLatin1String("0")) ++j;
    // Strictly longer, so the first of equal runs is shortened: 2001:db8:0:0:1:0:0:1 becomes
    // 2001:db8::1:0:0:1.
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  // A single zero group is written out, not shortened.
  if (bestLen < 2) return groups.join(QLatin1Char(':'));
  // Either side may be empty when the run touches an end; eight zero groups give just "::".
  return groups.mid(0, bestStart).join(QLatin1Char(':')) + QLatin1String("::") +
         groups.mid(bestStart + bestLen).join(QLatin1Char(':'));
}

QString Ipv6::text(Uint128 value) { return compress(expand(value)); }

QString Ipv6::canonical(const QString& text) {
  if (!text.contains(QLatin1Char(':'))) return text;
  const auto value = parse(text);
  // The class name is needed because the parameter hides the method text.
  return value ? Ipv6::text(*value) : text;
}

}  // namespace vosk
