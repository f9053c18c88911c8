#pragma once
#include <QObject>
#include <QString>

namespace vosk {

// Partner force-direct (set from the stored `partner.force_direct`, the account's record, and
// cleared at sign-out) and store-sells-nothing (set by the store catalogue's load).
class StoreChannelFlags : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool partnerForceDirect READ partnerForceDirect NOTIFY partnerForceDirectChanged)
  Q_PROPERTY(bool storeSellsNothing READ storeSellsNothing NOTIFY storeSellsNothingChanged)
 public:
  bool partnerForceDirect() const { return partnerForceDirect_; }
  bool storeSellsNothing() const { return storeSellsNothing_; }
  void setPartnerForceDirect(bool value);
  void setStoreSellsNothing(bool value);
 signals:
  void partnerForceDirectChanged();
  void storeSellsNothingChanged();

 private:
  bool partnerForceDirect_ = false;
  bool storeSellsNothing_ = false;
};

// The purchase channel: "direct" pays through the service's payment methods, "store" through
// an app store in the app-store distributions. The rule and its two app-wide flags need no
// registered store controller; the store purchases themselves join this class in the builds
// that sell through a store (this Windows build registers none, and its channel is direct).
class StoreController : public QObject {
  Q_OBJECT
 public:
  explicit StoreController(QObject* parent = nullptr) : QObject(parent) {}

  // The two observable flags, false at start.
  using Flags = StoreChannelFlags;
  static Flags& flags();

  // Evaluated at every use: partner force-direct, a build outside the app stores, a store that
  // sells nothing → direct; else store unless the region service reports mainland China.
  static bool isStoreChannel();
  // The catalogue request's `channel`: "store" or "direct".
  static QString channelName() { return isStoreChannel() ? QStringLiteral("store") : QStringLiteral("direct"); }
  // "google" on Android distributions, "apple" for every other.
  static QString storePlatform();
};

}  // namespace vosk
