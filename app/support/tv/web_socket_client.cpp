/*
 * Runs one WebSocket connection at a time as a state machine driven by the socket's signals.
 * open() starts the TCP connect and a time limit, onTcpConnected() sends the upgrade request, and
 * onReadyRead() gives the bytes to readHandshake() until the reply is accepted and to readFrames()
 * afterwards. fail(), end() and abort() set state_ to closed before they touch the socket, so its
 * late signals are ignored. A slot may delete or abort the client, which is why the code checks
 * for both before it goes on after a signal.
 */
#include "app/support/tv/web_socket_client.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

namespace vosk {

using websocket::Opcode;

WebSocketClient::WebSocketClient(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this)) {
  // A peer on the local network: a system proxy would only stand in the way.
  socket_->setProxy(QNetworkProxy::NoProxy);
  connect(socket_, &QTcpSocket::connected, this, &WebSocketClient::onTcpConnected);
  connect(socket_, &QTcpSocket::readyRead, this, &WebSocketClient::onReadyRead);
  connect(socket_, &QTcpSocket::errorOccurred, this, &WebSocketClient::onTcpError);
  connect(socket_, &QTcpSocket::disconnected, this, &WebSocketClient::onTcpDisconnected);
}

WebSocketClient::~WebSocketClient() { abort(); }

void WebSocketClient::open(const QUrl& url, qint64 connectTimeoutMs) {
  abort();
  url_ = url;
  key_ = websocket::newKey();
  head_.clear();
  headSearchFrom_ = 0;
  // A fresh reader, since one that failed stays failed and half a message from the last connection
  // must not join the next.
  reader_ = websocket::FrameReader(kMaxMessageBytes);
  errorString_.clear();
  state_ = State::connecting;
  if (url.scheme() != QLatin1String("ws") || url.host().isEmpty()) {
    // Reported from the event loop, like every other failure, so the caller is listening.
    QMetaObject::invokeMethod(this, [this] { fail(QStringLiteral("not a ws:// address: ") + url_.toString()); }, Qt::QueuedConnection);
    return;
  }
  connectLimit_ = Clock::instance().schedule(connectTimeoutMs, this, [this] {
    if (state_ == State::connecting || state_ == State::handshaking) fail(QStringLiteral("Connection timed out"));
  });
  socket_->connectToHost(url.host(), quint16(url.port(80)));
}

void WebSocketClient::abort() {
  // Set before the socket is aborted, because QTcpSocket can emit disconnected() from inside that
  // call; onTcpDisconnected() then returns without a signal.
  state_ = State::closed;
  connectLimit_.cancel();
  socket_->abort();
}

void WebSocketClient::onTcpConnected() {
  if (state_ != State::connecting) return;
  state_ = State::handshaking;
  socket_->write(websocket::openingRequest(url_, key_));
}

void WebSocketClient::onReadyRead() {
  // The socket is drained in every state; bytes that come after the close are dropped.
  const QByteArray bytes = socket_->readAll();
  if (state_ == State::handshaking) {
    // The blank line may straddle the last read; nothing before that needs searching again.
    headSearchFrom_ = std::max<qsizetype>(0, head_.size() - 3);
    head_.append(bytes);
    readHandshake();
  } else if (state_ == State::open) {
    reader_.append(bytes);
    readFrames();
  }
}

bool WebSocketClient::readHandshake() {
  const qsizetype end = head_.indexOf("\r\n\r\n", headSearchFrom_);
  // A head over the limit fails whether or not its end has been found; up to the limit, more reads
  // are awaited.
  if (end < 0 || end > kMaxReplyHeadBytes) {
    if (head_.size() <= kMaxReplyHeadBytes) return true;
    fail(QStringLiteral("the reply head is too long"));
    return false;
  }
  const QString refusal = websocket::checkOpeningReply(QByteArrayView(head_).first(end), key_);
  if (!refusal.isEmpty()) {
    fail(refusal);
    return false;
  }
  // Frames may follow the head in the same read.
  reader_.append(QByteArrayView(head_).sliced(end + 4));
  head_.clear();
  state_ = State::open;
  connectLimit_.cancel();
  QPointer<WebSocketClient> self(this);
  emit connected();
  // The slot may have deleted the client, aborted it or opened it anew; in none of these cases may
  // the old frames be read.
  if (!self || state_ != State::open) return false;
  return readFrames();
}

bool WebSocketClient::readFrames() {
  QPointer<WebSocketClient> self(this);
  while (state_ == State::open) {
    std::optional<websocket::Incoming> incoming = reader_.next();
    if (!incoming) {
      if (!reader_.failed()) return true;
      fail(QStringLiteral("WebSocket protocol error: ") + reader_.failReason(), reader_.failCode());
      return false;
    }
    switch (incoming->opcode) {
      case Opcode::text:
        emit textMessageReceived(QString::fromUtf8(incoming->payload));
        break;
      case Opcode::binary:
        emit binaryMessageReceived(incoming->payload);
        break;
      case Opcode::ping:
        socket_->write(websocket::encodeClientFrame(Opcode::pong, incoming->payload));
        break;
      case Opcode::close:
        // The server's close is answered with its own code; then the connection is done.
        socket_->write(websocket::encodeClientFrame(Opcode::close, websocket::closePayload(incoming->closeCode)));
        // A close without a code has been answered with an empty payload. end() lets the socket
        // write that answer before it closes.
        end();
        return false;
      // Just a pong gets here, since the reader joins continuation frames into their message, and
      // it needs no answer.
      default:
        break;
    }
    if (!self) return false;
  }
  return false;
}

void WebSocketClient::onTcpError(QAbstractSocket::SocketError error) {
  if (state_ == State::idle || state_ == State::closed) return;
  // Not yet a failure: bytes may be left to read, and a connection that is open then ends without
  // errorOccurred().
  if (error == QAbstractSocket::RemoteHostClosedError) {
    onTcpDisconnected();
    return;
  }
  fail(socket_->errorString());
}

void WebSocketClient::onTcpDisconnected() {
  if (state_ == State::idle || state_ == State::closed) return;
  // What came with the end still counts.
  if (socket_->bytesAvailable() > 0) {
    QPointer<WebSocketClient> self(this);
    onReadyRead();
    if (!self || state_ == State::closed) return;
  }
  if (state_ == State::open) end();
  else fail(QStringLiteral("the server closed the connection during the opening handshake"));
}

void WebSocketClient::fail(const QString& reason, std::optional<quint16> closeCode) {
  if (state_ == State::idle || state_ == State::closed) return;
  const bool sendClose = state_ == State::open && closeCode.has_value();
  errorString_ = reason;
  // Closed before the signals go out, so that a second failure or the socket's own disconnected()
  // cannot report the end twice.
  state_ = State::closed;
  connectLimit_.cancel();
  if (sendClose) {
    socket_->write(websocket::encodeClientFrame(Opcode::close, websocket::closePayload(*closeCode)));
    socket_->disconnectFromHost();
  } else {
    socket_->abort();
  }
  QPointer<WebSocketClient> self(this);
  emit errorOccurred();
  if (self) emit disconnected();
}

void WebSocketClient::end() {
  state_ = State::closed;
  connectLimit_.cancel();
  socket_->disconnectFromHost();
  emit disconnected();
}

}  // namespace vosk
