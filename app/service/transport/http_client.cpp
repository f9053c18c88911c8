#include "app/service/transport/http_client.h"

#include "app/foundation/build_settings.h"
#include "app/foundation/clock.h"
#include "app/foundation/warm_up_thread.h"
#include "app/service/discovery/endpoint_settings.h"
#include "app/service/transport/reply_done.h"
#include "app/service/transport/transfer_watch.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSslSocket>
#include <QThread>
#include <mutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <coroutine>
#include <vector>

namespace vosk {
namespace {

TransportErrorKind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::SslHandshakeFailedError: return TransportErrorKind::certificate;
    case QNetworkReply::OperationCanceledError: return TransportErrorKind::cancelled;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return TransportErrorKind::connection;
    default: return TransportErrorKind::other;
  }
}

int g_inFlight = 0;  // UI thread only

struct InFlightMark {
  InFlightMark() { ++g_inFlight; }
  ~InFlightMark() { --g_inFlight; }
  InFlightMark(const InFlightMark&) = delete;
  InFlightMark& operator=(const InFlightMark&) = delete;
};

}  // namespace

int HttpClient::inFlight() { return g_inFlight; }

namespace {

// The TLS settings of every client: the system's authorities plus the one the settings name.
// Built once per authority text: parsing it and copying the default settings for each client
// cost start-up time, and the boot makes a client per service and per hello.
std::optional<QSslConfiguration> trustedConfiguration() {
  static QMutex mutex;
  static QString cachedPem;
  static std::optional<QSslConfiguration> cached;
  const QString pem = BuildSettings::string(QString::fromLatin1(EndpointSettings::kTrustCaPem));
  if (pem.isEmpty()) return std::nullopt;
  const QMutexLocker lock(&mutex);
  if (pem != cachedPem) {
    cachedPem = pem;
    cached.reset();
    const QList<QSslCertificate> extra = QSslCertificate::fromData(pem.toUtf8(), QSsl::Pem);
    if (!extra.isEmpty()) {
      QSslConfiguration config = QSslConfiguration::defaultConfiguration();
      config.addCaCertificates(extra);
      cached = config;
    }
  }
  return cached;
}

// One network manager per thread and trust: Qt gives each manager a connection thread of its
// own and keeps up to six connections per host open for two minutes, so the boot's clients (the
// hellos, the handshake, the device and data clients) each held their own sockets, TLS state and
// thread to the same API port. Qt picks a kept-alive connection by scheme, host, port and proxy
// only, never by the trust a request names, so clients that trust other authorities keep
// managers apart: a connection checked against one client's authorities must never carry
// another's request. Timeouts, cancellation and cookie rules stay per request.
std::shared_ptr<QNetworkAccessManager> sharedManager(const std::optional<QSslConfiguration>& trust) {
  struct Shared {
    std::optional<QSslConfiguration> trust;
    std::weak_ptr<QNetworkAccessManager> manager;
  };
  thread_local std::vector<Shared> managers;
  std::erase_if(managers, [](const Shared& shared) { return shared.manager.expired(); });
  for (const Shared& shared : managers)
    if (shared.trust == trust)
      if (auto manager = shared.manager.lock()) return manager;
  auto manager = std::make_shared<QNetworkAccessManager>();
  manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  managers.push_back({trust, manager});
  return manager;
}

}  // namespace

void HttpClient::prepareTls() {
  static std::once_flag once;
  std::call_once(once, [] {
    WarmUpThread::start(QStringLiteral("TLS set-up"), [] {
      QSslSocket::supportsSsl();
      (void)QSslConfiguration::defaultConfiguration();
      // The settings' authority too: the binding's first clients are made on the UI thread
      // right before the boot starts.
      (void)trustedConfiguration();
    });
  });
}

HttpClient::HttpClient(QObject* parent) : QObject(parent) {
  // An authority trusted besides the system's (the local provider's test CA, named by the settings).
  if (const auto config = trustedConfiguration()) setSslConfiguration(*config);
}

HttpClient::~HttpClient() {
  // The replies are this client's: its requests end with it, before the manager they ran on can go.
  const QList<QNetworkReply*> replies = findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
  for (QNetworkReply* reply : replies) delete reply;
}

void HttpClient::setSslConfiguration(const QSslConfiguration& config) {
  if (hasSsl_ && ssl_ == config) return;
  ssl_ = config;
  hasSsl_ = true;
  nam_.reset();  // the next request goes through the manager of this trust
}

// Chosen on the first request, on the thread that sends it.
std::shared_ptr<QNetworkAccessManager> HttpClient::network() {
  if (!nam_) nam_ = sharedManager(hasSsl_ ? std::optional<QSslConfiguration>(ssl_) : std::nullopt);
  return nam_;
}

QByteArray HttpClient::encodeBody(const HttpBody& body) {
  struct Visitor {
    QByteArray operator()(std::monostate) const { return {}; }
    QByteArray operator()(const Json& value) const { return JsonText::compact(value); }
    QByteArray operator()(const IntKeyedMap& map) const {
      Json object = Json::object();
      for (const auto& [key, value] : map) object[std::to_string(key)] = value;
      return JsonText::compact(object);
    }
    QByteArray operator()(const QByteArray& bytes) const { return bytes; }
  };
  return std::visit(Visitor{}, body);
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
  const InFlightMark mark;
  if (!observer_) co_return co_await exchange(std::move(request));
  // The observer is copied: it outlives this client's destruction during the exchange.
  const ExchangeObserver observer = observer_;
  const HttpRequest head = request.withoutBody();
  const qint64 startedMs = Clock::instance().nowMs();
  const qint64 startedMono = Clock::instance().monotonicMs();
  std::optional<TransportError> failure;
  try {
    HttpResponse response = co_await exchange(std::move(request));
    observer(Exchange{head, response.status, startedMs, Clock::instance().monotonicMs() - startedMono, std::nullopt});
    co_return response;
  } catch (const TransportError& e) {
    failure = e;
  }
  observer(Exchange{head, failure->status().value_or(0), startedMs, Clock::instance().monotonicMs() - startedMono,
                    failure->kind()});
  throw *failure;
}

