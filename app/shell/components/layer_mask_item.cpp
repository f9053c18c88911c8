#include "app/shell/components/layer_mask_item.h"

#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGOpacityNode>
#include <QSGTextureProvider>

namespace vosk {
namespace {

// Holds the slices; before each frame renders, brings a layer texture up to date so that the
// slices never show last frame's content. An (identity) transform node rather than a plain
// one: the software renderer positions nodes added under a plain node as if at the origin.
class SlicesNode : public QSGTransformNode {
 public:
  SlicesNode() { setFlag(UsePreprocess, true); }
  void preprocess() override {
    auto* dynamic = qobject_cast<QSGDynamicTexture*>(texture.data());
    // A fresh grab must also repaint the slices: the software renderer redraws dirty nodes only.
    if (dynamic && dynamic->updateTexture()) markImagesDirty();
  }
  void markImagesDirty() {
    for (QSGNode* child = firstChild(); child; child = child->nextSibling()) {
      child->markDirty(DirtyMaterial);
      if (child->type() == OpacityNodeType && child->firstChild()) child->firstChild()->markDirty(DirtyMaterial);
    }
  }
  QPointer<QSGTexture> texture;
  QSizeF size;
  QSize textureSize;
  double dpr = 0;
};

}  // namespace

LayerMaskItem::LayerMaskItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void LayerMaskItem::setSource(QQuickItem* source) {
  if (source == source_) return;
  source_ = source;
  update();
  emit sourceChanged();
}

void LayerMaskItem::reshape() {
  shapeChanged_ = true;
  update();
}

void LayerMaskItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* LayerMaskItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  auto* node = static_cast<SlicesNode*>(oldNode);
  QSGTextureProvider* provider = source_ && source_->isTextureProvider() ? source_->textureProvider() : nullptr;
  QSGTexture* texture = provider ? provider->texture() : nullptr;
  if (!texture || width() <= 0 || height() <= 0 || !window()) {
    delete node;
    return nullptr;
  }
  if (provider != provider_) {
    // Only the current source's texture repaints the mask, not one it had before.
    disconnect(providerConnection_);
    provider_ = provider;
    providerConnection_ =
        connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update, Qt::QueuedConnection);
  }
  if (!node) node = new SlicesNode;
  const double dpr = window()->effectiveDevicePixelRatio();
  const QSize textureSize = texture->textureSize();
  if (!shapeChanged_ && node->texture == texture && node->size == size() && node->textureSize == textureSize &&
      node->dpr == dpr) {
    node->markImagesDirty();
    return node;
  }
  shapeChanged_ = false;
  while (QSGNode* child = node->firstChild()) {
    node->removeChildNode(child);
    delete child;
  }
  node->texture = texture;
  node->size = size();
  node->textureSize = textureSize;
  node->dpr = dpr;
  const double sx = textureSize.width() / width();
  const double sy = textureSize.height() / height();
  for (const Slice& slice : slices(width(), height(), dpr)) {
    const QRectF& r = slice.rect;
    if (r.width() <= 0 || r.height() <= 0 || slice.opacity <= 0) continue;
    QSGImageNode* image = window()->createImageNode();
    image->setOwnsTexture(false);
    image->setTexture(texture);
    image->setFiltering(QSGTexture::Nearest);
    image->setRect(r);
    image->setSourceRect(QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy));
    image->setFlag(QSGNode::OwnedByParent, true);
    if (slice.opacity >= 1) {
      node->appendChildNode(image);
      continue;
    }
    auto* faded = new QSGOpacityNode;
    faded->setOpacity(slice.opacity);
    faded->setFlag(QSGNode::OwnedByParent, true);
    faded->appendChildNode(image);
    node->appendChildNode(faded);
  }
  return node;
}

}  // namespace vosk
