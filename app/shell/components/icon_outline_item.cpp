/*
 * Strokes the contour of a single glyph without filling it. The setters, generated by one macro,
 * ignore an equal value and otherwise store it, emit the shared signal and schedule a repaint.
 * paint then derives the font, path and position afresh from those fields.
 */
#include "app/shell/components/icon_outline_item.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

namespace vosk {

IconOutlineItem::IconOutlineItem(QQuickItem* parent) : VisiblePaintedItem(parent) { setAntialiasing(true); }

#define VOSK_SETTER(name, member, type)   \
  void IconOutlineItem::name(type v) {    \
    if (member == v) return;              \
    member = v;                           \
    emit changed();                       \
    update();                             \
  }
VOSK_SETTER(setIcon, icon_, const QString&)
VOSK_SETTER(setFamily, family_, const QString&)
VOSK_SETTER(setSize, size_, double)
VOSK_SETTER(setColor, color_, const QColor&)
VOSK_SETTER(setStrokeWidth, strokeWidth_, double)
#undef VOSK_SETTER

void IconOutlineItem::paint(QPainter* painter) {
  if (!isVisible() || icon_.isEmpty() || family_.isEmpty() || size_ <= 0) return;
  QFont font(family_);
  font.setPixelSize(qMax(1, qRound(size_)));
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return;
  const QList<quint32> glyphs = raw.glyphIndexesForString(icon_);
  // Glyph index 0 is the font's missing-glyph shape, so an icon the font lacks draws nothing
  // instead of a box.
  if (glyphs.isEmpty() || glyphs.first() == 0) return;
  QPainterPath path = raw.pathForGlyph(glyphs.first());
  // Placed as the text of an Icon of the same size would be: the advance centred across, the
  // line box (ascent plus descent) centred down, the glyph on its baseline.
  const QPointF advance = raw.advancesForGlyphIndexes(QList<quint32>{glyphs.first()}).value(0);
  const qreal lineHeight = raw.ascent() + raw.descent();
  // The glyph path has its origin on the baseline, hence the added ascent: in an item 24 high with
  // ascent 18 and descent 2, the baseline lands at 2 + 18 = 20.
  path.translate((width() - advance.x()) / 2, (height() - lineHeight) / 2 + raw.ascent());
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setBrush(Qt::NoBrush);
  QPen pen(color_, strokeWidth_);
  pen.setJoinStyle(Qt::RoundJoin);
  painter->setPen(pen);
  painter->drawPath(path);
}

}  // namespace vosk
