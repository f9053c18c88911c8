#pragma once
#include <QByteArray>
#include <QString>

namespace vosk {

// An agreed session: the id the service sent, the derived AES-256-GCM key, the expiry (Unix s).
struct Session {
  QString sessionId;
  QByteArray key;
  qint64 expiresAt = 0;
};

}  // namespace vosk
