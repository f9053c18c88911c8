/*
 * Serves HTTP requests and WebSocket upgrades from one TCP port. onConnection() ties each accepted
 * socket to onReadable(), which peeks until the head is complete, then either hands the unread
 * socket to the WebSocket server or waits for the body and calls the handler. The handler gets a
 * TvReplier that it may keep and use later; send() writes the answer and closes the connection.
 */
#include "sim/tv/tv_listener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace vosk::sim {
namespace {

constexpr qsizetype kMaxHead = 16 * 1024;
constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

QByteArray reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

QByteArray TvRequest::header(QByteArrayView name) const {
  // The first match wins, and a missing header looks the same as an empty one.
  for (const auto& h : headers)
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
  return {};
}

TvReplier::TvReplier(QTcpSocket* socket) : socket_(socket) {}

// The QPointer clears itself when the socket is deleted, so a late send() after the client has
// left does nothing.
bool TvReplier::connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

void TvReplier::send(int status, const QByteArray& body, const QByteArray& contentType) const {
  if (!connected()) return;
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
  if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
  head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
  socket_->write(head + body);
  // This closes only once the queued bytes are written, whereas abort() in drop() discards them.
  socket_->disconnectFromHost();
}

void TvReplier::drop() const {
  if (socket_) socket_->abort();
}

TvListener::TvListener(Handler handler, QObject* parent)
    : QObject(parent),
      handler_(std::move(handler)),
      server_(new QTcpServer(this)),
      sockets_(new QWebSocketServer(QStringLiteral("vosk-tv"), QWebSocketServer::NonSecureMode, this)) {
  connect(server_, &QTcpServer::newConnection, this, &TvListener::onConnection);
  // This server never listens itself; its connections come from handleConnection() in
  // onReadable().
  connect(sockets_, &QWebSocketServer::newConnection, this, [this] {
    while (QWebSocket* socket = sockets_->nextPendingConnection()) emit socketConnected(socket);
  });
}

TvListener::~TvListener() { close(); }

bool TvListener::listen(const QHostAddress& address, quint16 port) {
  if (!address.isLoopback()) return false;
  return server_->listen(address, port);
}

quint16 TvListener::port() const { return server_->serverPort(); }

void TvListener::close() {
  server_->close();
  sockets_->close();
}

void TvListener::onConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied each time.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
}

void TvListener::onReadable(QTcpSocket* socket) {
  // Peeked, not read: a WebSocket upgrade goes to the socket server with its handshake intact.
  const QByteArray seen = socket->peek(kMaxHead + kMaxBody);
  const qsizetype end = seen.indexOf("\r\n\r\n");
  if (end < 0) {
    // A head still unfinished beyond 16 KiB is cut off, so a client cannot make the buffer grow
    // without end.
    if (seen.size() > kMaxHead) socket->abort();
    return;
  }
  TvRequest request;
  // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
  const QList<QByteArray> lines = seen.left(end).split('\n');
  const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
  if (first.size() < 2) {
    socket->abort();
    return;
  }
  request.method = first[0];
  const QByteArray target = first[1];
  request.path = QString::fromLatin1(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0) request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  if (request.header("Upgrade").toLower() == "websocket") {
    // Stops onReadable() for this socket before the handover. The deleteLater connection stays,
    // since its receiver is the socket itself.
    disconnect(socket, nullptr, this, nullptr);
    if (request.path == QLatin1String("/ws")) {
      // Takes the socket out of the TCP server's ownership, so that server no longer deletes it as
      // a child.
      socket->setParent(nullptr);
      sockets_->handleConnection(socket);
    } else {
      TvReplier(socket).send(404, {});
    }
    return;
  }
  bool ok = false;
  const qint64 length = request.header("Content-Length").isEmpty() ? 0 : request.header("Content-Length").toLongLong(&ok);
  // No Content-Length means an empty body; a value that is not a number, is negative or exceeds 16
  // MiB drops the connection.
  if ((!request.header("Content-Length").isEmpty() && !ok) || length < 0 || length > kMaxBody) {
    socket->abort();
    return;
  }
  // The 4 is the blank line's length: with the head ending at 100 and a body of 50, 154 bytes are
  // needed. Nothing has been consumed, so the next readyRead parses again from the start.
  if (seen.size() < end + 4 + length) return;  // the rest of the body is still on its way
  socket->read(end + 4 + length);
  request.body = seen.mid(end + 4, length);
  // Later bytes on this connection no longer start a second request, even while the handler's
  // answer is pending.
  disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
  handler_(request, TvReplier(socket));
}

}  // namespace vosk::sim
