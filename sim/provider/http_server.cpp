/*
 * Accepts plain or TLS sockets and wraps each in an HttpConnection, which gets back to the handler
 * through dispatch(). The connections_ set is shared state: accepting adds to it, forget() removes
 * from it, and both the connection limit and closeAllConnections() rely on it.
 */
#include "sim/provider/http_server.h"

#include "sim/provider/http_connection.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

namespace vosk::sim {

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), tcp_(new QTcpServer(this)) {
  connect(tcp_, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() {
  // Connections are children; make sure none calls back into a half-destroyed server.
  for (HttpConnection* c : std::as_const(connections_)) c->disconnect();
  connections_.clear();
}

void HttpServer::setTlsConfiguration(const QSslConfiguration& config) {
  auto* server = new QSslServer(this);
  server->setSslConfiguration(config);
  // A TLS connection is handed over once its handshake is done.
  connect(server, &QSslServer::pendingConnectionAvailable, this, &HttpServer::onNewConnection);
  // Deleting the old listener also ends its signal connection and any port it had bound, so
  // listening has to start on the new one.
  delete tcp_;
  tcp_ = server;
  tls_ = true;
}

bool HttpServer::listen(const QHostAddress& address, quint16 port) { return tcp_->listen(address, port); }

void HttpServer::close() {
  tcp_->close();
  closeAllConnections();
}

bool HttpServer::isListening() const { return tcp_->isListening(); }
quint16 HttpServer::port() const { return tcp_->serverPort(); }
QHostAddress HttpServer::address() const { return tcp_->serverAddress(); }
QString HttpServer::errorString() const { return tcp_->errorString(); }

void HttpServer::closeAllConnections() {
  // Iterates over a copy, because forget() may change connections_ while connections are being
  // aborted.
  const auto all = connections_;
  for (HttpConnection* c : all) c->abort();
}

void HttpServer::onNewConnection() {
  while (QTcpSocket* socket = tcp_->nextPendingConnection()) {
    // Checked before the insert: with a limit of 256, the 257th socket is aborted and the loop
    // goes on draining the queue.
    if (connectionCount() >= limits_.maxConnections) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto* connection = new HttpConnection(socket, this);
    connections_.insert(connection);
  }
}

}  // namespace vosk::sim
