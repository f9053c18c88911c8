#include "app/shell/frame/clock_census.h"

#include <QAbstractAnimation>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

namespace vosk {
namespace {

// Where a QML object was declared: its file, and the nearest object name above it.
QString placeOf(QObject* object) {
  QString place;
  if (QQmlContext* context = qmlContext(object)) place = context->baseUrl().fileName();
  for (QObject* up = object->parent(); up; up = up->parent())
    if (!up->objectName().isEmpty()) return place + QStringLiteral(" in ") + up->objectName();
  return place;
}

void objectClocks(QObject* object, const QString& state, QStringList& out) {
  for (QObject* child : object->children()) {
    if (qobject_cast<QQuickItem*>(child)) continue;  // visited through the item tree
    const QMetaObject* meta = child->metaObject();
    const QString name = QString::fromLatin1(meta->className());
    const bool animation = meta->inherits(&QAbstractAnimation::staticMetaObject) || name.contains(QLatin1String("Animation")) ||
                           name.contains(QLatin1String("Animator"));
    if (animation && child->property("running").toBool()) out << name + QLatin1Char(' ') + placeOf(child) + state;
    if (auto* timer = qobject_cast<QTimer*>(child); timer && timer->isActive() && !timer->isSingleShot())
      out << QStringLiteral("QTimer %1 ms ").arg(timer->interval()) + placeOf(child) + state;
    // A one-shot timer marks a step still to come (a reveal, a pulse after a delay): "once".
    if (name == QLatin1String("QQmlTimer") && child->property("running").toBool())
      out << QStringLiteral("Timer %1 ms%2 ")
                     .arg(child->property("interval").toInt())
                     .arg(child->property("repeat").toBool() ? QString() : QStringLiteral(" once")) +
                 placeOf(child) + state;
    if (!animation) objectClocks(child, state, out);  // an animation's own parts run with it
  }
}

void itemClocks(QQuickItem* item, QStringList& out) {
  objectClocks(item, item->isVisible() ? QStringLiteral(" (visible)") : QStringLiteral(" (hidden)"), out);
  for (QQuickItem* child : item->childItems()) itemClocks(child, out);
}

}  // namespace

QStringList ClockCensus::running(QQuickItem* root) {
  QStringList out;
  if (root) itemClocks(root, out);
  return out;
}

}  // namespace vosk
