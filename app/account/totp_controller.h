#pragma once
#include "app/shell/common/base_controller.h"

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QString>
#include <optional>
#include <memory>

namespace vosk {

class ProfileAccountPort;

// The two-factor page: set-up (the secret and its otpauth link, in memory only), the
// confirmation with a code from the authenticator, and the switch-off by code or password.
// Nothing here logs or shows the set-up reply.
class TotpController : public BaseController {
  Q_OBJECT
  Q_PROPERTY(bool settingUp READ settingUp NOTIFY setupChanged)
  Q_PROPERTY(QString secret READ secret NOTIFY setupChanged)
  Q_PROPERTY(QString otpauthUrl READ otpauthUrl NOTIFY setupChanged)
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)

 public:
  explicit TotpController(std::shared_ptr<ProfileAccountPort> account, QObject* parent = nullptr);

  // The set-up view shows while an otpauth link is held, even an empty one.
  bool settingUp() const { return otpauthUrl_.has_value(); }
  QString secret() const { return secret_.value_or(QString()); }
  QString otpauthUrl() const { return otpauthUrl_.value_or(QString()); }
  QString code() const { return code_; }
  void setCode(const QString& code);
  QString error() const { return error_; }

  Q_INVOKABLE void setup();
  Q_INVOKABLE void confirm();
  Q_INVOKABLE void cancelSetup();
  // onDone(bool switchedOff)
  Q_INVOKABLE void disable(const QString& password, const QString& code, const QJSValue& onDone = QJSValue());
  Q_INVOKABLE void copySecret();

  QCoro::Task<void> setupTask();
  QCoro::Task<void> confirmTask();
  QCoro::Task<bool> disableTask(std::optional<QString> password, std::optional<QString> code);

  // The disable sheet's input check: the error text, "" when the input may be sent.
  Q_INVOKABLE static QString disableInputError(bool passwordMode, const QString& text);

  void onClose() override { cancelSetup(); }

 signals:
  void setupChanged();
  void codeChanged();
  void errorChanged();

 private:
  void setError(const QString& error);
  void clearSetup();

  // Shared with the requests in flight: the page (and this controller) may go before they end.
  std::shared_ptr<ProfileAccountPort> account_;
  std::optional<QString> secret_;
  std::optional<QString> otpauthUrl_;
  QString code_;
  QString error_;
};

}  // namespace vosk
