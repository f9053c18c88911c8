#pragma once
// A self-signed certificate for 127.0.0.1, made at run time, and a TLS server that uses it.
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>

namespace vosk::test {

struct SelfSigned {
  QSslCertificate certificate;
  QSslKey key;
  static SelfSigned make();
};

// Accepts TLS connections with the self-signed certificate and answers every request with
// 200 {"tls":true}.
class LocalTlsServer : public QObject {
  Q_OBJECT
 public:
  explicit LocalTlsServer(const SelfSigned& identity);
  QString baseUrl() const;

 private:
  QSslServer server_;
};

}  // namespace vosk::test
