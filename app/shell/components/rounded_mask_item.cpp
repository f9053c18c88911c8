#include "app/shell/components/rounded_mask_item.h"

#include <QQuickWindow>
#include <QSGDynamicTexture>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGTextureProvider>
#include <algorithm>
#include <cmath>

namespace vosk {
namespace {

// Holds the strips; before each frame renders, brings a layer texture up to date so that the
// strips never show last frame's content. An (identity) transform node rather than a plain
// one: the software renderer positions nodes added under a plain node as if at the origin.
class MaskNode : public QSGTransformNode {
 public:
  MaskNode() { setFlag(UsePreprocess, true); }
  void preprocess() override {
    auto* dynamic = qobject_cast<QSGDynamicTexture*>(texture.data());
    // A fresh grab must also repaint the strips: the software renderer redraws dirty nodes only.
    if (dynamic && dynamic->updateTexture()) {
      for (QSGNode* child = firstChild(); child; child = child->nextSibling()) child->markDirty(DirtyMaterial);
    }
  }
  QPointer<QSGTexture> texture;
  QSizeF size;
  QSize textureSize;
  double radius = -1;
  double dpr = 0;
  bool roundTop = true;
  bool roundBottom = true;
};

}  // namespace

RoundedMaskItem::RoundedMaskItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void RoundedMaskItem::setSource(QQuickItem* source) {
  if (source == source_) return;
  source_ = source;
  update();
  emit sourceChanged();
}

void RoundedMaskItem::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  update();
  emit radiusChanged();
}

void RoundedMaskItem::setRoundTop(bool round) {
  if (round == roundTop_) return;
  roundTop_ = round;
  update();
  emit radiusChanged();
}

void RoundedMaskItem::setRoundBottom(bool round) {
  if (round == roundBottom_) return;
  roundBottom_ = round;
  update();
  emit radiusChanged();
}

void RoundedMaskItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

std::vector<QRectF> RoundedMaskItem::strips(double w, double h, double radius, double dpr, bool roundTop,
                                             bool roundBottom) {
  std::vector<QRectF> out;
  if (w <= 0 || h <= 0 || dpr <= 0) return out;
  const int bands = (roundTop ? 1 : 0) + (roundBottom ? 1 : 0);
  const double r = bands == 0 ? 0.0 : std::clamp(radius, 0.0, std::min(w / 2, h / bands));
  const int bandRows = static_cast<int>(std::ceil(r * dpr));
  const double band = bandRows / dpr;
  // Row i of a band, counted from the outer edge: the columns whose centres lie inside the arc.
  auto insetOf = [&](int row) {
    const double dy = r - (row + 0.5) / dpr;
    if (dy <= 0) return 0.0;
    const double edge = r - std::sqrt(std::max(0.0, r * r - dy * dy));
    return std::ceil(edge * dpr - 0.5) / dpr;
  };
  double top = 0, bottom = h;
  if (roundTop) {
    for (int i = 0; i < bandRows; ++i) {
      const double inset = insetOf(i);
      out.emplace_back(inset, i / dpr, w - 2 * inset, 1 / dpr);
    }
    top = band;
  }
  if (roundBottom) bottom = h - band;
  if (bottom > top) out.emplace_back(0, top, w, bottom - top);
  if (roundBottom) {
    for (int i = bandRows - 1; i >= 0; --i) {
      const double inset = insetOf(i);
      out.emplace_back(inset, h - (i + 1) / dpr, w - 2 * inset, 1 / dpr);
    }
  }
  return out;
}

QSGNode* RoundedMaskItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
  auto* node = static_cast<MaskNode*>(oldNode);
  QSGTextureProvider* provider = source_ && source_->isTextureProvider() ? source_->textureProvider() : nullptr;
  QSGTexture* texture = provider ? provider->texture() : nullptr;
  if (!texture || width() <= 0 || height() <= 0 || !window()) {
    delete node;
    return nullptr;
  }
  if (provider != provider_) {
    provider_ = provider;
    connect(provider, &QSGTextureProvider::textureChanged, this, &QQuickItem::update, Qt::QueuedConnection);
  }
  if (!node) node = new MaskNode;
  const double dpr = window()->effectiveDevicePixelRatio();
  const QSize textureSize = texture->textureSize();
  const bool reshape = node->texture != texture || node->size != size() || node->textureSize != textureSize ||
                       node->radius != radius_ || node->dpr != dpr || node->roundTop != roundTop_ ||
                       node->roundBottom != roundBottom_;
  if (reshape) {
    while (QSGNode* child = node->firstChild()) {
      node->removeChildNode(child);
      delete child;
    }
    node->texture = texture;
    node->size = size();
    node->textureSize = textureSize;
    node->radius = radius_;
    node->dpr = dpr;
    node->roundTop = roundTop_;
    node->roundBottom = roundBottom_;
    const double sx = textureSize.width() / width();
    const double sy = textureSize.height() / height();
    for (const QRectF& strip : strips(width(), height(), radius_, dpr, roundTop_, roundBottom_)) {
      if (strip.width() <= 0) continue;
      QSGImageNode* image = window()->createImageNode();
      image->setOwnsTexture(false);
      image->setTexture(texture);
      image->setFiltering(QSGTexture::Nearest);
      image->setRect(strip);
      image->setSourceRect(QRectF(strip.x() * sx, strip.y() * sy, strip.width() * sx, strip.height() * sy));
      image->setFlag(QSGNode::OwnedByParent, true);
      node->appendChildNode(image);
    }
  } else {
    for (QSGNode* child = node->firstChild(); child; child = child->nextSibling())
      child->markDirty(QSGNode::DirtyMaterial);
  }
  return node;
}

}  // namespace vosk
