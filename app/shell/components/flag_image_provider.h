#pragma once
#include <QQuickImageProvider>

namespace vosk {

// The country flags for QML as "image://flag/<code>/<W>x<H>r<R>": the flag of the lower-case
// two-letter code covering W × H logical pixels with corners of radius R, at the size the Image's
// sourceSize asks for (which Qt Quick multiplies by the screen's pixel ratio). Use it through the
// CountryFlagImage component (see CountryFlag), which also shows the globe for a code without a
// flag.
//
// kSizes are drawn at build time at each of kScales (VOSK_FLAG_SIZES in app/shell/CMakeLists.txt
// says the same): asked at one of those pixel sizes the provider decodes a small PNG and scales
// nothing. Any other size is scaled from the nearest drawing of a similar shape; add the size to
// both lists to have it drawn exactly.
//
// An unknown code or a malformed id gives a null image (the component does not ask for those).
class FlagImageProvider : public QQuickImageProvider {
 public:
  struct Size {
    int width;
    int height;
    int radius;
  };
  static constexpr Size kSizes[] = {
      {36, 26, 5},  // the home screen's node card
      {32, 24, 6},  // the nodes list's country groups
  };
  static constexpr int kScales[] = {1, 2, 3};

  FlagImageProvider();

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  // The drawing of a code at one of kSizes and kScales.
  static QString path(const QString& code, const Size& size, int scale);
};

}  // namespace vosk
