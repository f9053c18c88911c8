#pragma once
#include <QObject>
#include <QString>

namespace vosk {

// Route names the shell itself needs to recognise.
class AppRoutes : public QObject {
  Q_OBJECT

 public:
  static inline const QString kShell = QStringLiteral("/shell");

  explicit AppRoutes(QObject* parent = nullptr) : QObject(parent) {}
  // The signed-in tab shell: every route above it is popped to return to the tabs.
  Q_INVOKABLE static bool isShellRoute(const QString& routeName) { return routeName == kShell; }
};

}  // namespace vosk
