#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace vosk {

class InviteController;

// The transfer sheet's state: the typed amount, its error, and the submit steps that check it
// before the invite controller moves the commission.
class TransferForm : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY amountTextChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(qint64 available READ available NOTIFY availableChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
 public:
  TransferForm(InviteController* controller, QObject* parent = nullptr);

  QString amountText() const { return amountText_; }
  // An edit by the user: clears a shown error.
  void setAmountText(const QString& text);
  QString error() const { return error_; }
  qint64 available() const;
  bool busy() const;

  // The sheet's controller; once it is closed the form closes nothing more.
  Q_INVOKABLE void setSheet(QObject* sheet) {
    sheet_ = sheet;
    sheetSet_ = true;
  }
  Q_INVOKABLE void fillMax();
  Q_INVOKABLE void submit();
  QCoro::Task<void> submitTask();

 signals:
  void amountTextChanged();
  void errorChanged();
  void availableChanged();
  void busyChanged();
  // The transfer went through while the sheet was shown.
  void done();

 private:
  void setError(const QString& error);
  bool sheetShown() const;

  QPointer<InviteController> controller_;
  QPointer<QObject> sheet_;
  bool sheetSet_ = false;
  QString amountText_;
  QString error_;
};

}  // namespace vosk
