#include "app/shell/components/visible_painted_item.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <cmath>

namespace vosk {

void VisiblePaintedItem::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemVisibleHasChanged) {
    // An empty size is the item's own size. Dropping the node instead is no option: the
    // software renderer keeps walking a node deleted from updatePaintNode.
    setTextureSize(value.boolValue ? QSize() : QSize(1, 1));
    update();
  } else if (change == ItemDevicePixelRatioHasChanged) {
    update();
  }
  QQuickPaintedItem::itemChange(change, value);
}

QSGNode* VisiblePaintedItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) {
  QQuickWindow* shownIn = window();
  if (shownIn && shownIn->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) return updateSoftwareNode(old);
  return QQuickPaintedItem::updatePaintNode(old, data);
}

QSGNode* VisiblePaintedItem::updateSoftwareNode(QSGNode* old) {
  QQuickWindow* shownIn = window();
  auto* node = static_cast<QSGImageNode*>(old);
  if (!node) {
    node = shownIn->createImageNode();
    node->setOwnsTexture(true);
  }
  const double dpr = shownIn->effectiveDevicePixelRatio();
  const QSize pixels = isVisible() ? QSize(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr)))
                                   : QSize();
  // The texture shares the image: a one-pixel stand-in takes its place while the image is
  // painted, so the painter writes into the only copy instead of detaching a new one.
  QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  node->setTexture(shownIn->createTextureFromImage(blank, QQuickWindow::TextureHasAlphaChannel));
  if (pixels.isEmpty()) {
    image_ = QImage();
    node->setRect(QRectF());
    return node;
  }
  if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
  image_.setDevicePixelRatio(dpr);
  image_.fill(fillColor().isValid() ? fillColor() : QColor(Qt::transparent));
  {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing, antialiasing());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth());
    paint(&painter);
  }
  node->setTexture(shownIn->createTextureFromImage(image_, QQuickWindow::TextureHasAlphaChannel));
  node->setRect(QRectF(0, 0, width(), height()));
  node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
  return node;
}

void VisiblePaintedItem::releaseResources() {
  image_ = QImage();
  QQuickPaintedItem::releaseResources();
}

}  // namespace vosk
