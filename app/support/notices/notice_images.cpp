/*
 * Fetches notice images over https and keeps the decoded results in a table keyed by address and
 * guarded by one mutex. request() enters a loading entry before it starts the transfer, and
 * finish() or fail() later moves that entry to ready or failed and emits the matching signal. The
 * image provider reaches the same entries by number. Signals go out after the lock is released,
 * because a directly connected slot that calls size() or source() would otherwise block on the
 * non-recursive mutex.
 */
#include "app/support/notices/notice_images.h"

#include "app/service/service_log.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace vosk {

NoticeImages& NoticeImages::instance() {
  // Allocated on first use and not deleted at exit, so no static destructor tears down the network
  // manager after the application object is gone.
  static NoticeImages* images = new NoticeImages();
  return *images;
}

NoticeImages::NoticeImages(QObject* parent) : QObject(parent), network_(new QNetworkAccessManager(this)) {
  network_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

std::optional<QSize> NoticeImages::size(const QString& url) const {
  QMutexLocker lock(&mutex_);
  const auto it = entries_.constFind(url);
  if (it == entries_.constEnd() || it->state != State::ready) return std::nullopt;
  return it->image.size();
}

QString NoticeImages::source(const QString& url) const {
  QMutexLocker lock(&mutex_);
  const auto it = entries_.constFind(url);
  if (it == entries_.constEnd()) return {};
  return QStringLiteral("image://%1/%2").arg(QLatin1String(kProviderId)).arg(it->id);
}

QImage NoticeImages::imageById(const QString& id) const {
  bool ok = false;
  const int n = id.toInt(&ok);
  if (!ok) return {};
  QMutexLocker lock(&mutex_);
  // The table is keyed by address, so finding an id takes a scan. A loading or failed entry gives
  // a null image, as an unknown id does.
  for (const Entry& e : entries_)
    if (e.id == n && e.state == State::ready) return e.image;
  return {};
}

bool NoticeImages::failed(const QString& url) const {
  QMutexLocker lock(&mutex_);
  const auto it = entries_.constFind(url);
  return it != entries_.constEnd() && it->state == State::failed;
}

void NoticeImages::setSslConfiguration(const QSslConfiguration& config) { ssl_ = config; }

void NoticeImages::clear() {
  QMutexLocker lock(&mutex_);
  entries_.clear();
  order_.clear();
}

void NoticeImages::insertForTest(const QString& url, const QImage& image) {
  {
    QMutexLocker lock(&mutex_);
    entries_.insert(url, Entry{nextId_++, State::ready, image});
    order_.append(url);
  }
  emit arrived(url);
}

void NoticeImages::evictIfFull() {
  while (order_.size() >= kMaxEntries) {
    const QString oldest = order_.takeFirst();
    if (entries_.value(oldest).state == State::loading) {
      order_.append(oldest);  // still on its way: the next oldest goes instead
      if (order_.size() <= 1) break;
      continue;
    }
    entries_.remove(oldest);
  }
}

void NoticeImages::request(const QString& url) {
  const QUrl address(url, QUrl::StrictMode);
  {
    QMutexLocker lock(&mutex_);
    // A failed entry counts as known too, so its address is not fetched again while the entry
    // stays in the table.
    if (entries_.contains(url)) return;
    evictIfFull();
    entries_.insert(url, Entry{nextId_++, State::loading, {}});
    order_.append(url);
  }
  // The entry must already exist here, because fail() only marks an existing one. A bad address is
  // thus remembered, and its failure is signalled before request() returns.
  if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
    fail(url);
    return;
  }
  QNetworkRequest request(address);
  request.setTransferTimeout(kTimeoutMs);
  request.setMaximumRedirectsAllowed(5);
  if (ssl_) request.setSslConfiguration(*ssl_);
  QNetworkReply* reply = network_->get(request);
  const auto tooBig = [reply](qint64 bytes) { return bytes > kMaxBytes; };
  // A declared length over the limit stops the transfer early. The abort still leads to finished,
  // so finish() sees an error and marks the entry failed.
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, tooBig] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && tooBig(length.toLongLong())) reply->abort();
  });
  // Counts what really arrives, for replies that declare no length or a wrong one.
  connect(reply, &QNetworkReply::downloadProgress, this, [reply, tooBig](qint64 received, qint64) {
    if (tooBig(received)) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finish(reply, url); });
}

void NoticeImages::finish(QNetworkReply* reply, const QString& url) {
  reply->deleteLater();
  const QUrl finalUrl = reply->url();
  if (reply->error() != QNetworkReply::NoError || finalUrl.scheme() != QLatin1String("https")) {
    ServiceLog::warn(QStringLiteral("notice image failed: ") + url, reply->errorString());
    fail(url);
    return;
  }
  QByteArray bytes = reply->readAll();
  if (bytes.size() > kMaxBytes) {
    fail(url);
    return;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize declared = reader.size();
  // The size is asked for before the pixels are decoded, and an image whose size the reader cannot
  // tell is refused. The product is taken in 64 bits, since 60000 x 60000 would overflow an int.
  // 4096 x 4096 just passes.
  if (!declared.isValid() || declared.isEmpty() || qint64(declared.width()) * declared.height() > kMaxPixels) {
    ServiceLog::warn(QStringLiteral("notice image refused: ") + url);
    fail(url);
    return;
  }
  // An image of 4000 x 3000 is read at 1600 x 1200. For a strip of 10000 x 2 the division gives 0,
  // which the lower bound raises to 1.
  if (declared.width() > kMaxKeptWidth)
    reader.setScaledSize(QSize(kMaxKeptWidth, std::max(1, int(qint64(declared.height()) * kMaxKeptWidth / declared.width()))));
  QImage image = reader.read();
  if (image.isNull()) {
    fail(url);
    return;
  }
  {
    QMutexLocker lock(&mutex_);
    auto it = entries_.find(url);
    if (it == entries_.end()) return;  // cleared meanwhile
    it->state = State::ready;
    it->image = std::move(image);
  }
  emit arrived(url);
}

void NoticeImages::fail(const QString& url) {
  {
    QMutexLocker lock(&mutex_);
    auto it = entries_.find(url);
    if (it == entries_.end()) return;
    it->state = State::failed;
  }
  emit failedUrl(url);
}

}  // namespace vosk
