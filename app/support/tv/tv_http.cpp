/*
 * Sends requests to one fixed TV address and ends each either in a TvHttpReply or in a thrown
 * TvHttpError. get and post both lead into send, a coroutine that starts the request, waits for
 * its end and then sorts the outcome in a fixed order: time-out, no HTTP answer, status, success.
 * close sets closed_, which send checks on entry, and aborts replies still running so that their
 * waits end.
 */
#include "app/support/tv/tv_http.h"

#include "app/foundation/clock.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroSignal>
#include <memory>

namespace vosk {

TvHttpError::TvHttpError(Kind kind, const QString& message, std::optional<int> status, std::optional<Json> body)
    : std::runtime_error(message.toStdString()), kind_(kind), status_(status), body_(std::move(body)) {}

QUrl TvHttp::baseFor(const QString& host, int port) {
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(host);
  url.setPort(port);
  return url;
}

TvHttp::TvHttp(const QString& host, int port, QObject* parent)
    : QObject(parent), base_(baseFor(host, port)), network_(new QNetworkAccessManager(this)) {
  // The TV sits in the local network: the client's own proxy must not see this traffic.
  network_->setProxy(QNetworkProxy::NoProxy);
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

TvHttp::~TvHttp() { close(); }

void TvHttp::close() {
  // Set before the aborts: code resumed by an abort cannot start another request.
  closed_ = true;
  // Replies are children of the manager that made them. findChildren returns a list of its own, so
  // replies that go away do not disturb the loop.
  for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>())
    if (reply->isRunning()) reply->abort();
}

QCoro::Task<TvHttpReply> TvHttp::get(QString path) { return send(std::move(path), std::nullopt); }

QCoro::Task<TvHttpReply> TvHttp::post(QString path, Json body) { return send(std::move(path), std::move(body)); }

namespace {

bool isJsonType(const QString& contentType) {
  // Cuts off parameters: "application/json; charset=utf-8" is compared as "application/json", and
  // "application/problem+json" passes by its suffix.
  const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  return type == QLatin1String("application/json") || type.endsWith(QLatin1String("+json"));
}

}  // namespace

QCoro::Task<TvHttpReply> TvHttp::send(QString path, std::optional<Json> body) {
  if (closed_) throw TvHttpError(TvHttpError::Kind::connection, QStringLiteral("TV client closed"));
  QUrl url = base_;
  url.setPath(path);
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("Accept", "application/json");
  QNetworkReply* reply = nullptr;
  if (body) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    reply = network_->post(request, JsonText::compact(*body));
  } else {
    reply = network_->get(request);
  }
  // The two time-outs: until the request went out, then between received bytes.
  auto timedOut = std::make_shared<std::optional<TvHttpError::Kind>>();
  // One timer serves both phases. The handlers outlive this setup code as copies, so they share
  // the timer and the verdict through pointers.
  auto timer = std::make_shared<TimerHandle>();
  QPointer<QNetworkReply> guard(reply);
  auto arm = [timer, timedOut, guard](qint64 ms, TvHttpError::Kind kind) {
    timer->cancel();
    *timer = Clock::instance().schedule(ms, guard.data(), [guard, timedOut, kind] {
      if (!guard || guard->isFinished()) return;
      *timedOut = kind;
      guard->abort();
    });
  };
  arm(kConnectTimeoutMs, TvHttpError::Kind::connectTimeout);
  connect(reply, &QNetworkReply::requestSent, reply, [arm] { arm(kReceiveTimeoutMs, TvHttpError::Kind::receiveTimeout); });
  connect(reply, &QNetworkReply::downloadProgress, reply,
          [arm](qint64, qint64) { arm(kReceiveTimeoutMs, TvHttpError::Kind::receiveTimeout); });
  // A reply that has finished already would not emit the signal again, and the wait would never
  // end.
  if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
  timer->cancel();
  // Deletion waits for the event loop, so the reads below still find the reply.
  reply->deleteLater();
  const QByteArray bytes = reply->readAll();
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  std::optional<Json> json;
  if (!bytes.isEmpty() && isJsonType(reply->header(QNetworkRequest::ContentTypeHeader).toString())) {
    if (auto parsed = JsonText::parse(bytes)) json = std::move(*parsed);
  }
  // Comes before the status check: a reply aborted midway may already hold status 200 with only
  // part of its body.
  if (*timedOut)
    throw TvHttpError(**timedOut, **timedOut == TvHttpError::Kind::connectTimeout ? QStringLiteral("TV connect timed out")
                                                                                 : QStringLiteral("TV receive timed out"));
  if (!statusAttr.isValid()) throw TvHttpError(TvHttpError::Kind::connection, reply->errorString());
  const int status = statusAttr.toInt();
  // Redirects land here too: a 302 is thrown as a status error.
  if (status < 200 || status > 299) {
    std::optional<Json> object = json && json->is_object() ? json : std::nullopt;
    throw TvHttpError(TvHttpError::Kind::status, QStringLiteral("TV answered HTTP %1").arg(status), status, std::move(object));
  }
  co_return TvHttpReply{status, !bytes.isEmpty(), std::move(json)};
}

}  // namespace vosk
