#pragma once
// The request and reply records of the simulator's small HTTP/1.1 server.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace vosk::sim {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
  QByteArray method;
  QByteArray target;  // the request target exactly as received
  QString path;       // target up to '?', not decoded
  QByteArray query;   // encoded query after '?', empty when none
  HttpHeaders headers;  // names as received, in order
  QByteArray body;    // bytes exactly as received

  // First header with this name (case-insensitive); empty when absent.
  QByteArray header(QByteArrayView name) const;
  bool hasHeader(QByteArrayView name) const;
};

struct HttpResponse {
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  HttpHeaders headers;  // extra headers

  static QByteArray reasonPhrase(int status);
};

}  // namespace vosk::sim
