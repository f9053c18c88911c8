#include "sim/provider/http_connection.h"

#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace vosk::sim {
namespace {

// Acknowledges received data at once instead of after the delayed-ACK timer. A client that
// writes its request in pieces without TCP_NODELAY (QNetworkAccessManager writes the head and
// then 16 KB pieces of the body) holds each small piece until the previous one is acknowledged,
// so every delayed ACK stalls the upload by up to 40 ms. Linux leaves quick-ACK mode on its own,
// so it is asked for again after every read.
void acknowledgePromptly(QTcpSocket* socket) {
#ifdef Q_OS_LINUX
  const int one = 1;
  ::setsockopt(static_cast<int>(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#else
  Q_UNUSED(socket);
#endif
}

bool isTokenChar(char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
    case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool isToken(QByteArrayView s) {
  if (s.isEmpty()) return false;
  for (char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

// Visible ASCII only: no spaces, no control bytes, no bytes above 0x7e.
bool isTargetText(QByteArrayView s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return true;
}

bool isFieldValue(QByteArrayView s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
  }
  return true;
}

}  // namespace

HttpReplier::HttpReplier(HttpConnection* connection, quint64 sequence) : connection_(connection), sequence_(sequence) {}

void HttpReplier::send(const HttpResponse& response) const {
  if (auto* c = static_cast<HttpConnection*>(connection_.data())) c->respond(sequence_, response);
}

void HttpReplier::drop() const {
  if (auto* c = static_cast<HttpConnection*>(connection_.data())) c->drop(sequence_);
}

void HttpReplier::cut() const {
  if (auto* c = static_cast<HttpConnection*>(connection_.data())) c->cut(sequence_);
}

bool HttpReplier::connected() const {
  auto* c = static_cast<HttpConnection*>(connection_.data());
  return c && c->awaiting(sequence_);
}

HttpConnection::HttpConnection(QTcpSocket* socket, HttpServer* server)
    : QObject(server), socket_(socket), server_(server), limits_(server->limits()) {
  socket_->setParent(this);
  // A reply goes out in one write: its last piece must not wait for the client's ACK.
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  acknowledgePromptly(socket_);
  idle_.setSingleShot(true);
  idle_.setInterval(limits_.idleTimeoutMs);
  connect(&idle_, &QTimer::timeout, this, [this] {
    // A request being answered later (an injected delay) keeps its connection.
    if (busy_) {
      idle_.start();
      return;
    }
    abort();
  });
  connect(socket_, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
  connect(socket_, &QTcpSocket::disconnected, this, [this] {
    closing_ = true;
    deleteLater();
  });
  connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
      closing_ = true;
      deleteLater();
    }
  });
  idle_.start();
}

HttpConnection::~HttpConnection() {
  if (server_) server_->forget(this);
}

void HttpConnection::onReadyRead() {
  if (closing_) {
    socket_->readAll();
    return;
  }
  buffer_.append(socket_->readAll());
  acknowledgePromptly(socket_);
  idle_.start();
  // While a reply is pending, the next request may already arrive (pipelining); keep it, but
  // never more than one bounded request's worth.
  if (busy_) {
    if (buffer_.size() > limits_.maxHeadBytes + limits_.maxBodyBytes) abort();
    return;
  }
  processBuffer();
}

void HttpConnection::processBuffer() {
  processQueued_ = false;
  while (!busy_ && !closing_ && !buffer_.isEmpty()) {
    if (parseOne() != Step::dispatched) return;
  }
}

HttpConnection::Step HttpConnection::parseOne() {
  // Empty lines before a request line are tolerated.
  while (buffer_.startsWith("\r\n")) buffer_.remove(0, 2);
  if (buffer_.isEmpty()) return Step::incomplete;
  // A body that arrives in many reads: its head was checked on the first one.
  if (buffer_.size() < awaitedBytes_) return Step::incomplete;

  const qsizetype headEnd = buffer_.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (buffer_.size() > limits_.maxHeadBytes) {
      fail(431, "request head too large");
      return Step::failed;
    }
    return Step::incomplete;
  }
  if (headEnd + 4 > limits_.maxHeadBytes) {
    fail(431, "request head too large");
    return Step::failed;
  }

  const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
  QList<QByteArray> clean;
  clean.reserve(lines.size());
  for (const QByteArray& line : lines) {
    if (!line.endsWith('\r') && &line != &lines.last()) {
      fail(400, "bare line feed in request head");
      return Step::failed;
    }
    clean.append(line.endsWith('\r') ? line.chopped(1) : line);
  }

  HttpRequest request;
  const QList<QByteArray> parts = clean.first().split(' ');
  if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || !isTargetText(parts[1])) {
    fail(400, "malformed request line");
    return Step::failed;
  }
  const QByteArray& version = parts[2];
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    fail(version.startsWith("HTTP/") ? 505 : 400, "unsupported protocol version");
    return Step::failed;
  }
  request.method = parts[0];
  request.target = parts[1];
  if (!request.target.startsWith('/')) {
    fail(400, "request target must be an absolute path");
    return Step::failed;
  }
  const qsizetype q = request.target.indexOf('?');
  request.path = QString::fromLatin1(q < 0 ? request.target : request.target.left(q));
  request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);

  if (clean.size() - 1 > limits_.maxHeaderCount) {
    fail(431, "too many header fields");
    return Step::failed;
  }
  for (qsizetype i = 1; i < clean.size(); ++i) {
    const QByteArray& line = clean[i];
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
      fail(400, "malformed header field");  // also rejects obsolete line folding
      return Step::failed;
    }
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (!isFieldValue(value)) {
      fail(400, "malformed header value");
      return Step::failed;
    }
    request.headers.append({line.left(colon), value});
  }

  if (request.hasHeader("Transfer-Encoding")) {
    fail(501, "transfer codings are not supported; send Content-Length");
    return Step::failed;
  }
  qint64 length = 0;
  bool haveLength = false;
  for (const auto& [name, value] : request.headers) {
    if (name.compare("Content-Length", Qt::CaseInsensitive) != 0) continue;
    bool ok = !value.isEmpty() && value.size() <= 18;
    for (char c : value) ok = ok && c >= '0' && c <= '9';
    const qint64 n = ok ? value.toLongLong(&ok) : -1;
    if (!ok || (haveLength && n != length)) {
      fail(400, "invalid Content-Length");
      return Step::failed;
    }
    length = n;
    haveLength = true;
  }
  if (length > limits_.maxBodyBytes) {
    fail(413, "request body too large");
    return Step::failed;
  }

  const QByteArray connection = request.header("Connection").toLower();
  const bool keepAlive = version == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");

  const qint64 total = headEnd + 4 + length;
  if (buffer_.size() < total) {
    if (request.header("Expect").compare("100-continue", Qt::CaseInsensitive) == 0 &&
        buffer_.size() == headEnd + 4) {
      socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
    }
    awaitedBytes_ = total;
    return Step::incomplete;
  }
  awaitedBytes_ = 0;
  request.body = buffer_.mid(headEnd + 4, length);
  buffer_.remove(0, total);

  closeAfterReply_ = !keepAlive;
  busy_ = true;
  ++sequence_;
  if (server_) server_->dispatch(request, HttpReplier(this, sequence_));
  return Step::dispatched;
}

