#pragma once
#include <QString>
#include <QVariantMap>

namespace vosk {

// Navigation helpers over the UiHost port that protect against double navigation: at most
// one named navigation per frame (the flag clears after the frame, via FrameClock), and none
// to the route already shown.
class AppNavigator {
 public:
  // Returns whether the navigation was requested.
  static bool toNamedOnce(const QString& route, const QVariantMap& args = {});
  static bool navigationPending();
};

}  // namespace vosk
