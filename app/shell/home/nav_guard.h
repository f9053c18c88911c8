#pragma once
#include <QObject>
#include <QVariantMap>

namespace vosk {

// Opens a route at most once per frame (two taps in one frame open it once); a route that is
// already current is not opened again. The QML singleton `NavGuard`.
class NavGuard : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Returns whether the route was opened.
  static bool open(const QString& route, const QVariantMap& args = {});
  Q_INVOKABLE bool openRoute(const QString& route, const QVariantMap& args = {}) { return open(route, args); }
};

}  // namespace vosk
