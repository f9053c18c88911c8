#include "app/shell/components/link_icon_provider.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQuickTextureFactory>
#include <QUrl>
#include <memory>

namespace vosk {
namespace {

class LinkIconResponse;

// What the fetch, on the provider's thread, shares with the response, on the image reader's
// thread: the response may be gone (cancelled, its image no longer wanted) before the reply is in.
struct IconJob {
  QMutex mutex;
  LinkIconResponse* response = nullptr;  // cleared when the response goes
};

class LinkIconResponse : public QQuickImageResponse {
 public:
  LinkIconResponse(std::shared_ptr<IconJob> job, QSize requestedSize) : job_(std::move(job)), requestedSize_(requestedSize) {
    job_->response = this;
  }
  ~LinkIconResponse() override {
    QMutexLocker lock(&job_->mutex);
    job_->response = nullptr;
  }
  QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(image_); }
  QString errorString() const override { return error_; }

  // On the response's own thread: the image is decoded there, not on the provider's.
  void finish(const QByteArray& data, const QString& failure) {
    if (failure.isEmpty()) image_ = LinkIconProvider::decode(data, requestedSize_, &error_);
    else error_ = failure;
    emit finished();
  }

 private:
  std::shared_ptr<IconJob> job_;
  QSize requestedSize_;
  QImage image_;
  QString error_;
};

void deliver(const std::shared_ptr<IconJob>& job, const QByteArray& data, const QString& failure) {
  QMutexLocker lock(&job->mutex);
  if (!job->response) return;
  LinkIconResponse* response = job->response;
  // Queued to the response's thread; a response that goes first takes the call with it.
  QMetaObject::invokeMethod(response, [response, data, failure] { response->finish(data, failure); }, Qt::QueuedConnection);
}

}  // namespace

LinkIconProvider::LinkIconProvider() = default;
LinkIconProvider::~LinkIconProvider() = default;

QString LinkIconProvider::idFor(const QString& url) { return QString::fromLatin1(QUrl::toPercentEncoding(url)); }

QUrl LinkIconProvider::urlOf(const QString& id) { return QUrl(QUrl::fromPercentEncoding(id.toLatin1()), QUrl::StrictMode); }

QNetworkAccessManager* LinkIconProvider::network() {
  if (!network_) network_ = new QNetworkAccessManager(this);
  return network_;
}

QQuickImageResponse* LinkIconProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  auto job = std::make_shared<IconJob>();
  auto* response = new LinkIconResponse(job, requestedSize);
  const QUrl url = urlOf(id);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    deliver(job, {}, QStringLiteral("not an icon address: ") + id);
    return response;
  }
  // The request is made on the provider's thread, which owns the network manager.
  QMetaObject::invokeMethod(
      this,
      [this, job, url] {
        QNetworkRequest request(url);
        request.setTransferTimeout(kTimeoutMs);
        QNetworkReply* reply = network()->get(request);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
          if (received > kMaxIconBytes) reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, job] {
          reply->deleteLater();
          if (reply->error() != QNetworkReply::NoError) deliver(job, {}, reply->errorString());
          else deliver(job, reply->read(kMaxIconBytes), {});
        });
      },
      Qt::QueuedConnection);
  return response;
}

QByteArray LinkIconProvider::formatOf(const QByteArray& data) {
  if (data.startsWith("\x89PNG\r\n\x1a\n")) return "png";
  if (data.startsWith("\xFF\xD8\xFF")) return "jpeg";
  if (data.startsWith("GIF87a") || data.startsWith("GIF89a")) return "gif";
  if (data.startsWith(QByteArray("\0\0\1\0", 4))) return "ico";
  if (data.startsWith("BM")) return "bmp";
  if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP") return "webp";
  const QByteArray text = data.left(256).trimmed();
  if (text.startsWith("<svg") || (text.startsWith("<?xml") && data.left(1024).contains("<svg"))) return "svg";
  return {};
}

QImage LinkIconProvider::decode(const QByteArray& data, const QSize& requestedSize, QString* error) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  const QByteArray format = formatOf(data);
  // Without a named format the reader is left to guess, as an Image would.
  QImageReader reader(&buffer, format);
  reader.setAutoDetectImageFormat(format.isEmpty());
  const QSize size = reader.size();
  if (requestedSize.isValid() && size.isValid() && (size.width() > requestedSize.width() || size.height() > requestedSize.height()))
    reader.setScaledSize(size.scaled(requestedSize, Qt::KeepAspectRatio));
  QImage image = reader.read();
  if (image.isNull() && error) *error = reader.errorString();
  return image;
}

}  // namespace vosk
