#pragma once
#include <QCoro/QCoroTask>
#include <QList>
#include <QVariantList>
#include <optional>

#include "app/service/models/deposit_tier.h"
#include "app/store/sheet_model.h"

namespace vosk {

class OrderRepository;

// The balance top-up: a whole amount, typed or picked from the presets, with the service's
// bonus tiers; it places a deposit order and opens its checkout. Money in integer cents only.
class TopUpDialog : public SheetModel {
  Q_OBJECT
  Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountChanged)
  Q_PROPERTY(QString errorKey READ errorKey NOTIFY errorChanged)
  Q_PROPERTY(bool loadingTiers READ loadingTiers NOTIFY tiersChanged)
  // [{amount (cents), pct}] of the tiers that give a bonus, in list order.
  Q_PROPERTY(QVariantList ladder READ ladder NOTIFY tiersChanged)
  // [{cents, selected, bonusPct (0: no badge)}].
  Q_PROPERTY(QVariantList presets READ presets NOTIFY amountChanged)
  // The bonus note for the typed amount: {pct, total (cents)}; empty without a bonus.
  Q_PROPERTY(QVariantMap bonusNote READ bonusNote NOTIFY amountChanged)

 public:
  static constexpr const char* kUrl = "qrc:/store/qml/TopUpDialog.qml";
  static constexpr qint64 kLimitCents = 9'999'999;  // 99999 whole units is the largest entry
  static const QList<qint64>& presetCents();

  explicit TopUpDialog(OrderRepository* repository, QObject* parent = nullptr);

  QString amountText() const { return amountText_; }
  void setAmountText(const QString& text);
  QString errorKey() const { return errorKey_; }
  bool loadingTiers() const { return loadingTiers_; }
  QVariantList ladder() const;
  QVariantList presets() const;
  QVariantMap bonusNote() const;
  const std::optional<QList<DepositTier>>& tiers() const { return tiers_; }

  // Whole units as typed → cents; none for empty, non-numeric, zero or negative text, and for
  // a number beyond 64 bits. Amounts at or above the limit are answered without multiplying,
  // so no entry overflows.
  struct Amount {
    std::optional<qint64> cents;
    bool tooLarge = false;
  };
  static Amount parseAmount(const QString& text);
  // The last tier whose amount is at most the cents; none without tiers.
  static std::optional<DepositTier> tierFor(const std::optional<QList<DepositTier>>& tiers, qint64 cents);
  // The tier's bonus for an amount: a share of it for a linear tier (truncated), else fixed.
  static qint64 bonusCents(const DepositTier& tier, qint64 cents);
  // bonus × 100 ÷ cents, rounded half away from zero; 0 below one cent.
  static int bonusPercent(const DepositTier& tier, qint64 cents);
  // A tier's own rate in whole percent, for the ladder.
  static int ladderPercent(const DepositTier& tier);

  Q_INVOKABLE void choosePreset(qint64 cents);
  Q_INVOKABLE void submit();
  QCoro::Task<void> loadTiers();
  QCoro::Task<void> submitTask();

 signals:
  void amountChanged();
  void errorChanged();
  void tiersChanged();

 private:
  void setErrorKey(const QString& key);

  OrderRepository* repository_;
  QString amountText_;
  QString errorKey_;
  bool loadingTiers_ = true;
  std::optional<QList<DepositTier>> tiers_;
};

// The top-up's entry: the profile's balance card and the activity centre's recharge offers.
class WalletTopUp {
 public:
  // The store's products in the store channel, else the amount sheet (this build always sells
  // directly); completes when the sheet closes.
  static QCoro::Task<void> open(OrderRepository* repository);
};

}  // namespace vosk
