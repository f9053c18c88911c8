#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for the transport tests: it records each request and
// answers through a handler, or stays silent, or closes the connection.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace vosk::test {

struct SeenRequest {
  QByteArray method;
  QByteArray target;  // path and query as sent
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
  int connection = 0;  // which accepted connection carried it, counted from 1
};

struct CannedReply {
  enum class Mode { answer, silent, close };
  Mode mode = Mode::answer;
  int status = 200;
  QByteArray body = "{}";
  QByteArray contentType = "application/json";
  QList<std::pair<QByteArray, QByteArray>> headers;  // sent besides the type and length
};

class LocalHttpServer : public QObject {
  Q_OBJECT
 public:
  LocalHttpServer();
  ~LocalHttpServer() override;
  QString baseUrl() const;
  quint16 port() const { return server_.serverPort(); }
  // Answers every request; the default answers 200 with {}.
  std::function<CannedReply(const SeenRequest&)> handler;
  const QList<SeenRequest>& requests() const { return requests_; }
  // Accepts connections but never reads from them (for the send time-out).
  void setReadNothing(bool on) { readNothing_ = on; }

 private:
  void onConnection();
  void onReadyRead(QTcpSocket* socket);
  QTcpServer server_;
  QList<SeenRequest> requests_;
  QMap<QTcpSocket*, QByteArray> buffers_;
  int accepted_ = 0;
  bool readNothing_ = false;
};

}  // namespace vosk::test
