/*
 * Measures how fast one address delivers a URL. The coroutine run connects, does the TLS handshake
 * for https, writes the request and then waits on result_. Meanwhile onData counts the bytes, and
 * the timers, the socket's signals or abort end the test through settle, where the first caller
 * wins. Each stage has its own time limit, so a run lasts about 15 s at most (3 + 4 + 8). An
 * object serves one run, because its counters and flags are not reset.
 */
#include "app/nodes/cdn_speed_test.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/clock.h"
#include "app/nodes/cdn_optimizer.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace vosk {

std::optional<CdnSpeedTest::Target> CdnSpeedTest::parseUrl(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid() || parsed.host().isEmpty()) return std::nullopt;
  Target t;
  t.host = parsed.host();
  t.tls = parsed.scheme() == QLatin1String("https");
  const int port = parsed.port(t.tls ? 443 : 80);
  if (port <= 0 || port > 65535) return std::nullopt;
  t.port = quint16(port);
  t.path = parsed.path(QUrl::FullyEncoded);
  if (t.path.isEmpty()) t.path = QStringLiteral("/");
  if (parsed.hasQuery()) t.path += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
  return t;
}

CdnSpeedTest::CdnSpeedTest(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

CdnSpeedTest::~CdnSpeedTest() {
  // Aborted here, while the members its signal handlers use still exist; the socket itself is a
  // child and is deleted later by the QObject destructor.
  if (socket_) socket_->abort();
}

QCoro::Task<bool> CdnSpeedTest::connectWithin(QAbstractSocket* socket, QString address, quint16 port, Clock& clock,
                                              qint64 ms) {
  AsyncResult<bool> done;
  // Lives in the coroutine frame, so the connections and pending queued calls end with it.
  QObject context;
  // Queued: the waiting coroutine may destroy the socket, which must not happen inside its signal.
  QObject::connect(socket, &QAbstractSocket::connected, &context, [done]() mutable { done.set(true); }, Qt::QueuedConnection);
  QObject::connect(socket, &QAbstractSocket::errorOccurred, &context, [done]() mutable { done.set(false); },
                   Qt::QueuedConnection);
  TimerHandle timer = clock.schedule(ms, &context, [done]() mutable { done.set(false); });
  socket->connectToHost(QHostAddress(address), port);
  const bool connected = co_await done;
  timer.cancel();
  co_return connected;
}

QCoro::Task<double> CdnSpeedTest::run(QString address, QString url, std::function<bool()> cancelled) {
  const std::optional<Target> target = parseUrl(url);
  if (!target || QHostAddress(address).isNull()) co_return 0.0;
  // This object may be deleted while the coroutine waits; self tells so after the connect and
  // handshake waits, before a member is touched.
  QPointer<CdnSpeedTest> self(this);
  QAbstractSocket* socket = target->tls ? new QSslSocket(this) : new QTcpSocket(this);
  socket_ = socket;
  QCoro::Task<bool> connecting = connectWithin(socket, address, target->port, clock_, CdnOptimizer::kConnectTimeoutMs);
  const bool connected = co_await std::move(connecting);
  if (!self) co_return 0.0;
  if (!connected) {
    socket->abort();
    co_return 0.0;
  }
  if (target->tls) {
    auto* ssl = static_cast<QSslSocket*>(socket);
    // The socket was given a bare address, so the certificate has to be matched against the URL's
    // host by name.
    ssl->setPeerVerifyName(target->host);
    AsyncResult<bool> handshake;
    QObject context;
    connect(ssl, &QSslSocket::encrypted, &context, [handshake]() mutable { handshake.set(true); }, Qt::QueuedConnection);
    connect(ssl, &QAbstractSocket::errorOccurred, &context, [handshake]() mutable { handshake.set(false); },
            Qt::QueuedConnection);
    connect(ssl, &QSslSocket::sslErrors, &context, [handshake]() mutable { handshake.set(false); }, Qt::QueuedConnection);
    TimerHandle timer = clock_.schedule(CdnOptimizer::kTlsTimeoutMs, &context, [handshake]() mutable { handshake.set(false); });
    ssl->startClientEncryption();
    const bool ok = co_await handshake;
    timer.cancel();
    if (!self) co_return 0.0;
    if (!ok) {
      AppLogger::debug(QStringLiteral("[cdn] speed test %1: tls handshake failed").arg(address));
      socket->abort();
      co_return 0.0;
    }
  }
  // Until result_ exists abort has no effect, so a cancel during connecting or the handshake is
  // noticed here.
  if (cancelled && cancelled()) {
    socket->abort();
    co_return 0.0;
  }

  result_.emplace();
  AsyncResult<double> result = *result_;
  connect(socket, &QIODevice::readyRead, this, &CdnSpeedTest::onData);
  connect(socket, &QAbstractSocket::disconnected, this, [this] { settle(computed()); });
  connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
    // The server closing the connection ends the download; anything else is a failed read.
    settle(e == QAbstractSocket::RemoteHostClosedError ? computed() : 0.0);
  });
  // The reply's length is not read; with "Connection: close" the server's disconnect marks the end
  // of the download.
  const QByteArray request = "GET " + target->path.toUtf8() + " HTTP/1.1\r\nHost: " + target->host.toUtf8() +
                             "\r\nConnection: close\r\n\r\n";
  socket->write(request);
  watch_.start();
  // 1 MiB in 3 s is about 2.8 Mbps; a slower download ends here.
  TimerHandle slow = clock_.schedule(CdnOptimizer::kSlowCheckMs, this, [this] {
    if (total_ < CdnOptimizer::kSlowBytes) settle(computed());
  });
  TimerHandle limit = clock_.schedule(CdnOptimizer::kSpeedLimitMs, this, [this] { settle(computed()); });
  // After this wait only locals are used, so self need not be checked again.
  const double mbps = co_await result;
  slow.cancel();
  limit.cancel();
  co_return mbps;
}

