#pragma once
#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace vosk {

class ActivityService;
class UserService;

// The ongoing activities as cards and details, following the activity service and the user
// record (a plan that never expires turns time rewards into their one-time fallback).
class ActivityFeed : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
 public:
  ActivityFeed(ActivityService* activities, UserService* users, QObject* parent = nullptr);

  // Each card carries its index; detail(index) gives the detail sheet's content.
  QVariantList cards() const;
  Q_INVOKABLE QVariantMap detail(int index) const;
  bool loading() const;
  bool loaded() const;
  QString error() const;
  // The tab's first look: a refresh unless loaded or loading.
  Q_INVOKABLE void ensureLoaded();
  Q_INVOKABLE void refresh();

 signals:
  void changed();

 private:
  QPointer<ActivityService> activities_;
  QPointer<UserService> users_;
};

}  // namespace vosk
