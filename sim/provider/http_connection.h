#pragma once
// One accepted TCP connection of HttpServer: parses requests one at a time (pipelined bytes
// wait in the buffer until the previous reply went out) and writes the replies.
#include "sim/provider/http_server.h"

#include <QTimer>

class QTcpSocket;

namespace vosk::sim {

class HttpConnection : public QObject {
  Q_OBJECT
 public:
  HttpConnection(QTcpSocket* socket, HttpServer* server);
  ~HttpConnection() override;

  void respond(quint64 sequence, const HttpResponse& response);
  void drop(quint64 sequence);
  void cut(quint64 sequence);
  void abort();
  bool awaiting(quint64 sequence) const { return busy_ && sequence == sequence_; }

 private:
  enum class Step { incomplete, dispatched, failed };
  void onReadyRead();
  void processBuffer();
  Step parseOne();
  void fail(int status, const QByteArray& message);
  void write(const HttpResponse& response, bool close);
  void closeSoon();

  QTcpSocket* socket_;
  QPointer<HttpServer> server_;
  HttpServer::Limits limits_;
  QByteArray buffer_;
  qint64 awaitedBytes_ = 0;  // the whole request once its head said how long it is
  QTimer idle_;
  bool busy_ = false;      // a request was dispatched and has not been answered
  bool closing_ = false;   // no more requests are read
  bool closeAfterReply_ = false;
  bool processQueued_ = false;
  quint64 sequence_ = 0;
};

}  // namespace vosk::sim
