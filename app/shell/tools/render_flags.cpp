// Build step: renders the country flags from SVG at the sizes the screens show them, at 1×, 2×
// and 3×, so that no SVG renderer is loaded at run time and nothing is scaled while a list scrolls.
//
//   vosk_render_flags <rsvg-convert> <svg dir> <icon font> <out dir> <W>x<H>r<R>...
//
// Every <svg dir>/<cc>.svg whose name is two lower-case letters (but "zz") becomes
//   <out dir>/<W>x<H>r<R>/<cc>@<s>x.png   the flag scaled to cover W×H logical pixels (centred,
//                                         the overflow cut), corners rounded with radius R;
//   <out dir>/icons/flags/<cc>.png        the menu icon: the flag 16×12 in a 16×16 square, with
//   <out dir>/icons/flags/<cc>@<s>x.png   a faint outline so that white flags show on a white menu;
// and <out dir>/icons/flags/xx.png (and its @2x, @3x) is the globe glyph of the icon font, the
// icon of a code without a flag.
//
// Each flag is drawn once, large, by librsvg's converter (Qt's SVG module draws several of these
// flags wrongly: it ignores some of their view boxes and nested sizes), and every size is shrunk
// from that drawing by averaging, so the thin stripes of small flags keep their colours.
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr int kScales[] = {1, 2, 3};
constexpr int kIconSize = 16;  // a menu icon, logical pixels
constexpr int kMaster = 2;     // the large drawing: this many times the largest pixel size asked for
constexpr int kConverters = 3; // converters running at once

struct FlagSize {
  int width = 0;
  int height = 0;
  int radius = 0;
  QString name() const { return QStringLiteral("%1x%2r%3").arg(width).arg(height).arg(radius); }
};

int fail(const QString& message) {
  std::fprintf(stderr, "render_flags: %s\n", qPrintable(message));
  return 1;
}

bool save(const QImage& image, const QString& path) {
  QImageWriter writer(path, "png");
  writer.setCompression(100);
  return writer.write(image);
}

// Rounds the corners of `image` (radius in device pixels) with an antialiased edge: a clip path
// would cut them without antialiasing.
QImage rounded(QImage image, qreal radius) {
  if (radius <= 0) return image;
  QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(mask.rect()), radius, radius);
  }
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  painter.drawImage(0, 0, mask);
  return image;
}

