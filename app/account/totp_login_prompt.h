#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

namespace vosk {

// The second-factor sheet of the sign-in: one six-digit code, sent through the callback (the
// login with that code). Success closes the sheet with true; a device-limit answer closes it
// with "deviceLimit" (the exception is kept here for the caller); any other failure shows the
// error toast and keeps the sheet open for another try.
class TotpLoginPrompt : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
 public:
  static constexpr int kDigits = 6;
  static inline const QString kDeviceLimitResult = QStringLiteral("deviceLimit");
  using Submit = std::function<QCoro::Task<void>(QString code)>;

  explicit TotpLoginPrompt(Submit submit, QObject* parent = nullptr);

  QString code() const { return code_; }
  // Keeps the digits only, at most six; any edit clears the error.
  void setCode(const QString& text);
  QString error() const { return error_; }
  bool busy() const { return busy_; }
  std::exception_ptr deviceLimit() const { return deviceLimit_; }

  Q_INVOKABLE void submit();
  QCoro::Task<void> submitAsync();

 signals:
  void codeChanged();
  void errorChanged();
  void busyChanged();
  // The sheet closes with this value (the QML content forwards it to its sheet).
  void closeRequested(const QVariant& value);

 private:
  void setError(const QString& error);
  void setBusy(bool busy);

  Submit submit_;
  QString code_;
  QString error_;
  bool busy_ = false;
  bool closed_ = false;
  std::exception_ptr deviceLimit_;
};

}  // namespace vosk
