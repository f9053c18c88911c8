/*
 * Hands decoded notice images to Qt Quick by the numeric id at the end of their source address.
 */
#include "app/support/notices/notice_image_provider.h"

#include "app/support/notices/notice_images.h"

namespace vosk {

QImage NoticeImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image = NoticeImages::instance().imageById(id);
  // The result has exactly the requested size, even if that distorts it; a request such as 800 x 0
  // keeps the stored size.
  if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty() && requestedSize != image.size())
    image = image.scaled(requestedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (size) *size = image.size();
  return image;
}

}  // namespace vosk
