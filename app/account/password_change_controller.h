#pragma once
#include "app/shell/common/base_controller.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

namespace vosk {

class ProfileAccountPort;
class ProfileCredentialsPort;

// The change-password page: checks the three fields, sends the change, then (after the success
// toast and 600 ms) updates the remembered sign-in and signs out.
class PasswordChangeController : public BaseController {
  Q_OBJECT
  Q_PROPERTY(QString currentError READ currentError NOTIFY errorsChanged)
  Q_PROPERTY(QString newError READ newError NOTIFY errorsChanged)
  Q_PROPERTY(QString confirmError READ confirmError NOTIFY errorsChanged)

 public:
  static constexpr qint64 kSignOutDelayMs = 600;

  struct Errors {
    QString current, next, confirm;
    bool any() const { return !current.isEmpty() || !next.isEmpty() || !confirm.isEmpty(); }
  };

  PasswordChangeController(std::shared_ptr<ProfileAccountPort> account, ProfileCredentialsPort* credentials, QObject* parent = nullptr);

  QString currentError() const { return errors_.current; }
  QString newError() const { return errors_.next; }
  QString confirmError() const { return errors_.confirm; }

  // The texts exactly as typed: passwords are never trimmed.
  static Errors validate(const QString& current, const QString& next, const QString& confirm);
  // Empty, or "validator.required" for a blank text.
  static QString requiredError(const QString& text);

  Q_INVOKABLE void submit(const QString& current, const QString& next, const QString& confirm);
  QCoro::Task<void> submitTask(QString current, QString next, QString confirm);

 signals:
  void errorsChanged();

 private:
  void setErrors(Errors errors);

  // Shared with the requests in flight: the page (and this controller) may go before they end.
  std::shared_ptr<ProfileAccountPort> account_;
  ProfileCredentialsPort* credentials_;
  Errors errors_;
};

}  // namespace vosk