QCoro::Task<HttpResponse> HttpClient::exchange(HttpRequest request) {
  QByteArray payload;
  try {
    payload = encodeBody(request.body);
  } catch (...) {
    throw TransportError(request, TransportErrorKind::other, QStringLiteral("request body could not be encoded"),
                         std::current_exception());
  }

  QNetworkRequest nr(request.url());
  nr.setTransferTimeout(0);  // our own phase timers below
  nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (hasSsl_) nr.setSslConfiguration(ssl_);
  if (stateless_) {
    // Requests that share this client are strangers to each other: no cookie one reply sets,
    // and no credentials one exchange used, reach another.
    nr.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    nr.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    nr.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  }
  if (!request.contentType.isEmpty() && !request.headers.has("Content-Type"))
    nr.setRawHeader("Content-Type", request.contentType.toUtf8());
  for (const auto& [name, value] : request.headers.entries()) nr.setRawHeader(name, value);

  // Held for the exchange: a change of trust meanwhile must not take its manager away.
  const std::shared_ptr<QNetworkAccessManager> network = this->network();
  QPointer<QNetworkReply> reply = network->sendCustomRequest(nr, request.method, payload);
  reply->setParent(this);
  const bool tls = request.url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

  bool certificateRefused = false;
  bool tooLarge = false;
  QByteArray received;
  TransferWatch watch(Clock::instance(), request.timeouts, reply.data(), [&reply](TransportErrorKind) {
    if (reply) reply->abort();
  });

  QObject::connect(reply.data(), &QNetworkReply::encrypted, reply.data(), [&watch] { watch.connected(); });
  const bool hasPayload = !payload.isEmpty();
  QObject::connect(reply.data(), &QNetworkReply::uploadProgress, reply.data(),
                   [&watch, tls](qint64 sent, qint64 total) {
                     // Over plain HTTP the first bytes written mean the connection stands; over
                     // TLS only the finished handshake does.
                     if (sent > 0 && !tls) watch.connected();
                     if (total > 0 && sent >= total) watch.sent();
                   });
  // With a body, the upload progress tells when it is out; without one, the request is sent
  // once its header is.
  QObject::connect(reply.data(), &QNetworkReply::requestSent, reply.data(), [&watch, hasPayload] {
    if (!hasPayload) watch.sent();
  });
  QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), [&watch] { watch.received(); });
  QObject::connect(reply.data(), &QNetworkReply::sslErrors, reply.data(), [&certificateRefused](const QList<QSslError>&) {
    certificateRefused = true;
  });
  QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [&, max = maxReplyBytes_] {
    watch.received();
    if (tooLarge || !reply) return;
    received += reply->readAll();
    if (received.size() > max) {
      tooLarge = true;
      received.clear();
      reply->abort();
    }
  });
  watch.start();
  // The network access manager starts a request handed over with a body buffer (every one
  // here) on a later turn of the event loop, behind whatever the UI thread queued meanwhile: at
  // start-up the first page's text layout, tens of ms. It starts now, and that work runs while
  // the request is on its way.
  if (reply) QCoreApplication::sendPostedEvents(reply.data(), QEvent::MetaCall);

  // A named awaiter: GCC 12 destroys members of a braced temporary awaiter twice.
  ReplyDone done{reply};
  co_await done;
  watch.finish();

  if (!reply) throw TransportError(request, TransportErrorKind::cancelled, QStringLiteral("request abandoned"));
  reply->deleteLater();
  if (!tooLarge) received += reply->readAll();

  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
  const QNetworkReply::NetworkError error = reply->error();

  if (const auto fired = watch.fired()) {
    QString what;
    switch (*fired) {
      case TransportErrorKind::connectTimeout: what = QStringLiteral("connection timed out"); break;
      case TransportErrorKind::sendTimeout: what = QStringLiteral("sending the request timed out"); break;
      default: what = QStringLiteral("receiving the reply timed out"); break;
    }
    throw TransportError(request, *fired, what);
  }

  HttpResponse response;
  response.request = request;
  response.status = status;
  if (tooLarge) {
    throw TransportError(request, TransportErrorKind::other, QStringLiteral("reply too large"), nullptr, response);
  }
  response.raw = received;
  if (!received.isEmpty()) {
    if (auto parsed = JsonText::parse(received)) response.body = std::move(*parsed);
  }

  if (status > 0 && (status < 200 || status > 299)) {
    throw TransportError(request, TransportErrorKind::badStatus,
                         QStringLiteral("the server answered with status %1").arg(status), nullptr, response);
  }
  if (error != QNetworkReply::NoError) {
    TransportErrorKind kind = kindOf(error);
    if (certificateRefused || (tls && watch.phase() == TransferWatch::Phase::done && error == QNetworkReply::SslHandshakeFailedError))
      kind = TransportErrorKind::certificate;
    if (status > 0) throw TransportError(request, kind, reply->errorString(), nullptr, response);
    throw TransportError(request, kind, reply->errorString());
  }
  if (status == 0) {
    throw TransportError(request, TransportErrorKind::other, QStringLiteral("no HTTP status in the reply"));
  }
  co_return response;
}

}  // namespace vosk
