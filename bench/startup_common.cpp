#include "bench/startup_common.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cstdio>

namespace vosk::bench {

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

qint64 residentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

int bareWindow(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQuickWindow window;
  window.resize(768, 720);
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"#F5F7FA\" }", QUrl());
  auto* item = qobject_cast<QQuickItem*>(component.create());
  if (item) item->setParentItem(window.contentItem());
  bool reported = false;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&reported] {
    if (reported) return;
    reported = true;
    std::fputs("first-frame\n", stdout);
    std::fflush(stdout);
  });
  window.show();
  return app.exec();
}

}  // namespace vosk::bench
