#pragma once
// The TV stand-in's one port: small HTTP/1.1 requests (one per connection) and the WebSocket
// "/ws" upgrade on the same listener, loopback only.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <functional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace vosk::sim {

struct TvRequest {
  QByteArray method;
  QString path;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;
  QByteArray header(QByteArrayView name) const;
};

// Answers one request, now or later; a replier that is never used leaves the client waiting (a
// time-out), drop() closes the connection without a reply.
class TvReplier {
 public:
  TvReplier() = default;
  explicit TvReplier(QTcpSocket* socket);
  void send(int status, const QByteArray& body, const QByteArray& contentType = "application/json") const;
  void drop() const;
  bool connected() const;

 private:
  QPointer<QTcpSocket> socket_;
};

class TvListener : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const TvRequest&, TvReplier)>;

  explicit TvListener(Handler handler, QObject* parent = nullptr);
  ~TvListener() override;

  // Loopback addresses only.
  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const;
  void close();

 signals:
  void socketConnected(QWebSocket* socket);

 private:
  void onConnection();
  void onReadable(QTcpSocket* socket);

  Handler handler_;
  QTcpServer* server_;
  QWebSocketServer* sockets_;
};

}  // namespace vosk::sim
