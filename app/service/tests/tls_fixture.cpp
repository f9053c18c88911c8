/*
 * Runs small TLS servers on the loopback address: one answers with a fixed reply, the other
 * decrypts and relays the bytes to a plain HTTP backend. Both set up their listener through
 * listenWith and report the resulting port through baseUrl. All the work after that happens in
 * socket signals, so an event loop has to run while a client is connected.
 */
#include "tls_fixture.h"

#include "sim/provider/test_authority.h"

#include <QSslSocket>
#include <QTcpSocket>

namespace vosk::test {
namespace {
// Serves TLS with the certificate on an ephemeral loopback port.
void listenWith(QSslServer& server, const SelfSigned& identity) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(identity.certificate);
  config.setPrivateKey(identity.key);
  // The server asks clients for no certificate of their own.
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  server.setSslConfiguration(config);
  // Port 0 lets the system pick a free port; serverPort() tells which one it was.
  server.listen(QHostAddress::LocalHost, 0);
}
}  // namespace

// The provider stand-in's per-instance authority: a self-signed certificate for 127.0.0.1.
SelfSigned SelfSigned::make() {
  const sim::TestAuthority authority = sim::TestAuthority::make();
  return SelfSigned{authority.certificate, authority.key};
}

LocalTlsServer::LocalTlsServer(const SelfSigned& identity) {
  listenWith(server_, identity);
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
    // Loops because several connections may be waiting by the time the signal is handled.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, socket, [socket] {
        const QByteArray in = socket->readAll();
        if (!in.contains("\r\n\r\n")) return;
        // The Content-Length of 12 is the exact size of {"tls":true}, so the two have to change
        // together. The socket stays open after the reply.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 12\r\n\r\n{\"tls\":true}");
      });
    }
  });
}

QString LocalTlsServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }

TlsFront::TlsFront(const SelfSigned& identity, quint16 backendPort) : backendPort_(backendPort) {
  listenWith(server_, identity);
  connect(&server_, &QSslServer::pendingConnectionAvailable, this, [this] {
    while (QTcpSocket* front = server_.nextPendingConnection()) {
      front->setParent(this);
      // As a child of the front socket, the backend socket is deleted along with it.
      auto* back = new QTcpSocket(front);
      back->connectToHost(QHostAddress::LocalHost, backendPort_);
      // Bytes that arrive before the relay stands wait in the front socket's buffer.
      connect(back, &QTcpSocket::connected, front, [front, back] {
        if (front->bytesAvailable() > 0) back->write(front->readAll());
      });
      // Until the backend is connected the bytes are left unread, and the connected handler above
      // sends them on. Writing starts only after that.
      connect(front, &QTcpSocket::readyRead, back, [front, back] {
        if (back->state() == QAbstractSocket::ConnectedState) back->write(front->readAll());
      });
      connect(back, &QTcpSocket::readyRead, front, [front, back] { front->write(back->readAll()); });
      // When the backend closes, the client side closes too, after the data already written to it
      // has gone out.
      connect(back, &QTcpSocket::disconnected, front, [front] { front->disconnectFromHost(); });
      connect(front, &QTcpSocket::disconnected, front, [front, back] {
        back->disconnectFromHost();
        // Deferred because front is the object sending this signal and must outlive its handler.
        front->deleteLater();
      });
    }
  });
}

QString TlsFront::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()); }

QSslConfiguration trusting(const QSslCertificate& authority) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  // Replaces the default list instead of adding to it, so certificates from public authorities are
  // refused.
  config.setCaCertificates({authority});
  return config;
}

}  // namespace vosk::test
