#pragma once
#include <QObject>
#include <QString>

#include "app/foundation/clock.h"
#include "app/foundation/ui_host.h"

namespace vosk {

// One toast on screen: its text split into title and body, its kind, and the visibility
// switch that drives its fade (off when created, on after its first frame, off again when
// its time is up).
class AppToastEntry : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString message READ message CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString body READ body CONSTANT)
  Q_PROPERTY(QString type READ typeName CONSTANT)
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
  Q_PROPERTY(int displayMs READ displayMs CONSTANT)

 public:
  AppToastEntry(QString message, AppToastType type, int displayMs, QObject* parent = nullptr);

  QString message() const { return message_; }
  QString title() const { return title_; }
  QString body() const { return body_; }
  AppToastType type() const { return type_; }
  QString typeName() const;
  int displayMs() const { return displayMs_; }
  bool shown() const { return shown_; }
  void setShown(bool shown);

  TimerHandle timer;  // the display timer, then the fade-out wait

 signals:
  void shownChanged();

 private:
  QString message_, title_, body_;
  AppToastType type_;
  int displayMs_;
  bool shown_ = false;
};

}  // namespace vosk
