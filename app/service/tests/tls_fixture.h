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

// Terminates TLS with the self-signed certificate and relays the plain bytes to a local HTTP
// server and back: the local provider reached over HTTPS, without a TLS listener of its own.
class TlsFront : public QObject {
  Q_OBJECT
 public:
  TlsFront(const SelfSigned& identity, quint16 backendPort);
  QString baseUrl() const;

 private:
  QSslServer server_;
  quint16 backendPort_;
};

// A TLS configuration that trusts the self-signed certificate (and nothing else).
QSslConfiguration trusting(const QSslCertificate& authority);

}  // namespace vosk::test