void HttpConnection::respond(quint64 sequence, const HttpResponse& response) {
  if (!busy_ || sequence != sequence_ || closing_) return;
  busy_ = false;
  write(response, closeAfterReply_);
  if (!closing_ && !buffer_.isEmpty() && !processQueued_) {
    // Answer the next pipelined request from the event loop, not from inside this reply.
    processQueued_ = true;
    QMetaObject::invokeMethod(this, &HttpConnection::processBuffer, Qt::QueuedConnection);
  }
}

void HttpConnection::drop(quint64 sequence) {
  if (!busy_ || sequence != sequence_) return;
  abort();
}

void HttpConnection::cut(quint64 sequence) {
  if (!busy_ || sequence != sequence_ || closing_) return;
  busy_ = false;
  socket_->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 4096\r\n\r\n{\"da");
  closeSoon();
}

void HttpConnection::abort() {
  if (closing_) return;
  closing_ = true;
  busy_ = false;
  socket_->abort();
  deleteLater();
}

void HttpConnection::fail(int status, const QByteArray& message) {
  HttpResponse response;
  response.status = status;
  response.body = "{\"message\":\"" + message + "\"}";
  busy_ = false;
  write(response, true);
}

void HttpConnection::write(const HttpResponse& response, bool close) {
  QByteArray out;
  out.reserve(response.body.size() + 256);
  out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + HttpResponse::reasonPhrase(response.status) + "\r\n";
  if (!response.contentType.isEmpty()) out += "Content-Type: " + response.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
  out += "\r\n";
  out += response.body;
  socket_->write(out);
  idle_.start();
  if (close) closeSoon();
}

void HttpConnection::closeSoon() {
  closing_ = true;
  buffer_.clear();
  // Let the reply leave before the close; disconnected() then deletes us.
  socket_->disconnectFromHost();
  if (socket_->state() == QAbstractSocket::UnconnectedState) deleteLater();
}

}  // namespace vosk::sim
