/*
 * Holds the text scale, clamped before it is compared, so system values that clamp alike send one
 * signal: 1.5 after 1.4 leaves 1.3.
 */
#include "app/shell/theme/app_typography.h"

#include <QQmlEngine>
#include <algorithm>

namespace vosk {

double AppTypography::clamp(double system) {
  if (!(system > 0)) return kMinScale;  // also NaN
  return std::clamp(system, kMinScale, kMaxScale);
}

void AppTypography::setScale(double system) {
  const double scale = clamp(system);
  if (scale == scale_) return;
  scale_ = scale;
  emit scaleChanged();
}

AppTypography* AppTypography::forEngine(QQmlEngine* engine) {
  // The engine must not be null; being its child marks the instance as its own.
  auto* typography = engine->findChild<AppTypography*>(QString(), Qt::FindDirectChildrenOnly);
  if (!typography) typography = new AppTypography(engine);
  return typography;
}

}  // namespace vosk
