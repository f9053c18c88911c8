#pragma once
// A loopback HTTP server whose every answer the test writes byte by byte: whole replies, error
// statuses, replies cut short or stalled, bodies longer than announced, redirects. Each request's
// head is read before the script runs.
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace vosk::test {

class ScriptedHttpServer : public QObject {
 public:
  using Script = std::function<void(QTcpSocket* socket, const QByteArray& head)>;

  ScriptedHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
          if (buffer->contains("\r\n\r\n")) return;  // one request per connection
          *buffer += socket->readAll();
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          ++requests;
          heads.append(buffer->left(end));
          if (script) script(socket, buffer->left(end));
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  quint16 port() const { return server_.serverPort(); }

  // A whole reply: the status, the announced length (the body's own unless given) and the body.
  static void reply(QTcpSocket* socket, int status, const QByteArray& body, qint64 announced = -1,
                    const QByteArray& extraHeaders = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nConnection: close\r\n";
    head += "Content-Length: " + QByteArray::number(announced < 0 ? body.size() : announced) + "\r\n";
    head += extraHeaders + "\r\n";
    socket->write(head + body);
    socket->flush();
  }
  static void close(QTcpSocket* socket) { socket->disconnectFromHost(); }

  Script script;
  int requests = 0;
  QList<QByteArray> heads;

 private:
  QTcpServer server_;
};

}  // namespace vosk::test
