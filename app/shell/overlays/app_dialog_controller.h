#pragma once
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <functional>

#include "app/foundation/ui_host.h"
#include "app/shell/common/completion.h"

namespace vosk {

// The state and buttons of one AppDialog: the confirm button (with or without an asynchronous
// action), the cancel link and the barrier. A failing action shows an error toast and leaves
// the dialog open and idle again; an action that outlives the dialog is dropped silently.
class AppDialogController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString confirmLabel READ confirmLabel CONSTANT)  // empty: "common.ok"
  Q_PROPERTY(QString cancelLabel READ cancelLabel CONSTANT)    // empty: no cancel link
  Q_PROPERTY(bool hasCancel READ hasCancel CONSTANT)
  Q_PROPERTY(bool destructive READ destructive CONSTANT)
  Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
  Q_PROPERTY(QString contentUrl READ contentUrl CONSTANT)
  Q_PROPERTY(QVariantMap contentProperties READ contentProperties CONSTANT)
  Q_PROPERTY(bool bare READ bare CONSTANT)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)

 public:
  enum class Kind { alert, confirm };
  AppDialogController(Kind kind, ConfirmOptions options, QObject* parent = nullptr);

  QString title() const { return options_.title; }
  QString message() const { return options_.body; }
  QString confirmLabel() const { return options_.confirmLabel; }
  QString cancelLabel() const { return cancelLabel_; }
  bool hasCancel() const { return kind_ == Kind::confirm && !options_.hideCancel; }
  bool destructive() const { return options_.destructive; }
  // Alerts never close on a tap outside; confirms only without an action.
  bool dismissible() const { return kind_ == Kind::confirm && !options_.action; }
  QString contentUrl() const { return options_.contentUrl; }
  QVariantMap contentProperties() const { return options_.contentProperties; }
  bool bare() const { return options_.bare && !options_.contentUrl.isEmpty(); }
  bool busy() const { return busy_; }
  bool isClosed() const { return result_.isCompleted(); }

  Q_INVOKABLE void confirmPressed();
  Q_INVOKABLE void cancelPressed();
  Q_INVOKABLE void barrierTapped();  // also the back key

  // Closes the dialog from outside (answering false), also while its action runs; the
  // action's outcome is then dropped.
  void closeFromOutside() { close(false); }

  // Awaits the dialog's answer: true when confirmed (and the action succeeded).
  Completion<bool> result() const { return result_; }

 signals:
  void busyChanged();
  void closedChanged();

 private:
  QCoro::Task<void> runAction();
  void close(bool result);

  Kind kind_;
  ConfirmOptions options_;
  QString cancelLabel_;
  bool busy_ = false;
  Completion<bool> result_;
};

}  // namespace vosk
