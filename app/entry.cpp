// The application library's one exported entry.
#include "runner/qt/app_entry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

extern "C" Q_DECL_EXPORT int vosk_app_main(VoskHostContext* context) {
  if (!context || !context->engine || !context->window) return 1;
  // Placeholder root until the application root lands.
  QQmlComponent component(context->engine);
  component.setData(R"(import QtQuick
Rectangle { anchors.fill: parent; color: "#101418"
  Text { anchors.centerIn: parent; color: "white"; text: "VoskVPN" } })",
                    QUrl());
  auto* item = qobject_cast<QQuickItem*>(component.create());
  if (!item) return 1;
  item->setParentItem(context->window->contentItem());
  item->setParent(context->window);
  context->window->show();
  return 0;
}
