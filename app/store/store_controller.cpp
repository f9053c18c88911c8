/*
 * Chooses between store and direct payment from two app-wide flags, the build's distribution and
 * the region. The answer is computed on each call and has no signal of its own, so a kept copy can
 * go stale when a flag changes.
 */
#include "app/store/store_controller.h"

#include "app/foundation/app_distribution.h"
#include "app/foundation/service_registry.h"
#include "app/vpn/region_service.h"

namespace vosk {

void StoreChannelFlags::setPartnerForceDirect(bool value) {
  if (value == partnerForceDirect_) return;
  partnerForceDirect_ = value;
  emit partnerForceDirectChanged();
}

void StoreChannelFlags::setStoreSellsNothing(bool value) {
  if (value == storeSellsNothing_) return;
  storeSellsNothing_ = value;
  emit storeSellsNothingChanged();
}

StoreController::Flags& StoreController::flags() {
  static Flags* instance = new Flags();  // lives for the process; observed from QML and workers
  return *instance;
}

bool StoreController::isStoreChannel() {
  if (flags().partnerForceDirect()) return false;
  if (!AppDistribution::isAppStore(AppDistribution::current())) return false;
  if (flags().storeSellsNothing()) return false;
  auto* regions = ServiceRegistry::instance().find<RegionService>();
  // With no region service registered the region does not count as China, and the store channel
  // stands.
  return !regions || !regions->isCn();
}

QString StoreController::storePlatform() {
  return AppDistribution::current().platform == AppPlatform::android ? QStringLiteral("google") : QStringLiteral("apple");
}

}  // namespace vosk
