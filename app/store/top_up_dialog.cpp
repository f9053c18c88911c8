/*
 * Lets a user top up a balance in whole units, shows the bonus an amount would earn and turns a
 * submitted amount into an order. The typed text is the single source: presets, bonus note and
 * submission each parse it again rather than keep a number beside it. The tiers arrive later
 * through loadTiers, and until then, or if loading fails, the same code answers with no bonus.
 * Both coroutines watch the dialog through a QPointer, since it can be destroyed while they wait.
 */
#include "app/store/top_up_dialog.h"

#include <QPointer>

#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/service/data/order_repository.h"
#include "app/store/order_placement.h"
#include "app/store/store_controller.h"
#include "app/store/store_feedback.h"
#include "app/store/store_purchases.h"
#include "app/store/store_top_up_sheet.h"

namespace vosk {
namespace {

// num ÷ den rounded half away from zero, for den > 0.
qint64 roundedDiv(__int128 num, __int128 den) {
  // Adding den to twice the magnitude before dividing by twice den rounds a half up: 5 ÷ 2 gives
  // (10 + 2) / 4 = 3. The sign is put back afterwards, so -5 ÷ 2 gives -3.
  const __int128 magnitude = ((num < 0 ? -num : num) * 2 + den) / (2 * den);
  return qint64(num < 0 ? -magnitude : magnitude);
}

}  // namespace

const QList<qint64>& TopUpDialog::presetCents() {
  static const QList<qint64> presets = {2000, 5000, 10000, 20000, 30000, 50000};
  return presets;
}

TopUpDialog::TopUpDialog(OrderRepository* repository, QObject* parent) : SheetModel(parent), repository_(repository) {}

void TopUpDialog::setAmountText(const QString& text) {
  if (text == amountText_) return;
  amountText_ = text;
  emit amountChanged();
  setErrorKey({});
}

void TopUpDialog::setErrorKey(const QString& key) {
  if (key == errorKey_) return;
  errorKey_ = key;
  emit errorChanged();
}

TopUpDialog::Amount TopUpDialog::parseAmount(const QString& text) {
  bool ok = false;
  const qint64 units = text.trimmed().toLongLong(&ok, 10);
  if (!ok || units <= 0) return {};
  // Checked before the multiplication: 18- and 19-digit entries fit 64 bits but their cents
  // would not.
  if (units >= (kLimitCents + 99) / 100) return {std::nullopt, true};
  // Reached with 99999 units at most, since the limit above works out at (9999999 + 99) / 100 =
  // 100000.
  return {units * 100, false};
}

std::optional<DepositTier> TopUpDialog::tierFor(const std::optional<QList<DepositTier>>& tiers, qint64 cents) {
  if (!tiers) return std::nullopt;
  // Walks from the back, so the highest threshold reached wins as long as the list ascends by
  // amount. With tiers at 5000 and 10000, 7500 cents gets the first.
  for (auto it = tiers->crbegin(); it != tiers->crend(); ++it)
    if (it->amount <= cents) return *it;
  return std::nullopt;
}

qint64 TopUpDialog::bonusCents(const DepositTier& tier, qint64 cents) {
  if (!tier.linear) return tier.bonus;
  if (tier.amount < 1) return 0;
  // Multiplying first, in 128 bits, keeps the precision without overflow: 9999 cents in a tier of
  // 500 per 10000 give 499.
  return qint64(__int128(cents) * tier.bonus / tier.amount);  // truncated toward zero
}

int TopUpDialog::bonusPercent(const DepositTier& tier, qint64 cents) {
  if (cents < 1) return 0;
  return int(roundedDiv(__int128(bonusCents(tier, cents)) * 100, cents));
}

int TopUpDialog::ladderPercent(const DepositTier& tier) {
  if (tier.amount < 1) return 0;
  return int(roundedDiv(__int128(tier.bonus) * 100, tier.amount));
}

QVariantList TopUpDialog::ladder() const {
  QVariantList rows;
  if (!tiers_) return rows;
  for (const DepositTier& tier : *tiers_)
    if (tier.ratio() > 0)
      rows.append(QVariantMap{{QStringLiteral("amount"), tier.amount}, {QStringLiteral("pct"), ladderPercent(tier)}});
  return rows;
}

QVariantList TopUpDialog::presets() const {
  const std::optional<qint64> cents = parseAmount(amountText_).cents;
  QVariantList rows;
  for (const qint64 preset : presetCents()) {
    const std::optional<DepositTier> tier = tierFor(tiers_, preset);
    const int pct = tier ? bonusPercent(*tier, preset) : 0;
    rows.append(QVariantMap{{QStringLiteral("cents"), preset},
                            {QStringLiteral("selected"), cents == preset},
                            {QStringLiteral("bonusPct"), pct >= 1 ? pct : 0}});
  }
  return rows;
}

QVariantMap TopUpDialog::bonusNote() const {
  const std::optional<qint64> cents = parseAmount(amountText_).cents;
  if (!cents) return {};
  const std::optional<DepositTier> tier = tierFor(tiers_, *cents);
  if (!tier || !(tier->ratio() > 0)) return {};
  return {{QStringLiteral("pct"), bonusPercent(*tier, *cents)}, {QStringLiteral("total"), *cents + bonusCents(*tier, *cents)}};
}

void TopUpDialog::choosePreset(qint64 cents) { setAmountText(QString::number(cents / 100)); }

QCoro::Task<void> TopUpDialog::loadTiers() {
  QPointer<TopUpDialog> self(this);
  std::optional<QList<DepositTier>> loaded;
  try {
    if (repository_) loaded = co_await repository_->depositTiers();
  } catch (...) {
    // No tiers: the top-up works without bonuses; nothing is said.
  }
  // The dialog may be gone after the wait, so no member is touched before this check.
  if (!self) co_return;
  tiers_ = std::move(loaded);
  loadingTiers_ = false;
  emit tiersChanged();
  // presets and bonusNote depend on the tiers but notify through amountChanged; without this their
  // bonuses would not show until the next edit.
  emit amountChanged();
}

void TopUpDialog::submit() { detachTask(submitTask(), QStringLiteral("top-up")); }

QCoro::Task<void> TopUpDialog::submitTask() {
  // The busy state is set before the wait below, so a second submit during an order ends here.
  if (busy()) co_return;
  const Amount amount = parseAmount(amountText_);
  if (amount.tooLarge) {
    setErrorKey(QString::fromLatin1("profile.topup.tooLarge"));
    co_return;
  }
  if (!amount.cents) {
    setErrorKey(QString::fromLatin1("profile.topup.invalid"));
    co_return;
  }
  QPointer<TopUpDialog> self(this);
  setBusy(true);
  setErrorKey({});
  OrderPlacement::Request request;
  request.planId = 0;
  request.depositAmount = *amount.cents;
  OrderPlacement::Sheet sheet;
  sheet.shown = [self] { return self && self->shown(); };
  sheet.close = [self] {
    if (self) self->closeSheet();
  };
  co_await OrderPlacement::run(repository_, std::move(request), std::move(sheet));
  if (self && self->shown()) setBusy(false);
}

QCoro::Task<void> WalletTopUp::open(OrderRepository* repository) {
  if (StoreController::isStoreChannel()) {
    if (auto* store = ServiceRegistry::instance().find<StorePurchases>()) {
      co_await StoreTopUpSheet::openForWallet(store);
      co_return;
    }
  }
  auto* model = new TopUpDialog(repository);
  // Not awaited, so the sheet need not wait for the tiers; loadingTiers stays true until they
  // arrive.
  detachTask(model->loadTiers(), QString::fromLatin1("deposit tiers"));
  co_await SheetModel::show(model, TopUpDialog::kUrl, "profile.topup.title");
}

}  // namespace vosk
