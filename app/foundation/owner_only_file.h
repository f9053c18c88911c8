#pragma once
#include <QByteArray>
#include <QString>

namespace vosk {

// Writes files that only the current user may read: the key file of the sealed store. The file
// is created with owner-only rights from the start (mode 0600 on POSIX whatever the umask; on
// Windows a protected ACL that grants the current user alone), filled, flushed and then moved
// over the target, so a crash never leaves a half-written file under the target name.
class OwnerOnlyFile {
 public:
  // Empty on success, else the error text.
  static QString write(const QString& path, const QByteArray& bytes);
};

}  // namespace vosk
