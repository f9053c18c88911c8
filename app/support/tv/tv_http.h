#pragma once
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>
#include <stdexcept>

#include "app/service/transport/json_text.h"

class QNetworkAccessManager;

namespace vosk {

// A failed request to the TV: no connection, a time-out, or a status outside 200..299 (then
// with the status and the reply's JSON object, when it sent one).
class TvHttpError : public std::runtime_error {
 public:
  enum class Kind { connection, connectTimeout, receiveTimeout, status };
  TvHttpError(Kind kind, const QString& message, std::optional<int> status = std::nullopt,
              std::optional<Json> body = std::nullopt);
  Kind kind() const { return kind_; }
  std::optional<int> status() const { return status_; }
  // The reply's body when it was a JSON object.
  const std::optional<Json>& body() const { return body_; }

 private:
  Kind kind_;
  std::optional<int> status_;
  std::optional<Json> body_;
};

// One reply of the TV with a 2xx status. `json` holds the body only when it came with a JSON
// content type and parsed; `hasBody` tells an empty reply apart.
struct TvHttpReply {
  int status = 0;
  bool hasBody = false;
  std::optional<Json> json;
};

// The HTTP client of one TV address (http://host:port): 5 s to connect, then 10 s between
// received bytes; never through a proxy, never following a redirect (a 3xx is a failed
// request). Time-outs run on the application's clock.
class TvHttp : public QObject {
  Q_OBJECT
 public:
  static constexpr int kConnectTimeoutMs = 5'000;
  static constexpr int kReceiveTimeoutMs = 10'000;

  TvHttp(const QString& host, int port, QObject* parent = nullptr);
  ~TvHttp() override;

  QUrl baseUrl() const { return base_; }
  QCoro::Task<TvHttpReply> get(QString path);
  QCoro::Task<TvHttpReply> post(QString path, Json body);
  // Aborts what is still running; later requests fail.
  void close();

  // The address of a host in a URL: IPv6 literals in brackets.
  static QUrl baseFor(const QString& host, int port);

 private:
  QCoro::Task<TvHttpReply> send(QString path, std::optional<Json> body);

  QUrl base_;
  QNetworkAccessManager* network_;
  bool closed_ = false;
};

}  // namespace vosk
