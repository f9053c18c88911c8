#pragma once
#include <QHash>
#include <QMutex>
#include <QQuickImageProvider>

namespace vosk {

// The brand's artwork for QML as "image://brand/<id>":
//   logo, logo_tight           the logo, scaled to the requested size (aspect kept)
//   wordmark/<locale>/<color>  the wordmark of that locale in that colour ("rrggbb" or "aarrggbb", no "#":
//                              a URL would take it for a fragment)
//
// The wordmark is pre-rendered at build time, so the start screen needs neither the font system
// nor a CJK font (several megabytes resident) to show the brand. Every wordmark image is
// kWordmarkHeight logical pixels high with the text on its line box, so a QML Image shows it with
// `sourceSize.height: kWordmarkHeight` at any screen scale.
//
// The logo is pre-rendered at build time at kLogoSizes logical pixels at each of kLogoScales, so
// the screens that show it at one of those sizes decode a small PNG and scale nothing; any other
// size is scaled from the full-size artwork.
//
// The images are decoded with the built-in PNG reader only: letting the reader guess the format
// loads every image-format plugin on the system.
class BrandImageProvider : public QQuickImageProvider {
 public:
  static constexpr int kWordmarkHeight = 32;
  static constexpr int kWordmarkScales[] = {1, 2, 3};
  static constexpr int kLogoSizes[] = {28, 96};  // the home bar's tight logo, the boot screens' logo
  static constexpr int kLogoScales[] = {1, 2, 3};

  BrandImageProvider();

  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

  // The pre-rendered wordmark file of a locale at a scale (1, 2 or 3).
  static QString wordmarkPath(const QString& locale, int scale);
  // The pre-rendered logo ("logo" or "logo_tight") of a logical size at a scale.
  static QString logoPath(const QString& id, int size, int scale);

 private:
  // The wordmark renderings are decoded once and kept (a few kilobytes each): the theme blend
  // asks for the wordmark in a new colour at every animation tick. Requests may come from the
  // image loader's thread.
  QImage wordmarkMask(const QString& path);
  QImage logo(const QString& id, QSize* natural, const QSize& requested);

  QMutex mutex_;
  QHash<QString, QImage> masks_;
  QHash<QString, QSize> logoSizes_;  // the full-size artwork's size, read from its header once
};

}  // namespace vosk
