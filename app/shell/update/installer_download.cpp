/*
 * Downloads one address into a caller's device as a coroutine: signal handlers on the reply check,
 * count and write the chunks while fetch() is suspended, and the outcome is sorted out after the
 * reply ends. Handlers never throw; they record a reason and abort, and fetch() turns it into a
 * Failure. That reason, the status and the byte counts are locals shared by reference, so only the
 * cancel request lives in the object. A failed download can leave part of the data in the device.
 */
#include "app/shell/update/installer_download.h"

#include "app/foundation/clock.h"
#include "app/service/transport/reply_done.h"
#include "app/service/transport/transfer_watch.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <optional>

namespace vosk {
namespace {

constexpr int kMaxRedirects = 5;

// Reached only after the status checks and the early-close case, so a closed remote host here
// means a connection lost once a status had arrived.
bool isConnectionError(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::SslHandshakeFailedError:
      return true;
    default:
      return false;
  }
}

}  // namespace

InstallerDownload::InstallerDownload(Options options, QObject* parent)
    : QObject(parent), options_(options), nam_(new QNetworkAccessManager(this)) {}

InstallerDownload::~InstallerDownload() = default;

bool InstallerDownload::isAllowedAddress(const QUrl& url, bool allowLoopbackHttp) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http") || !allowLoopbackHttp) return false;
  const QHostAddress host(url.host());
  return !host.isNull() && host.isLoopback();
}

// Only sets a flag, which the readyRead handler looks at after writing a chunk. fetch() clears it
// on entry, so a call made before the download starts has no effect.
void InstallerDownload::cancel() { cancelRequested_ = true; }

QCoro::Task<qint64> InstallerDownload::fetch(QUrl url, QIODevice* file, Progress progress) {
  cancelRequested_ = false;
  if (!isAllowedAddress(url, options_.allowLoopbackHttp))
    throw Failure(FailureKind::insecureAddress, QStringLiteral("refused address: ") + url.toDisplayString());

  QNetworkRequest request(url);
  request.setTransferTimeout(0);  // our own phase timers below
  // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which gives the
  // handler below the chance to check every hop.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  QPointer<QNetworkReply> reply = nam_->get(request);
  const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;

  std::optional<FailureKind> stopped;  // why we aborted, when we did
  QString stopReason;
  int status = 0;
  qint64 announced = 0;
  qint64 received = 0;
  // The first reason wins. It is stored before abort(), which can emit finished() inside the call.
  auto stop = [&](FailureKind kind, QString reason) {
    if (stopped) return;
    stopped = kind;
    stopReason = std::move(reason);
    if (reply) reply->abort();
  };

  HttpTimeouts limits;
  limits.connectMs = options_.connectMs;
  // One option limits both phases, connecting and sending.
  limits.sendMs = options_.connectMs;
  limits.receiveMs = options_.receiveMs;
  // Only aborts; the cause is read back from watch.fired() after the wait.
  TransferWatch watch(Clock::instance(), limits, reply.data(), [&reply](TransportErrorKind) {
    if (reply) reply->abort();
  });

  const bool allowLoopback = options_.allowLoopbackHttp;
  QObject::connect(reply.data(), &QNetworkReply::redirected, reply.data(), [&, allowLoopback](const QUrl& target) {
    if (!isAllowedAddress(target, allowLoopback)) {
      stop(FailureKind::insecureAddress, QStringLiteral("refused redirect to ") + target.toDisplayString());
      return;
    }
    emit reply->redirectAllowed();
  });
  QObject::connect(reply.data(), &QNetworkReply::encrypted, reply.data(), [&watch] { watch.connected(); });
  QObject::connect(reply.data(), &QNetworkReply::requestSent, reply.data(), [&watch, tls] {
    // Plain http has no encrypted() signal, so a sent request is the first sign of a connection.
    if (!tls) watch.connected();
    watch.sent();
  });
  QObject::connect(reply.data(), &QNetworkReply::metaDataChanged, reply.data(), [&] {
    watch.received();
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Zero stands for an unknown length, which turns off the exact-size check at the end.
    announced = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
  });
  QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [&] {
    watch.received();
    if (!reply || stopped) return;
    // The data is taken out of the reply even when it is then dropped as an error page.
    const QByteArray chunk = reply->readAll();
    if (status < 200 || status > 299) return;  // an error page is not the installer
    // The announced length is the ceiling, or maxBytes when there is none. With 1000 announced and
    // 900 received, a chunk of 150 makes 1050 and stops the download before any of it is written.
    const qint64 limit = announced > 0 ? announced : options_.maxBytes;
    if (received + chunk.size() > limit) {
      stop(FailureKind::tooLarge, QStringLiteral("more than %1 bytes").arg(limit));
      return;
    }
    if (file->write(chunk) != chunk.size()) {
      stop(FailureKind::file, QStringLiteral("cannot write the download: ") + file->errorString());
      return;
    }
    received += chunk.size();
    if (progress) progress(received, announced);
    if (cancelRequested_) stop(FailureKind::cancelled, QStringLiteral("cancelled"));
  });
  watch.start();

  ReplyDone done{reply};
  // The locals the handlers refer to live in the coroutine frame and stay valid during this wait.
  co_await done;
  watch.finish();
  // The reply belongs to the network manager and goes with this object, which leaves the pointer
  // null.
  if (!reply) throw Failure(FailureKind::cancelled, QStringLiteral("download abandoned"));
  reply->deleteLater();
  // Our own reasons come before reply->error(): an abort shows there as a cancelled operation and
  // would be reported as noResponse.
  if (stopped) throw Failure(*stopped, stopReason);
  if (const auto fired = watch.fired()) {
    if (*fired == TransportErrorKind::receiveTimeout)
      throw Failure(FailureKind::timeout, QStringLiteral("nothing received in time"));
    throw Failure(FailureKind::connection, QStringLiteral("connection timed out"));
  }
  const QNetworkReply::NetworkError error = reply->error();
  status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // The status is judged before the network error because Qt also reports HTTP failures as errors.
  // So 404 gives notFound, 503 gives server and 403 gives status.
  if (status == 404) throw Failure(FailureKind::notFound, QStringLiteral("the server answered 404"));
  if (status >= 500) throw Failure(FailureKind::server, QStringLiteral("the server answered %1").arg(status));
  if (status > 0 && (status < 200 || status > 299))
    throw Failure(FailureKind::status, QStringLiteral("the server answered %1").arg(status));
  if (error != QNetworkReply::NoError) {
    // A connection that closes before any reply is a server that did not answer.
    if (status == 0 && error == QNetworkReply::RemoteHostClosedError)
      throw Failure(FailureKind::noResponse, reply->errorString());
    if (isConnectionError(error)) throw Failure(FailureKind::connection, reply->errorString());
    throw Failure(FailureKind::noResponse, reply->errorString());
  }
  if (status == 0) throw Failure(FailureKind::noResponse, QStringLiteral("no HTTP reply"));
  // Catches a body that ended early, such as 990 of 1000 bytes; a longer one was already stopped
  // in the handler.
  if (announced > 0 && received != announced)
    throw Failure(FailureKind::connection, QStringLiteral("the download ended after %1 of %2 bytes").arg(received).arg(announced));
  co_return received;
}

}  // namespace vosk
