// Build step: renders the brand wordmark of every locale (brand.json's "brand.wordmark") as a
// white-on-transparent mask at 1×, 2× and 3×, each image <height> logical pixels high with the
// text centred on its line box. The application tints the mask with the theme's text colour.
//
//   vosk_render_wordmark <brand.json> <out dir> <height> <locale>...
//
// Fails when a locale has no wordmark, when the text does not fit the height, or when no
// installed font can draw one of its characters (a build without the CJK fonts would otherwise
// ship boxes instead of the brand).
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <cstdio>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "render_wordmark: %s\n", qPrintable(message));
  return 1;
}

QFont wordmarkFont() {
  QFont font = QGuiApplication::font();
  font.setPixelSize(20);
  font.setWeight(QFont::DemiBold);
  font.setHintingPreference(QFont::PreferNoHinting);  // one outline, scaled exactly at every scale
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 5) return fail(QStringLiteral("usage: vosk_render_wordmark <brand.json> <out dir> <height> <locale>..."));

  QFile source(args[1]);
  if (!source.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + args[1]);
  const QJsonObject texts = QJsonDocument::fromJson(source.readAll()).object().value(QStringLiteral("brand.wordmark")).toObject();
  const QDir out(args[2]);
  if (!QDir().mkpath(out.path())) return fail(QStringLiteral("cannot create ") + out.path());
  bool ok = false;
  const int height = args[3].toInt(&ok);
  if (!ok || height <= 0) return fail(QStringLiteral("bad height ") + args[3]);

  const QFont font = wordmarkFont();
  for (const QString& locale : args.mid(4)) {
    const QString text = texts.value(locale).toString();
    if (text.isEmpty()) return fail(QStringLiteral("no wordmark for ") + locale);

    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    for (const QGlyphRun& run : layout.glyphRuns())
      for (quint32 glyph : run.glyphIndexes())
        if (glyph == 0) return fail(QStringLiteral("no installed font draws \"%1\" (%2)").arg(text, locale));
    if (line.height() > height) return fail(QStringLiteral("\"%1\" is %2 px high, more than %3").arg(text).arg(line.height()).arg(height));

    const int width = static_cast<int>(std::ceil(line.naturalTextWidth())) + 2;
    const QPointF origin(1, (height - line.height()) / 2);
    for (int scale : {1, 2, 3}) {
      QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(scale);
      image.fill(Qt::transparent);
      {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::white);
        layout.draw(&painter, origin);
      }
      image.setDevicePixelRatio(1);
      const QString path = out.filePath(QStringLiteral("wordmark_%1@%2x.png").arg(locale).arg(scale));
      if (!image.save(path, "png")) return fail(QStringLiteral("cannot write ") + path);
    }
  }
  return 0;
}
