#pragma once
// A throw-away certificate authority made per provider instance: one self-signed certificate for
// 127.0.0.1 and localhost that is both the authority the client is told to trust and the
// certificate the TLS listeners present.
#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace vosk::sim {

struct TestAuthority {
  QSslCertificate certificate;
  QSslKey key;
  QByteArray certificatePem() const { return certificate.toPem(); }
  // A server configuration presenting the certificate.
  QSslConfiguration serverConfiguration() const;
  // Throws std::runtime_error when OpenSSL fails.
  static TestAuthority make();
};

}  // namespace vosk::sim
