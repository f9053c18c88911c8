#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace vosk {

// The state object behind a bottom sheet of the store: it learns which sheet shows it (the QML
// content hands over its `sheet`), knows whether that sheet is still shown after a wait, and
// closes it. Before a sheet is attached it counts as shown; once closed, for good.
class SheetModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  explicit SheetModel(QObject* parent = nullptr) : QObject(parent) {}

  QObject* sheet() const { return sheet_; }
  void setSheet(QObject* sheet);
  bool shown() const { return !closed_; }
  // Closes the sheet (its value: none).
  Q_INVOKABLE void closeSheet();
  bool busy() const { return busy_; }
  void setBusy(bool busy);

  // Shows the content at `url` in the shared bottom sheet, titled by `titleKey`, over a model
  // that this takes over; completes when the sheet closes. A flow started from the sheet keeps
  // its own copies: the model goes with the sheet.
  static QCoro::Task<void> show(SheetModel* model, const char* url, const char* titleKey);

 signals:
  void sheetChanged();
  void busyChanged();

 private:
  QPointer<QObject> sheet_;
  bool closed_ = false;
  bool busy_ = false;
};

}  // namespace vosk
