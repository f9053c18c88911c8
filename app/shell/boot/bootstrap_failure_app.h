#pragma once
#include "app/shell/i18n/app_translations.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>

namespace vosk {

// The controller of the boot-failure app: the minimal application shown instead of the root
// when the start itself failed. Its texts come from the translation table of the system locale
// (English when that is none of the five), then the English table, then the key. Retry and
// reset share one busy flag; a tap while busy is ignored.
class BootstrapFailureApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool resetDone READ resetDone NOTIFY resetDoneChanged)
  Q_PROPERTY(QString errorType READ errorType CONSTANT)
  Q_PROPERTY(QString locale READ locale CONSTANT)

 public:
  using Action = std::function<QCoro::Task<void>()>;
  using Confirm = std::function<QCoro::Task<bool>()>;

  // retry runs the bootstrap again; reset defaults to wiping both stores by their files and
  // recording the reset in the boot-failure marker.
  BootstrapFailureApp(QString errorType, Action retry, QObject* parent = nullptr);

  bool busy() const { return busy_; }
  bool resetDone() const { return resetDone_; }
  QString errorType() const { return errorType_; }
  QString locale() const { return locale_; }

  Q_INVOKABLE QString text(const QString& key) const;
  Q_INVOKABLE void retry();
  Q_INVOKABLE void resetLocalData();
  // The screen's confirmation dialog closed (true: the user confirmed the reset).
  Q_INVOKABLE void answerConfirm(bool confirmed);

  QCoro::Task<void> retryTask();
  QCoro::Task<void> resetLocalDataTask();

  // The locale whose table the failure app uses, from the operating system's locale.
  static QString localeForSystem();
  static const AppTranslations::Table& textsForSystemLocale();

  void setResetAction(Action reset) { reset_ = std::move(reset); }
  // How the reset is confirmed; by default the screen is asked (confirmRequested/answerConfirm).
  void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

 signals:
  void busyChanged();
  void resetDoneChanged();
  void confirmRequested();
  void confirmAnswered(bool confirmed);

 private:
  void setBusy(bool busy);
  QCoro::Task<bool> askScreen();

  QString errorType_;
  QString locale_;
  Action retry_;
  Action reset_;
  Confirm confirm_;
  bool busy_ = false;
  bool resetDone_ = false;
};

}  // namespace vosk
