#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <exception>

namespace vosk {

class BootSteps;

// Brings the application from a cold start to its first working screen, and publishes what the
// splash screen shows: the current step, and after a failure its summary, a masked detail for
// copying and whether to offer a local data reset. Every failure is recorded (boot reports).
class BootOrchestrator : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
  Q_PROPERTY(QString errorSummary READ errorSummary NOTIFY errorSummaryChanged)
  Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
  Q_PROPERTY(bool offerReset READ offerReset NOTIFY offerResetChanged)

 public:
  static constexpr qint64 kReadyPauseMs = 160;
  static constexpr int kDetailTextChars = 300;

  explicit BootOrchestrator(BootSteps* steps, QObject* parent = nullptr);
  ~BootOrchestrator() override;

  QString status() const { return status_; }
  bool failed() const { return failed_; }
  QString errorSummary() const { return errorSummary_; }
  QString errorDetail() const { return errorDetail_; }
  bool copied() const { return copied_; }
  bool offerReset() const { return offerReset_; }
  int bootFailureCount() const { return bootFailureCount_; }

  void setStatus(const QString& key);

  // Never fails: every error ends in the failed state (or the clock-skew dialog).
  QCoro::Task<void> run();
  QCoro::Task<void> retry();
  // Called once the splash screen has shown its first frame: starts a run.
  Q_INVOKABLE void onReady();

  // The splash screen's actions.
  Q_INVOKABLE void copyErrorDetails();
  Q_INVOKABLE void retryPressed();
  Q_INVOKABLE void resetPressed();
  QCoro::Task<void> resetLocalData();

 signals:
  void statusChanged();
  void failedChanged();
  void errorSummaryChanged();
  void copiedChanged();
  void offerResetChanged();

 private:
  QCoro::Task<void> runSteps();
  QCoro::Task<void> handleFailure(std::exception_ptr error);
  QCoro::Task<void> showClockSkewDialog();
  void setFailed(bool failed);
  void setCopied(bool copied);
  void setOfferReset(bool offer);

  BootSteps* steps_;
  QString status_ = QStringLiteral("boot.initializing");
  bool failed_ = false;
  QString errorSummary_;
  QString errorDetail_;
  bool copied_ = false;
  bool offerReset_ = false;
  int bootFailureCount_ = 0;
  bool busy_ = false;  // a splash action runs
};

}  // namespace vosk
