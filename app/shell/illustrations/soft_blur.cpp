/*
 * Blurs an image in place with three box passes per direction. The public methods first bring the
 * caller's image into the byte layout they need, then blur picks the box widths and runs boxPass
 * along rows and columns. The conversion happens even when sigma is too small to blur.
 */
#include "app/shell/illustrations/soft_blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vosk {
namespace {

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxesForGauss(double sigma) {
  // For sigma 5 the ideal width is sqrt(101), about 10.05. That gives wl 9, wu 11 and m =
  // round(1.5) = 2, so the boxes are 9, 9 and 11.
  const double wIdeal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int wl = static_cast<int>(std::floor(wIdeal));
  // An odd width has a centre pixel, so a pass does not shift the image.
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12 * sigma * sigma - 3 * wl * wl - 4 * 3 * wl - 3 * 3) / (-4.0 * wl - 4);
  const int m = static_cast<int>(std::round(mIdeal));
  std::array<int, 3> sizes{};
  for (int i = 0; i < 3; ++i) sizes[i] = i < m ? wl : wu;
  return sizes;
}

// One box pass over `channels` interleaved bytes per pixel along rows (stride between
// neighbours `step`, `count` samples per line, `lines` lines `lineStride` apart).
void boxPass(uchar* data, int count, int lines, int step, qsizetype lineStride, int channels, int r,
             std::vector<int>& buf) {
  if (r <= 0) return;
  buf.resize(static_cast<size_t>(count));
  const int width = 2 * r + 1;
  for (int line = 0; line < lines; ++line) {
    uchar* base = data + line * lineStride;
    for (int c = 0; c < channels; ++c) {
      // The line is copied first because results overwrite the samples that later windows still
      // need.
      for (int i = 0; i < count; ++i) buf[static_cast<size_t>(i)] = base[i * step + c];
      int sum = 0;
      // Samples beyond the ends count as 0 but the divisor stays the full width, so edges fade:
      // 90, 90, 90 with r = 1 becomes 60, 90, 60.
      for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < count) ? buf[static_cast<size_t>(i)] : 0;
      for (int i = 0; i < count; ++i) {
        base[i * step + c] = static_cast<uchar>(sum / width);
        const int out = i - r, in = i + r + 1;
        if (out >= 0) sum -= buf[static_cast<size_t>(out)];
        if (in < count) sum += buf[static_cast<size_t>(in)];
      }
    }
  }
}

void blur(QImage& image, double sigma, int channels, int bytesPerPixel) {
  if (sigma <= 0.1 || image.isNull()) return;
  const auto boxes = boxesForGauss(sigma);
  std::vector<int> buf;
  for (int box : boxes) {
    const int r = (box - 1) / 2;
    boxPass(image.bits(), image.width(), image.height(), bytesPerPixel, image.bytesPerLine(), channels, r, buf);
    // Columns use the same routine with the two strides swapped.
    boxPass(image.bits(), image.height(), image.width(), static_cast<int>(image.bytesPerLine()), bytesPerPixel,
            channels, r, buf);
  }
}

}  // namespace

void SoftBlur::blurAlpha8(QImage& image, double sigma) {
  if (image.format() != QImage::Format_Alpha8) image = image.convertToFormat(QImage::Format_Alpha8);
  blur(image, sigma, 1, 1);
}

// Colour and alpha get the same sums and rounding, so no colour byte can exceed its alpha.
void SoftBlur::blurPremultiplied(QImage& image, double sigma) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  blur(image, sigma, 4, 4);
}

}  // namespace vosk
