#pragma once
#include <QByteArray>
#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>

class QNetworkAccessManager;

namespace vosk {

// The quick links' icons for QML as "image://linkicon/<percent-encoded URL>", fetched from the
// favicon service's URL.
//
// An Image given the URL itself cannot tell the format from a file name, so Qt's image reader asks
// every image-format plugin whether it can read the reply: an icon that is a PNG loads the GIF,
// ICO, JPEG and SVG plugins (and their libraries) into a client that shows none of those. Here the
// format is named from the data's signature, so a PNG is decoded by the built-in reader and any
// other format loads only its own plugin.
class LinkIconProvider : public QQuickAsyncImageProvider {
 public:
  static constexpr qsizetype kMaxIconBytes = 1 << 20;  // a favicon larger than this is refused
  static constexpr int kTimeoutMs = 15000;             // a favicon service that hangs gives the letter

  LinkIconProvider();
  ~LinkIconProvider() override;
  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

  // The id for a favicon URL, and back.
  static QString idFor(const QString& url);
  static QUrl urlOf(const QString& id);
  // The image format the data's first bytes name ("png", "jpeg", "gif", "ico", "bmp", "webp",
  // "svg"), or empty when they name none of them.
  static QByteArray formatOf(const QByteArray& data);
  // The image in `data`, scaled down to fit `requestedSize` when that is valid; a null image and
  // `error` when it cannot be read.
  static QImage decode(const QByteArray& data, const QSize& requestedSize, QString* error);

 private:
  QNetworkAccessManager* network();
  QNetworkAccessManager* network_ = nullptr;  // made on the first icon, in the provider's thread
};

}  // namespace vosk
