#pragma once
#include "app/service/transport/http_request.h"
#include "app/service/transport/transport_error.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vosk {

// One HTTP exchange over Qt's network access manager, with the transport failures told apart:
// connect, send and receive time-outs (our own timers on the application clock), a refused
// certificate, a non-2xx status (with the reply), a cancelled call and a broken connection.
// Replies are read as JSON when they parse; the raw bytes are kept either way.
class HttpClient : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kDefaultMaxReplyBytes = 32 * 1024 * 1024;

  explicit HttpClient(QObject* parent = nullptr);

  // The TLS library, its settings and the system's authorities load on their first use, which
  // is the first client the boot makes, on the main thread, right after the first frame. This
  // loads them on a warm-up thread instead (WarmUpThread), at launch, beside the main thread's
  // start. Call it once, early; later calls do nothing.
  static void prepareTls();
  ~HttpClient() override;

  // Sends the request; a reply with a 2xx status is returned, anything else throws TransportError.
  QCoro::Task<HttpResponse> send(HttpRequest request);

  // Told of every finished exchange: the request, the reply status (0 without a reply), when it
  // started (wall clock), how long it took and the failure's kind when it failed.
  struct Exchange {
    const HttpRequest& request;
    int status = 0;
    qint64 startedMs = 0;
    qint64 durationMs = 0;
    std::optional<TransportErrorKind> failure;
  };
  using ExchangeObserver = std::function<void(const Exchange&)>;
  void setExchangeObserver(ExchangeObserver observer) { observer_ = std::move(observer); }

  // Encodes a body for the wire (compact JSON for JSON values). Throws for text that is not UTF-8.
  static QByteArray encodeBody(const HttpBody& body);

  void setMaxReplyBytes(qint64 bytes) { maxReplyBytes_ = bytes; }
  // Exchanges under way in the whole process (requests that nobody waits for any more, such as
  // the hellos left running after a race, included): tests let them end before their clock goes.
  static int inFlight();
  // TLS settings for every request (tests trust their own authority here).
  void setSslConfiguration(const QSslConfiguration& config);
  // For a client that unrelated requests share (the hellos of an endpoint race): a reply's
  // cookies are neither kept nor sent, and no request reuses another's credentials.
  void setStateless(bool stateless) { stateless_ = stateless; }

 private:
  QCoro::Task<HttpResponse> exchange(HttpRequest request);
  std::shared_ptr<QNetworkAccessManager> network();

  // Shared with the other clients of this thread that trust the same authorities (see network()).
  std::shared_ptr<QNetworkAccessManager> nam_;
  ExchangeObserver observer_;
  qint64 maxReplyBytes_ = kDefaultMaxReplyBytes;
  QSslConfiguration ssl_;
  bool hasSsl_ = false;
  bool stateless_ = false;
};

}  // namespace vosk
