#pragma once
#include "app/service/models/user_info.h"

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <memory>

namespace vosk {

class ProfileAccountPort;
class ProfileCredentialsPort;

// The account maintenance actions: the three preferences, the subscription-token reset, the
// account deletion and the sign-out confirmation. The switches always show the stored user
// info: they move only when the refreshed record arrives.
class ProfileEditController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email NOTIFY userChanged)
  Q_PROPERTY(QString accountLine READ accountLine NOTIFY userChanged)
  Q_PROPERTY(bool anonymous READ anonymous NOTIFY userChanged)
  Q_PROPERTY(bool autoRenewal READ autoRenewal NOTIFY userChanged)
  Q_PROPERTY(bool remindExpire READ remindExpire NOTIFY userChanged)
  Q_PROPERTY(bool remindTraffic READ remindTraffic NOTIFY userChanged)
  Q_PROPERTY(QString savingKey READ savingKey NOTIFY savingKeyChanged)
  Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)

 public:
  static constexpr qint64 kSignOutDelayMs = 600;
  static constexpr const char* kDeleteSheetUrl = "qrc:/account/qml/DeleteAccountSheet.qml";

  ProfileEditController(std::shared_ptr<ProfileAccountPort> account, ProfileCredentialsPort* credentials, QObject* parent = nullptr);

  void setUser(std::shared_ptr<const UserInfo> user);

  QString email() const;
  // "Created: 2026-01-01  ·  Last sign-in: 2026-02-01"; empty without those dates.
  QString accountLine() const;
  bool anonymous() const { return user_ && user_->isAnonymous; }
  bool autoRenewal() const { return user_ && user_->autoRenewal == 1; }
  bool remindExpire() const { return user_ && user_->remindExpire == 1; }
  bool remindTraffic() const { return user_ && user_->remindTraffic == 1; }
  QString savingKey() const { return savingKey_; }
  bool deleting() const { return deleting_; }

  // key: "autoRenewal", "remindExpire" or "remindTraffic".
  Q_INVOKABLE void save(const QString& key, bool on);
  QCoro::Task<void> saveTask(QString key, bool on);

  Q_INVOKABLE void resetSubscribeToken(const QJSValue& onDone = QJSValue());
  QCoro::Task<void> resetSubscribeTokenTask();
  Q_INVOKABLE void openDeleteSheet(const QJSValue& onDone = QJSValue());
  // onDone(errorText): "" after a deletion (the sheet closes), else the field's error or
  // "failed" after the error toast.
  Q_INVOKABLE void deleteAccount(const QString& password, const QJSValue& onDone = QJSValue());
  // None when deleted (the success toast is shown, the remembered sign-in forgotten); else the
  // text to show under the field ("" when a toast said what failed).
  QCoro::Task<std::optional<QString>> deleteAccountTask(QString password);
  // After a deletion or a password change: 600 ms, then the sign-out.
  static QCoro::Task<void> signOutAfterDelay(std::shared_ptr<ProfileAccountPort> account);
  Q_INVOKABLE void confirmSignOut(const QJSValue& onDone = QJSValue());
  QCoro::Task<void> confirmSignOutTask();

 signals:
  void userChanged();
  void savingKeyChanged();
  void deletingChanged();

 private:
  void setSavingKey(const QString& key);
  void setDeleting(bool deleting);

  // Shared with the requests in flight: the page (and this controller) may go before they end.
  std::shared_ptr<ProfileAccountPort> account_;
  ProfileCredentialsPort* credentials_;
  std::shared_ptr<const UserInfo> user_;
  QString savingKey_;
  bool deleting_ = false;
};

}  // namespace vosk