QImage shrink(const QImage& master, QSize size) {
  // Cover the target's aspect ratio first, then average down.
  const qreal k = qMin(master.width() / qreal(size.width()), master.height() / qreal(size.height()));
  const QSize crop(qRound(size.width() * k), qRound(size.height() * k));
  const QImage cut = master.copy((master.width() - crop.width()) / 2, (master.height() - crop.height()) / 2, crop.width(), crop.height());
  return cut.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage menuIcon(const QImage& master, int scale) {
  const int side = kIconSize * scale;
  const QSize flag(side, side * 3 / 4);
  const qreal radius = 2.0 * scale;
  QImage face = rounded(shrink(master, flag), radius);
  QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF at(0, (side - flag.height()) / 2.0);
  painter.drawImage(at, face);
  painter.setPen(QPen(QColor(0, 0, 0, 46), 1.0 * scale / 2));
  painter.setBrush(Qt::NoBrush);
  const qreal inset = scale / 4.0;
  painter.drawRoundedRect(QRectF(at, QSizeF(flag)).adjusted(inset, inset, -inset, -inset), radius, radius);
  return icon;
}

// The icon font's "public" glyph (a globe), in a grey that reads on light and dark menus.
QImage globeIcon(const QRawFont& font, int scale) {
  const int side = kIconSize * scale;
  QImage icon(side, side, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QRawFont sized = font;
  sized.setPixelSize(side);
  const QList<quint32> glyphs = sized.glyphIndexesForString(QString(QChar(0xe80b)));
  if (glyphs.isEmpty() || glyphs.first() == 0) return {};
  QPainterPath path = sized.pathForGlyph(glyphs.first());
  const QRectF box = path.boundingRect();
  path.translate(side / 2.0 - box.center().x(), side / 2.0 - box.center().y());
  QPainter painter(&icon);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(path, QColor(0x8a, 0x8f, 0x98));
  return icon;
}

// One converter per flag, kConverters at a time; each flag's drawing is handed on in name order.
class Converters {
 public:
  Converters(QString program, int width) : program_(std::move(program)), width_(width) {}

  void add(const QString& svg) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(program_);
    process->setArguments({QStringLiteral("-w"), QString::number(width_), QStringLiteral("-f"), QStringLiteral("png"), svg});
    queue_.push_back({svg, std::move(process)});
  }

  // The drawing of the next flag, or a null image with `error` set.
  QImage next(QString* error) {
    while (started_ < queue_.size() && started_ < taken_ + kConverters) queue_[started_++].process->start();
    Job& job = queue_[taken_++];
    QImage image;
    if (!job.process->waitForFinished(120000) || job.process->exitStatus() != QProcess::NormalExit || job.process->exitCode() != 0) {
      *error = job.svg + QStringLiteral(": ") + job.process->errorString() + QLatin1Char(' ') +
               QString::fromLocal8Bit(job.process->readAllStandardError()).trimmed();
    } else if (!image.loadFromData(job.process->readAllStandardOutput(), "png")) {
      *error = job.svg + QStringLiteral(": the converter wrote no PNG");
    }
    job.process.reset();
    return image;
  }

 private:
  struct Job {
    QString svg;
    std::unique_ptr<QProcess> process;
  };
  QString program_;
  int width_;
  std::vector<Job> queue_;
  size_t started_ = 0;
  size_t taken_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 6)
    return fail(QStringLiteral("usage: vosk_render_flags <rsvg-convert> <svg dir> <icon font> <out dir> <W>x<H>r<R>..."));
  const QDir in(args[2]);
  const QDir out(args[4]);

  QList<FlagSize> sizes;
  static const QRegularExpression spec(QStringLiteral("^(\\d+)x(\\d+)r(\\d+)$"));
  for (const QString& arg : args.mid(5)) {
    const QRegularExpressionMatch m = spec.match(arg);
    if (!m.hasMatch() || m.captured(1).toInt() <= 0 || m.captured(2).toInt() <= 0)
      return fail(QStringLiteral("bad size ") + arg);
    sizes.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()});
    if (!QDir().mkpath(out.filePath(sizes.last().name()))) return fail(QStringLiteral("cannot create ") + out.path());
  }
  const QString icons = out.filePath(QStringLiteral("icons/flags"));
  if (!QDir().mkpath(icons)) return fail(QStringLiteral("cannot create ") + icons);

  int largest = kIconSize;
  for (const FlagSize& s : sizes) largest = qMax(largest, qMax(s.width, s.height));
  Converters converters(args[1], largest * kScales[std::size(kScales) - 1] * kMaster);

  static const QRegularExpression code(QStringLiteral("^[a-z]{2}\\.svg$"));
  QStringList codes;
  for (const QString& file : in.entryList(QDir::Files, QDir::Name)) {
    // "zz" is the set's placeholder for an unknown country: such a code gets the globe.
    if (!code.match(file).hasMatch() || file.startsWith(QLatin1String("zz"))) continue;
    codes.append(file.left(2));
    converters.add(in.filePath(file));
  }
  if (codes.isEmpty()) return fail(QStringLiteral("no flags in ") + in.path());

  for (const QString& cc : codes) {
    QString error;
    const QImage large = converters.next(&error).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (large.isNull()) return fail(QStringLiteral("cannot draw ") + error);
    for (const FlagSize& s : sizes) {
      for (int scale : kScales) {
        const QImage image = rounded(shrink(large, QSize(s.width, s.height) * scale), s.radius * scale);
        const QString path = out.filePath(QStringLiteral("%1/%2@%3x.png").arg(s.name(), cc).arg(scale));
        if (!save(image, path)) return fail(QStringLiteral("cannot write ") + path);
      }
    }
    for (int scale : kScales) {
      const QString path = QDir(icons).filePath(scale == 1 ? cc + QStringLiteral(".png") : QStringLiteral("%1@%2x.png").arg(cc).arg(scale));
      if (!save(menuIcon(large, scale), path)) return fail(QStringLiteral("cannot write ") + path);
    }
  }

  const QRawFont font(args[3], kIconSize);
  if (!font.isValid()) return fail(QStringLiteral("cannot read ") + args[3]);
  for (int scale : kScales) {
    const QImage globe = globeIcon(font, scale);
    const QString path = QDir(icons).filePath(scale == 1 ? QStringLiteral("xx.png") : QStringLiteral("xx@%1x.png").arg(scale));
    if (globe.isNull() || !save(globe, path)) return fail(QStringLiteral("cannot write ") + path);
  }
  return 0;
}
