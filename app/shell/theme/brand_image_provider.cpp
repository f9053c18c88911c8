/*
 * Answers image requests by the form of the id: a wordmark is a cached mask recoloured for each
 * request, a logo is a pre-rendered file when one matches the target size exactly and otherwise
 * the full artwork, scaled. Both paths work out the target with the same aspect-keeping rule and
 * report an unscaled size beside the image. One mutex guards the two caches.
 */
#include "app/shell/theme/brand_image_provider.h"

#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <iterator>

#include "app/foundation/app_logger.h"

namespace vosk {
namespace {

QImage readPng(const QString& path) {
  QFile file(path);
  // A file that does not open gives a null image without a log line; only a failed decode is
  // logged.
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file, "png");
  reader.setAutoDetectImageFormat(false);  // otherwise every plugin is asked whether it reads "png"
  QImage image = reader.read();
  if (image.isNull()) AppLogger::warn(QStringLiteral("brand: cannot read ") + path + QStringLiteral(": ") + reader.errorString());
  return image;
}

// Requested width or height 0 means "whatever keeps the aspect ratio".
QSize fitted(const QSize& natural, const QSize& requested) {
  if (natural.isEmpty()) return natural;
  const int w = requested.width() > 0 ? requested.width() : 0;
  const int h = requested.height() > 0 ? requested.height() : 0;
  if (!w && !h) return natural;
  if (w && h) return natural.scaled(w, h, Qt::KeepAspectRatio);
  // The missing side follows from the ratio and is at least 1: a 100×50 image asked for at width
  // 30 becomes 30×15.
  if (w) return QSize(w, qMax(1, qRound(double(natural.height()) * w / natural.width())));
  return QSize(qMax(1, qRound(double(natural.width()) * h / natural.height())), h);
}

QImage scaledTo(const QImage& image, const QSize& target) {
  if (image.isNull() || image.size() == target) return image;
  return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage tinted(QImage mask, const QColor& color) {
  // Painting detaches this copy, so the cached mask keeps its pixels.
  mask = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&mask);
  // SourceIn keeps the mask's alpha and replaces its colour, so antialiased edges survive.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(mask.rect(), color);
  return mask;
}

template <typename LoadMask>
QImage wordmark(const QString& imageId, QSize* size, const QSize& requested, LoadMask loadMask) {
  const QString locale = imageId.section(QLatin1Char('/'), 0, 0);
  const QColor color = QColor::fromString(QLatin1Char('#') + imageId.section(QLatin1Char('/'), 1));
  // The 1× file stands for the whole locale; a locale without it shows the en_US wordmark.
  const QString known = QFile::exists(BrandImageProvider::wordmarkPath(locale, 1)) ? locale : QStringLiteral("en_US");
  // The smallest rendering at least as high as asked, so that scaling only ever shrinks it.
  const int wanted = requested.height() > 0 ? requested.height() : BrandImageProvider::kWordmarkHeight;
  // The largest scale stays when no rendering is high enough. Height 40: 32 is too low, 64 will
  // do, so scale 2.
  int scale = BrandImageProvider::kWordmarkScales[std::size(BrandImageProvider::kWordmarkScales) - 1];
  for (int s : BrandImageProvider::kWordmarkScales) {
    if (s * BrandImageProvider::kWordmarkHeight >= wanted) {
      scale = s;
      break;
    }
  }
  const QImage mask = loadMask(BrandImageProvider::wordmarkPath(known, scale));
  if (mask.isNull()) return {};
  // Logical size, the same measure at every scale: a 200×64 mask at scale 2 counts as 100×32.
  const QSize logical = mask.size() / scale;
  *size = logical;
  const bool asked = requested.width() > 0 || requested.height() > 0;
  const QImage image = asked ? scaledTo(mask, fitted(logical, requested)) : mask;
  return tinted(image, color.isValid() ? color : QColor(Qt::black));
}

}  // namespace

BrandImageProvider::BrandImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString BrandImageProvider::wordmarkPath(const QString& locale, int scale) {
  return QStringLiteral(":/brand/wordmark_%1@%2x.png").arg(locale).arg(scale);
}

QString BrandImageProvider::logoPath(const QString& id, int size, int scale) {
  return QStringLiteral(":/brand/%1_%2@%3x.png").arg(id).arg(size).arg(scale);
}

QImage BrandImageProvider::logo(const QString& id, QSize* natural, const QSize& requested) {
  const QString original = QStringLiteral(":/assets/images/") + id + QStringLiteral(".png");
  {
    // The lock covers only the size lookup; the PNG decoding below runs outside it.
    const QMutexLocker lock(&mutex_);
    auto it = logoSizes_.constFind(id);
    if (it == logoSizes_.constEnd()) {
      QFile file(original);
      QSize header;
      if (file.open(QIODevice::ReadOnly)) {
        QImageReader reader(&file, "png");
        reader.setAutoDetectImageFormat(false);
        header = reader.size();
      }
      // An unreadable header is remembered too, as an invalid size, so it is not read again.
      it = logoSizes_.insert(id, header);
    }
    *natural = *it;
  }
  const QSize target = fitted(*natural, requested);
  // A size rendered at build time is served as drawn, without scaling.
  for (int size : kLogoSizes)
    for (int scale : kLogoScales)
      if (target == natural->scaled(size * scale, size * scale, Qt::KeepAspectRatio)) {
        const QImage image = readPng(logoPath(id, size, scale));
        // A rendering that is absent or has another size is passed over, and the full artwork
        // serves instead.
        if (image.size() == target) return image;
      }
  const QImage full = readPng(original);
  *natural = full.size();
  return scaledTo(full, fitted(*natural, requested));
}

QImage BrandImageProvider::wordmarkMask(const QString& path) {
  // Held through the decode, so simultaneous requests for one mask decode it once. A failed read
  // is not stored and is tried again next time.
  const QMutexLocker lock(&mutex_);
  auto it = masks_.constFind(path);
  if (it != masks_.constEnd()) return *it;
  QImage mask = readPng(path);
  if (!mask.isNull()) masks_.insert(path, mask);
  return mask;
}

QImage BrandImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QSize natural;
  QImage image;
  if (id.startsWith(QLatin1String("wordmark/"))) {
    // 9 is the length of "wordmark/".
    image = wordmark(id.mid(9), &natural, requestedSize, [this](const QString& path) { return wordmarkMask(path); });
  } else if (id == QLatin1String("logo") || id == QLatin1String("logo_tight")) {
    image = logo(id, &natural, requestedSize);
  } else {
    AppLogger::warn(QStringLiteral("brand: no image ") + id);
  }
  // For an unknown id this is an invalid size, beside a null image.
  if (size) *size = natural;
  return image;
}

}  // namespace vosk
