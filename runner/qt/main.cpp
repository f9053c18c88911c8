// Host entry: the application object, the top-level window and the application library.
#include "runner/qt/app_entry.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickWindow>
#include <cstdio>
#include <vector>

namespace {

QString appLibraryPath() {
  // By full path from the program's own folder: an elevated process must never search for it.
#if defined(Q_OS_WIN)
  const QString name = QStringLiteral("voskapp.dll");
#else
  const QString name = QStringLiteral("libvoskapp.so");
#endif
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setOrganizationName(QStringLiteral("VoskVPN"));
  QGuiApplication::setApplicationName(QStringLiteral("VoskVPN"));

  QQmlEngine engine;
  QQuickWindow window;
  window.setTitle(QStringLiteral("VoskVPN"));
  window.resize(768, 720);

  QLibrary library(appLibraryPath());
  auto entry = reinterpret_cast<VoskAppMainFn>(library.resolve(kVoskAppMainSymbol));
  if (!entry) {
    std::fprintf(stderr, "VoskVPN: cannot load %s: %s\n", qPrintable(library.fileName()),
                 qPrintable(library.errorString()));
    return 2;
  }

  std::vector<char*> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  VoskHostContext context;
  context.argc = static_cast<int>(args.size());
  context.argv = args.data();
  context.engine = &engine;
  context.window = &window;
  if (const int rc = entry(&context); rc != 0) return rc;
  return app.exec();
}
