#pragma once
#include <QColor>
#include <QObject>
#include <QPair>
#include <QString>

namespace vosk {

// A plan's stable look from its id: a gradient pair (the first colour is the plan's accent) and
// an icon, picked at |id| modulo the palette's size from 10 pack or 3 partner entries. The
// order screens use the same functions for an order's plan. Also the QML singleton "PlanStyle".
class PlanStyle : public QObject {
  Q_OBJECT
 public:
  explicit PlanStyle(QObject* parent = nullptr) : QObject(parent) {}

  static QPair<QColor, QColor> gradientFor(qint64 id, bool partner);
  // An icon-font code point.
  static QString iconFor(qint64 id, bool partner);

  Q_INVOKABLE QColor accent(double id, bool partner = false) const;
  Q_INVOKABLE QColor second(double id, bool partner = false) const;
  Q_INVOKABLE QString icon(double id, bool partner = false) const;
};

}  // namespace vosk
