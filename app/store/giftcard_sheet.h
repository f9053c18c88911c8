#pragma once
#include <QCoro/QCoroTask>
#include <QVariantMap>

#include "app/service/models/giftcard_reward.h"
#include "app/store/sheet_model.h"

namespace vosk {

class UserRepository;
class UserService;

// The gift-card form: a code of letters and digits (the blanks and hyphens of the printed
// form are dropped), redeemed with the service; success closes the sheet, refreshes the
// account and shows what the card gave.
class GiftcardSheet : public SheetModel {
  Q_OBJECT
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
  Q_PROPERTY(QString errorKey READ errorKey NOTIFY errorChanged)

 public:
  static constexpr const char* kUrl = "qrc:/store/qml/GiftcardSheet.qml";
  static constexpr const char* kRewardUrl = "qrc:/store/qml/GiftcardRewardDialog.qml";
  static constexpr int kMaxLength = 64;

  // What the redemption and the reward dialog go through; the registered services by default.
  struct Ports {
    std::function<QCoro::Task<GiftcardReward>(QString)> redeem;
    std::function<QCoro::Task<void>()> refresh;
    std::function<QCoro::Task<void>(GiftcardReward)> showReward;
  };

  explicit GiftcardSheet(Ports ports = {}, QObject* parent = nullptr);

  QString code() const { return code_; }
  void setCode(const QString& code);
  QString errorKey() const { return errorKey_; }

  // The code to send, or none when it breaks the local rules: trimmed, without blanks and
  // hyphens, 1 to 64 ASCII letters and digits.
  static std::optional<QString> normalized(const QString& typed);
  // The reward dialog's row: icon, labelKey, value, valueKey, days (bool), accent (bool).
  static QVariantMap rewardRow(const GiftcardReward& reward);

  Q_INVOKABLE void redeem();
  QCoro::Task<void> redeemTask();

  // Shows the sheet in the shared bottom sheet; completes when it closes.
  static QCoro::Task<void> show();
  static QCoro::Task<void> showReward(GiftcardReward reward);

 signals:
  void codeChanged();
  void errorChanged();

 private:
  void setErrorKey(const QString& key);

  Ports ports_;
  QString code_;
  QString errorKey_;
};

}  // namespace vosk
