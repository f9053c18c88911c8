/*
 * Serves canned HTTP over loopback through Qt signals. Each accepted socket becomes a child of the
 * server and gets a number. Its bytes gather in a buffer of its own until a whole request is
 * there, which is then recorded and passed to the handler. Everything runs in the event loop, so a
 * test must run events for a request to be answered.
 */
#include "local_http_server.h"

namespace vosk::test {

LocalHttpServer::LocalHttpServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
}

LocalHttpServer::~LocalHttpServer() {
  server_.close();
  // Deleting an open socket emits disconnected, whose slot touches buffers_, so the signals are
  // cut first.
  for (QTcpSocket* socket : findChildren<QTcpSocket*>()) {
    socket->disconnect();
    delete socket;
  }
}

QString LocalHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

void LocalHttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    socket->setProperty("connection", ++accepted_);
    // With no readyRead slot and a one-byte buffer, unread data backs up until the client's writes
    // stall.
    if (readNothing_) {
      socket->setReadBufferSize(1);
      continue;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
      buffers_.remove(socket);
      socket->deleteLater();
    });
  }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket) {
  QByteArray& buffer = buffers_[socket];
  buffer += socket->readAll();
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    SeenRequest request;
    request.connection = socket->property("connection").toInt();
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      request.headers.insert(name, value);
      if (name == "content-length") length = value.toLongLong();
    }
    // With headerEnd 40 and length 10 the request needs 54 bytes. If fewer are there, nothing is
    // removed, and the next arrival parses it again from the start.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    requests_.append(request);

    const CannedReply reply = handler ? handler(request) : CannedReply{};
    if (reply.mode == CannedReply::Mode::silent) return;
    if (reply.mode == CannedReply::Mode::close) {
      // abort() emits disconnected at once, which removes this socket's entry from buffers_. The
      // buffer reference is then dangling, so the loop must end here.
      socket->abort();
      return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    out += reply.body;
    socket->write(out);
  }
}

}  // namespace vosk::test
