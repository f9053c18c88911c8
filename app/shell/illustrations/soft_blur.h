#pragma once
#include <QImage>

namespace vosk {

// Gaussian-like blur by three box passes (horizontal and vertical), for the cached glow and
// shadow images; operates on the alpha of an Alpha8 or premultiplied ARGB image.
class SoftBlur {
 public:
  static void blurAlpha8(QImage& image, double sigma);
  static void blurPremultiplied(QImage& image, double sigma);
  // Flutter-style blur radius (as in a box shadow) to Gaussian sigma.
  static double sigmaForRadius(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }
};

}  // namespace vosk
