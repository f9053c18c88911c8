#pragma once
// A small HTTP/1.1 server over QTcpServer for the local provider stand-in: keep-alive,
// Content-Length bodies, bounded sizes, replies that may come later (or never, when a test asks
// for a dropped connection). Garbage on the wire is answered with a 4xx/5xx and a close.
#include "sim/provider/http_message.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>

class QTcpServer;
class QSslConfiguration;

namespace vosk::sim {

class HttpConnection;

// Settles one received request. Copies refer to the same request; the first send or drop wins
// and later calls (or calls after the peer went away) do nothing.
class HttpReplier {
 public:
  HttpReplier() = default;
  void send(const HttpResponse& response) const;
  // Closes the connection without any reply. HTTP clients may resend a request whose
  // connection closed before any reply byte arrived (QNetworkAccessManager does, twice).
  void drop() const;
  // Sends the head of a reply and part of its body, then closes: a connection broken in the
  // middle of the reply, which no client mistakes for a stale keep-alive connection.
  void cut() const;
  bool connected() const;

 private:
  friend class HttpConnection;
  HttpReplier(HttpConnection* connection, quint64 sequence);
  QPointer<QObject> connection_;  // an HttpConnection
  quint64 sequence_ = 0;
};

class HttpServer : public QObject {
  Q_OBJECT
 public:
  struct Limits {
    int maxHeadBytes = 32 * 1024;
    int maxHeaderCount = 100;
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    int maxConnections = 256;
    int idleTimeoutMs = 120'000;  // real time: only reclaims abandoned sockets
  };
  using Handler = std::function<void(const HttpRequest&, HttpReplier)>;

  explicit HttpServer(Handler handler, QObject* parent = nullptr);
  ~HttpServer() override;

  // Serves TLS with this configuration (its certificate and key) instead of plain HTTP. Call
  // before listen().
  void setTlsConfiguration(const QSslConfiguration& config);
  bool isTls() const { return tls_; }

  bool listen(const QHostAddress& address, quint16 port);
  void close();
  bool isListening() const;
  quint16 port() const;
  QHostAddress address() const;
  QString errorString() const;

  void setLimits(const Limits& limits) { limits_ = limits; }
  const Limits& limits() const { return limits_; }

  int connectionCount() const { return int(connections_.size()); }
  // Aborts every open connection (clients must reconnect).
  void closeAllConnections();

 private:
  friend class HttpConnection;
  void onNewConnection();
  void dispatch(const HttpRequest& request, HttpReplier replier) { handler_(request, std::move(replier)); }
  void forget(HttpConnection* connection) { connections_.remove(connection); }

  Handler handler_;
  Limits limits_;
  QTcpServer* tcp_;
  bool tls_ = false;
  QSet<HttpConnection*> connections_;
};

}  // namespace vosk::sim
