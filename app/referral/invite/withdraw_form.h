#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "app/service/models/site_config.h"

namespace vosk {

// The withdrawal sheet's state and steps: the payout methods and minimum of the site, the
// commission balance, the typed amount (filtered as typed and checked live) and account, and the
// submission that files the withdrawal as a support ticket.
class WithdrawForm : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList methods READ methods CONSTANT)
  Q_PROPERTY(QString selectedMethod READ selectedMethod NOTIFY selectedMethodChanged)
  Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
  Q_PROPERTY(QString accountText READ accountText WRITE setAccountText NOTIFY accountTextChanged)
  Q_PROPERTY(QString amountError READ amountError NOTIFY errorsChanged)
  Q_PROPERTY(QString accountError READ accountError NOTIFY errorsChanged)
  Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
  Q_PROPERTY(qint64 balance READ balance NOTIFY balanceChanged)
  Q_PROPERTY(qint64 minimum READ minimum CONSTANT)
  Q_PROPERTY(bool belowMinimum READ belowMinimum NOTIFY balanceChanged)
 public:
  static constexpr const char* kSheetUrl = "qrc:/referral/qml/invite/WithdrawSheet.qml";

  struct Dependencies {
    std::shared_ptr<const SiteConfig> site;
    // The user record's commission balance; none while no record is loaded.
    std::function<std::optional<qint64>()> commissionBalance;
    std::function<QCoro::Task<bool>(QString method, QString account, qint64 cents)> withdraw;
    // The user data, the tickets and the invite data, refreshed together after a submission.
    std::function<QCoro::Task<void>()> refreshAfter;
  };

  // `openedWith`: the commission the invite screen showed; it stands in while no user record is
  // loaded.
  WithdrawForm(Dependencies deps, qint64 openedWith, QObject* parent = nullptr);

  // Opens the sheet when the site allows withdrawals; else the error toast "withdraw.unavailable"
  // and false. The sheet's result: true after a submission.
  // `inviteController` reaches the sheet as its `controller` (reloaded after a submission).
  static QCoro::Task<bool> open(qint64 available, std::shared_ptr<const SiteConfig> site, QObject* inviteController = nullptr);

  QVariantList methods() const;
  QString selectedMethod() const { return selected_; }
  QString amountText() const { return amount_; }
  // An edit: characters other than digits and "." are dropped, then at most one "." and two
  // decimals are kept (else the old text stays); the live check follows.
  void setAmountText(const QString& text);
  QString accountText() const { return account_; }
  void setAccountText(const QString& text);
  QString amountError() const { return amountError_.value_or(QString()); }
  QString accountError() const { return accountError_.value_or(QString()); }
  bool submitting() const { return submitting_; }
  qint64 balance() const;
  qint64 minimum() const { return site_->withdrawLimitCents; }
  bool belowMinimum() const { return balance() < minimum(); }

  std::optional<QString> validate(bool allowEmpty) const;

  Q_INVOKABLE void setSheet(QObject* sheet) {
    sheet_ = sheet;
    sheetSet_ = true;
  }
  Q_INVOKABLE void selectMethod(const QString& value);
  Q_INVOKABLE void fillMax();
  Q_INVOKABLE void submit();
  QCoro::Task<void> submitTask();
  // The user record changed: the balance is read anew.
  void refreshBalance() { emit balanceChanged(); }

 signals:
  void selectedMethodChanged();
  void amountTextChanged();
  void accountTextChanged();
  void errorsChanged();
  void submittingChanged();
  void balanceChanged();
  // Submitted while the sheet was shown: it closes with true.
  void done();

 private:
  bool sheetShown() const;
  void setErrors(std::optional<QString> amount, std::optional<QString> account);
  void setSubmitting(bool value);

  Dependencies deps_;
  std::shared_ptr<const SiteConfig> site_;
  qint64 openedWith_;
  QString selected_;
  QString amount_;
  QString account_;
  std::optional<QString> amountError_;
  std::optional<QString> accountError_;
  bool submitting_ = false;
  QPointer<QObject> sheet_;
  bool sheetSet_ = false;
};

}  // namespace vosk
