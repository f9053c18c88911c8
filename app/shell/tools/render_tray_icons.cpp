// Build step: the notification-area icons from the logo artwork, one Windows icon file per
// state: idle (the logo without colour), active (the logo with a green dot) and partial (the
// logo with an amber dot: connected, but the system proxy was taken over).
//
//   vosk_render_tray_icons <logo.png> <out dir>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "render_tray_icons: %s\n", qPrintable(message));
  return 1;
}

QImage greyed(const QImage& source) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(line[x]);
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 85 / 100);
    }
  }
  return image;
}

QImage withDot(const QImage& source, const QColor& colour) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const double d = image.width() * 0.42;
  const QRectF dot(image.width() - d, image.height() - d, d, d);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(dot);
  painter.setBrush(colour);
  painter.drawEllipse(dot.adjusted(d * 0.14, d * 0.14, -d * 0.14, -d * 0.14));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) return fail(QStringLiteral("usage: vosk_render_tray_icons <logo.png> <out dir>"));
  const QImage logo(args[1]);
  if (logo.isNull()) return fail(QStringLiteral("cannot read ") + args[1]);
  const QDir out(args[2]);
  if (!QDir().mkpath(out.path())) return fail(QStringLiteral("cannot create ") + out.path());
  const QImage base = logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  const struct {
    const char* name;
    QImage image;
  } icons[] = {
      {"tray_idle.ico", greyed(base)},
      {"tray_active.ico", withDot(base, QColor(0x3D, 0xBE, 0x7B))},
      {"tray_partial.ico", withDot(base, QColor(0xF5, 0xA6, 0x23))},
  };
  for (const auto& icon : icons) {
    QImageWriter writer(out.filePath(QString::fromLatin1(icon.name)), "ico");
    if (!writer.write(icon.image)) return fail(QStringLiteral("cannot write ") + writer.fileName() + QStringLiteral(": ") + writer.errorString());
  }
  return 0;
}
