#pragma once
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vosk {

// What a value editor dialog holds while it is open: the text being edited and the error of
// the last refused save. The dialog's content binds to it.
class ValueEditorState : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QString error READ error NOTIFY errorChanged)
  Q_PROPERTY(QString hint READ hint CONSTANT)
 public:
  ValueEditorState(QString text, QString hint, QObject* parent = nullptr)
      : QObject(parent), text_(std::move(text)), hint_(std::move(hint)) {}
  QString text() const { return text_; }
  void setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit textChanged();
  }
  QString error() const { return error_; }
  void setError(const QString& error) {
    if (error == error_) return;
    error_ = error;
    emit errorChanged();
  }
  QString hint() const { return hint_; }

 signals:
  void textChanged();
  void errorChanged();

 private:
  QString text_;
  QString error_;
  QString hint_;
};

// The value editor of a settings row: a dialog with the row's title, a digits-only field that
// starts with `text`, and save and cancel. Save awaits `save`, which answers the error text of a
// refused value (the dialog then stays open showing it) or none (the dialog closes). Opened at
// most once per frame. Completes with whether the value was saved.
struct ValueEditor {
  using Save = std::function<QCoro::Task<std::optional<QString>>(QString)>;
  static QCoro::Task<bool> edit(QString title, QString text, QString hint, Save save);
};

}  // namespace vosk
