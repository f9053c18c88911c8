/*
 * Turns an image id into a flag picture read from PNG files in the Qt resources. requestImage
 * parses the id, settles the pixel size wanted and looks for a drawing of exactly that size
 * through path and readPng. Failing that, it reads the drawing closest in shape and scales it. A
 * request that cannot be met ends in a null image, and nothing is kept between requests.
 */
#include "app/shell/components/flag_image_provider.h"

#include <QFile>
#include <QImageReader>
#include <QRegularExpression>
#include <cmath>
#include <iterator>

namespace vosk {
namespace {

// Far above any flag on screen; a larger request is a mistake, not a flag to allocate for.
constexpr int kMaxPixels = 1024;

QImage readPng(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&file, "png");
  reader.setAutoDetectImageFormat(false);  // otherwise every plugin is asked whether it reads "png"
  return reader.read();
}

}  // namespace

FlagImageProvider::FlagImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QString FlagImageProvider::path(const QString& code, const Size& size, int scale) {
  return QStringLiteral(":/flags/%1x%2r%3/%4@%5x.png").arg(size.width).arg(size.height).arg(size.radius).arg(code).arg(scale);
}

QImage FlagImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  static const QRegularExpression pattern(QStringLiteral("^([a-z]{2})/(\\d{1,4})x(\\d{1,4})r(\\d{1,3})$"));
  const QRegularExpressionMatch m = pattern.match(id);
  if (!m.hasMatch()) return {};
  const QString code = m.captured(1);
  const Size logical{m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
  if (logical.width <= 0 || logical.height <= 0) return {};
  const QSize target = requestedSize.width() > 0 && requestedSize.height() > 0 ? requestedSize
                                                                                : QSize(logical.width, logical.height);
  if (target.width() > kMaxPixels || target.height() > kMaxPixels) return {};

  // Drawn at build time at exactly this size.
  for (const Size& s : kSizes) {
    if (s.width != logical.width || s.height != logical.height || s.radius != logical.radius) continue;
    for (int scale : kScales) {
      // The id's 36x26r5 with a requested size of 72 × 52 matches at scale 2 and is returned
      // unscaled.
      if (target != QSize(s.width, s.height) * scale) continue;
      QImage image = readPng(path(code, s, scale));
      // A file that cannot be read gives an empty image, whose size never equals the target, so
      // the request falls through to the scaling below.
      if (image.size() != target) break;
      if (size) *size = QSize(s.width, s.height);
      return image;
    }
  }

  // Otherwise the drawing closest in shape, the smallest at least as large, scaled.
  const double aspect = double(logical.width) / logical.height;
  // The comparison is strict, so a tie keeps the earlier entry. A 48 × 36 request has aspect 1.333
  // and picks 32 × 24 (1.333) over 36 × 26 (1.385).
  const Size* best = nullptr;
  for (const Size& s : kSizes)
    if (!best || std::abs(double(s.width) / s.height - aspect) < std::abs(double(best->width) / best->height - aspect)) best = &s;
  // The largest scale stands when no drawing covers the target. The loop takes the first scale
  // that does, so kScales must stay in ascending order.
  int scale = kScales[std::size(kScales) - 1];
  for (int s : kScales) {
    if (best->width * s >= target.width() && best->height * s >= target.height()) {
      scale = s;
      break;
    }
  }
  const QImage drawn = readPng(path(code, *best, scale));
  if (drawn.isNull()) return {};
  if (size) *size = QSize(logical.width, logical.height);
  return drawn.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace vosk
