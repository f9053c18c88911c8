// Build step: renders the logo artwork at the sizes the screens show it, at 1×, 2× and 3×, so
// that the first frame decodes a small PNG instead of shrinking the full-size artwork.
//
//   vosk_render_logo <in dir> <out dir> <id>... -- <logical size>...
//
// For every id, <in dir>/<id>.png becomes <out dir>/<id>_<size>@<scale>x.png, shrunk exactly as
// the brand image provider scales the original at run time, so both look the same (3× may be
// larger than the artwork: it is enlarged here as it would be there).
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "render_logo: %s\n", qPrintable(message));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype split = args.indexOf(QStringLiteral("--"));
  if (args.size() < 6 || split < 4 || split == args.size() - 1)
    return fail(QStringLiteral("usage: vosk_render_logo <in dir> <out dir> <id>... -- <logical size>..."));
  const QDir in(args[1]);
  const QDir out(args[2]);
  if (!QDir().mkpath(out.path())) return fail(QStringLiteral("cannot create ") + out.path());

  QList<int> sizes;
  for (const QString& arg : args.mid(split + 1)) {
    bool ok = false;
    const int size = arg.toInt(&ok);
    if (!ok || size <= 0) return fail(QStringLiteral("bad size ") + arg);
    sizes.append(size);
  }
  for (const QString& id : args.mid(3, split - 3)) {
    const QString source = in.filePath(id + QStringLiteral(".png"));
    QImageReader reader(source, "png");
    const QImage full = reader.read();
    if (full.isNull()) return fail(QStringLiteral("cannot read ") + source + QStringLiteral(": ") + reader.errorString());
    for (int size : sizes) {
      for (int scale : {1, 2, 3}) {
        const QSize target = full.size().scaled(size * scale, size * scale, Qt::KeepAspectRatio);
        const QImage image = full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString path = out.filePath(QStringLiteral("%1_%2@%3x.png").arg(id).arg(size).arg(scale));
        if (!image.save(path, "png")) return fail(QStringLiteral("cannot write ") + path);
      }
    }
  }
  return 0;
}
