#pragma once
#include <QQuickImageProvider>

namespace vosk {

// Serves the notice images that have arrived (NoticeImages) to the text layout of the bodies.
class NoticeImageProvider : public QQuickImageProvider {
 public:
  NoticeImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

}  // namespace vosk
