#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace vosk {

// The one-time view of the credentials a quick registration generated: each value and both
// together can be copied; only "saved" closes it (no cancel, no tap outside).
class QuickRegisterDialog : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString email READ email CONSTANT)
  Q_PROPERTY(QString password READ password CONSTANT)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
 public:
  static constexpr const char* kContentUrl = "qrc:/account/qml/QuickRegisterContent.qml";

  QuickRegisterDialog(QString email, QString password, QObject* parent = nullptr);

  QString email() const { return email_; }
  QString password() const { return password_; }
  bool shown() const { return shown_; }

  // "<auth.email>: <email>\n<auth.password>: <password>", no line feed at the end.
  QString allText() const;
  Q_INVOKABLE void copyEmail() { copy(email_, QStringLiteral("auth.quickRegister.copied")); }
  Q_INVOKABLE void copyPassword() { copy(password_, QStringLiteral("auth.quickRegister.copied")); }
  Q_INVOKABLE void copyAll() { copy(allText(), QStringLiteral("auth.quickRegister.copiedAll")); }

  // Opens the dialog and completes when it is closed; at once without a navigator.
  static QCoro::Task<void> show(QString email, QString password);

 signals:
  void shownChanged();

 private:
  void copy(const QString& text, const QString& toastKey);
  void setShown(bool shown);

  QString email_;
  QString password_;
  bool shown_ = false;
};

}  // namespace vosk