void CdnSpeedTest::abort() { settle(computed()); }

void CdnSpeedTest::onData() {
  if (!socket_ || !result_ || settled_) return;
  char buffer[64 * 1024];
  for (;;) {
    const qint64 n = socket_->read(buffer, sizeof buffer);
    if (n <= 0) break;
    if (!headerDone_) {
      header_.append(buffer, int(n));
      const qsizetype end = header_.indexOf("\r\n\r\n");
      if (end < 0) {
        // A reply without an end to its header is no download.
        if (header_.size() > kMaxHeaderBytes) {
          AppLogger::debug(QStringLiteral("[cdn] speed test: no header end in %1 bytes").arg(header_.size()));
          settle(0.0);
          return;
        }
        continue;
      }
      headerDone_ = true;
      // The read that completes the header may carry body bytes too: 65,536 bytes with a 300-byte
      // header leave 65,236.
      total_ = header_.size() - (end + 4);
      header_.clear();
    } else {
      total_ += n;
    }
    if (!warmed_ && total_ >= CdnOptimizer::kWarmUpBytes) {
      warmed_ = true;
      warmStartNs_ = watch_.nsecsElapsed();
      // The read that crosses the mark counts only its excess: a total of 2,130,000 gives 32,848.
      // Later reads count in full.
      afterWarmUp_ = total_ - CdnOptimizer::kWarmUpBytes;
    } else if (warmed_ && headerDone_) {
      afterWarmUp_ += n;
    }
    if (total_ >= CdnOptimizer::kMaxBytes) {
      settle(computed());
      return;
    }
  }
}

double CdnSpeedTest::computed() const {
  if (!watch_.isValid()) return 0.0;
  const qint64 nowNs = watch_.nsecsElapsed();
  // Once warmed up, only later bytes and time count: 18 MiB in 2 s is about 75.5 Mbps. Otherwise
  // all body bytes are divided by the time since the request, server delay included.
  if (warmed_ && afterWarmUp_ > 0) {
    const double seconds = double(nowNs - warmStartNs_) / 1e9;
    return seconds > 0 ? double(afterWarmUp_) * 8 / 1e6 / seconds : 0.0;
  }
  const double seconds = double(nowNs) / 1e9;
  return seconds > 0 ? double(total_) * 8 / 1e6 / seconds : 0.0;
}

void CdnSpeedTest::settle(double mbps) {
  if (!result_ || settled_) return;
  settled_ = true;
  if (socket_) {
    // Handlers are detached first, so that the disconnected signal from abort does not call back
    // into this object.
    socket_->disconnect(this);
    socket_->abort();
  }
  // Resumed from the event loop, never inside the socket's own signal.
  QTimer::singleShot(0, [result = *result_, mbps]() mutable { result.set(mbps); });
}

}  // namespace vosk
