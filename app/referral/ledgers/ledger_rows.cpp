/*
 * Formats balance and commission log entries as the maps a ledger card displays. Both kinds yield
 * the same keys (icon, title, subtitle, amount, positive and under), so one card layout can serve
 * either. The entry's type picks the icon and the title text, and the amount always carries a
 * sign. Nothing is cached: texts are looked up on each call.
 */
#include "app/referral/ledgers/ledger_rows.h"

#include "app/foundation/enum_names.h"
#include "app/foundation/format.h"
#include "app/foundation/text_lookup.h"

#include <limits>

namespace vosk {
namespace {

QString tr(const QString& key, const TextLookup::Params& params = {}) { return TextLookup::text(key, params); }

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a newly added type. Unknown types leave the switch and get the receipt icon.
QString balanceIcon(BalanceLogType type) {
  switch (type) {
    case BalanceLogType::recharge: return QStringLiteral("wallet");
    case BalanceLogType::commissionTransfer: return QStringLiteral("swap");
    case BalanceLogType::giftcard: return QStringLiteral("giftcard");
    case BalanceLogType::orderDeduct: return QStringLiteral("bag");
    case BalanceLogType::orderRefund: return QStringLiteral("undo");
    case BalanceLogType::autoRenewal: return QStringLiteral("autorenew");
    case BalanceLogType::adminAdjust: return QStringLiteral("admin");
    case BalanceLogType::legacyMigrate: return QStringLiteral("moveDown");
    case BalanceLogType::unknown: break;
  }
  return QStringLiteral("receipt");
}

QString commissionIcon(CommissionLogType type) {
  switch (type) {
    case CommissionLogType::earn: return QStringLiteral("payments");
    case CommissionLogType::withdraw: return QStringLiteral("bank");
    case CommissionLogType::withdrawRefund: return QStringLiteral("undo");
    case CommissionLogType::transfer: return QStringLiteral("swap");
    case CommissionLogType::adminAdjust: return QStringLiteral("admin");
    case CommissionLogType::unknown: break;
  }
  return QStringLiteral("receipt");
}

}  // namespace

// Puts an explicit sign before the formatted magnitude: 1250 gives "+" and the text for 1250, -300
// gives "-" and the text for 300. Zero gets a plus, matching the "positive" flag in both row maps.
QString LedgerRows::signedMoney(qint64 cents) {
  if (cents >= 0) return QStringLiteral("+") + Format::money(cents);
  // The magnitude of the most negative amount does not fit: keep Format's own minus then.
  if (cents == std::numeric_limits<qint64>::min()) return Format::money(cents);
  // Negation is defined here because the one value without a positive counterpart has already
  // returned.
  return QStringLiteral("-") + Format::money(-cents);
}

QVariantMap LedgerRows::balance(const BalanceLogEntry& e) {
  QString title;
  // An unknown type has no specific title, so the entry's own remark is shown when there is one.
  if (e.type == BalanceLogType::unknown)
    title = e.remark.isEmpty() ? tr(QStringLiteral("balanceLog.type.unknown")) : e.remark;
  else
    title = tr(QStringLiteral("balanceLog.type.") + enumValueName(e.type));
  // The time is the subtitle here and the balance after the change goes underneath; commission
  // rows put the reference in the subtitle and the time underneath.
  return {{QStringLiteral("icon"), balanceIcon(e.type)},
          {QStringLiteral("title"), title},
          {QStringLiteral("subtitle"), Format::dateTime(e.createdAt)},
          {QStringLiteral("amount"), signedMoney(e.amount)},
          {QStringLiteral("positive"), e.amount >= 0},
          {QStringLiteral("under"), tr(QStringLiteral("balanceLog.balance.after"), {{QStringLiteral("amount"), Format::money(e.balanceAfter)}})}};
}

// The reference starts as a dash and stays one when the type is unknown or the entry lacks the
// number its type would show.
QVariantMap LedgerRows::commission(const CommissionLogEntry& e) {
  QString ref = QStringLiteral("—");
  switch (e.type) {
    case CommissionLogType::earn:
      if (!e.tradeNo.isEmpty()) ref = tr(QStringLiteral("commissionLog.ref.order"), {{QStringLiteral("no"), e.tradeNo}});
      break;
    case CommissionLogType::withdraw:
    case CommissionLogType::withdrawRefund:
      // Withdrawals and their refunds refer to a ticket, the form in which a withdrawal is filed.
      // The id is dereferenced only when present.
      if (e.refId) ref = tr(QStringLiteral("commissionLog.ref.ticket"), {{QStringLiteral("id"), *e.refId}});
      break;
    case CommissionLogType::transfer: ref = tr(QStringLiteral("commissionLog.ref.transferToBalance")); break;
    case CommissionLogType::adminAdjust: ref = tr(QStringLiteral("commissionLog.ref.adminAdjust")); break;
    case CommissionLogType::unknown: break;
  }
  // Unlike a balance row, an unknown type has no remark to fall back on and takes its title from
  // its type key like the others.
  return {{QStringLiteral("icon"), commissionIcon(e.type)},
          {QStringLiteral("title"), tr(QStringLiteral("commissionLog.type.") + enumValueName(e.type))},
          {QStringLiteral("subtitle"), ref},
          {QStringLiteral("amount"), signedMoney(e.change)},
          {QStringLiteral("positive"), e.change >= 0},
          {QStringLiteral("under"), Format::dateTime(e.createdAt)}};
}

}  // namespace vosk
