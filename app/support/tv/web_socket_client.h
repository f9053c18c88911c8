#pragma once
// A small WebSocket client over a plain TCP socket (ws:// only), enough for a peer that pushes
// messages: the opening handshake, reading messages, answering pings and the server's close.
// Every connection that the caller does not abort ends with exactly one disconnected(), after
// errorOccurred() when it failed (refused, timed out, a bad handshake reply, a protocol error).
#include <QAbstractSocket>
#include <QObject>
#include <QUrl>

#include "app/foundation/clock.h"
#include "app/support/tv/web_socket_frames.h"

class QTcpSocket;

namespace vosk {

class WebSocketClient : public QObject {
  Q_OBJECT
 public:
  // Larger messages fail the connection (close code 1009): the peer's events are a few kB.
  static constexpr qint64 kMaxMessageBytes = 1 << 20;
  // A reply head that has not ended by then is no WebSocket server.
  static constexpr int kMaxReplyHeadBytes = 16 * 1024;

  explicit WebSocketClient(QObject* parent = nullptr);
  ~WebSocketClient() override;

  // Connects to ws://host[:port]/path; the TCP connect and the opening handshake together must
  // be done within connectTimeoutMs on the application's clock.
  void open(const QUrl& url, qint64 connectTimeoutMs);
  // Drops the connection at once, without a signal.
  void abort();
  bool isConnected() const { return state_ == State::open; }
  QString errorString() const { return errorString_; }

 signals:
  void connected();
  void textMessageReceived(const QString& message);
  void binaryMessageReceived(const QByteArray& message);
  void errorOccurred();
  void disconnected();

 private:
  enum class State { idle, connecting, handshaking, open, closed };

  void onTcpConnected();
  void onReadyRead();
  void onTcpError(QAbstractSocket::SocketError error);
  void onTcpDisconnected();
  // Returns false once the connection ended (and the caller must not touch it any more).
  bool readHandshake();
  bool readFrames();
  // Sends our close (when a code is given and the connection is open) and ends the connection.
  void fail(const QString& reason, std::optional<quint16> closeCode = std::nullopt);
  void end();

  QTcpSocket* socket_;
  QUrl url_;
  State state_ = State::idle;
  QByteArray key_;
  QByteArray head_;
  qsizetype headSearchFrom_ = 0;
  websocket::FrameReader reader_{kMaxMessageBytes};
  TimerHandle connectLimit_;
  QString errorString_;
};

}  // namespace vosk
