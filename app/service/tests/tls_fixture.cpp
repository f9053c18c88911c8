#include "tls_fixture.h"

#include "sim/provider/test_authority.h"

#include <QSslSocket>

namespace vosk::test {

// The provider stand-in's per-instance authority: a self-signed certificate for 127.0.0.1.
SelfSigned SelfSigned::make() {
  const sim::TestAuthority authority = sim::TestAuthority::make();
  return SelfSigned{authority.certificate, authority.key};
}

LocalTlsServer::LocalTlsServer(const SelfSigned& identity) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(identity.certificate);
  config.setPrivateKey(identity.key);
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  server_.setSslConfiguration(config);
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        const QByteArray in = socket->readAll();
        if (!in.contains("\r\n\r\n")) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n{\"tls\":true}");
      });
    }
  });
}

QString LocalTlsServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }

}  // namespace vosk::test
