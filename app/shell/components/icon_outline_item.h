#pragma once
#include <QColor>
#include <QString>
#include "app/shell/components/visible_painted_item.h"

namespace vosk {

// A glyph of the icon font drawn as its outline: the icon set has filled shapes only for some
// icons whose unselected form is an outline (the rail's house and bag). The glyph is centred in
// the item like the Icon component's text; the stroke is `strokeWidth` wide, centred on the
// glyph's contour.
class IconOutlineItem : public VisiblePaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
  Q_PROPERTY(QString family READ family WRITE setFamily NOTIFY changed)
  Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)  // the glyph's pixel size
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)

 public:
  explicit IconOutlineItem(QQuickItem* parent = nullptr);
  QString icon() const { return icon_; }
  QString family() const { return family_; }
  double size() const { return size_; }
  QColor color() const { return color_; }
  double strokeWidth() const { return strokeWidth_; }
  void setIcon(const QString& v);
  void setFamily(const QString& v);
  void setSize(double v);
  void setColor(const QColor& v);
  void setStrokeWidth(double v);
  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  QString icon_, family_;
  double size_ = 20, strokeWidth_ = 1.5;
  QColor color_ = Qt::black;
};

}  // namespace vosk
