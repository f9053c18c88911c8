#pragma once
// Opening a verified installer with its default program: the platform's form (the Windows shell's
// association; elsewhere the file run as a program), or a recorder in tests.
#include <QList>
#include <QString>

namespace vosk {

class InstallerLauncher {
 public:
  struct Result {
    bool ok = false;
    QString type;  // what failed
    QString message;
  };
  virtual ~InstallerLauncher() = default;
  virtual Result open(const QString& path) = 0;

  static InstallerLauncher& platform();
};

class RecordingInstallerLauncher final : public InstallerLauncher {
 public:
  Result open(const QString& path) override {
    opened.append(path);
    return answer;
  }
  QList<QString> opened;
  Result answer{true, {}, {}};
};

}  // namespace vosk
