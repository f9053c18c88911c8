#pragma once
#include "app/vpn/vpn_enums.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace vosk {

class LocalStorage;
class VpnSettings;

// What the device reports about where it is.
struct DeviceRegionSignals {
  std::optional<QString> region;       // upper case
  std::optional<QString> timezone;     // IANA name
  std::optional<QString> languageTag;
  std::optional<QString> simCountry;   // lower case
  bool vpnSuspected = false;
};

// The input of one decision.
struct RegionSignals {
  std::optional<QString> ip;  // the country the service sees for the client's address
  bool trusted = false;
  std::optional<QString> region;
  std::optional<QString> timezone;
  std::optional<QString> languageTag;
  std::optional<QString> simCountry;
};

struct RegionDecision {
  std::optional<QString> country;
  QString source;
  bool persist = false;
  bool needsEcho = false;
  friend bool operator==(const RegionDecision&, const RegionDecision&) = default;
};

// Decides whether the device is in mainland China (routing region cn) or elsewhere (global).
class RegionService : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isCn READ isCn NOTIFY isCnChanged)

 public:
  // The signals channel's answer: a map, none when the host answered nothing; it throws when the
  // call fails (a host without a handler fails as a missing plugin).
  using SignalsChannel = std::function<QCoro::Task<std::optional<QVariantMap>>()>;
  // The public-address echo followed by the service's geographic lookup: a country or none.
  using EchoProbe = std::function<QCoro::Task<std::optional<QString>>()>;
  // The platform's locale name ("en-US" from the Windows API, "zh_CN.UTF-8" from the
  // environment elsewhere).
  using LocaleSource = std::function<QString()>;

  RegionService(LocalStorage& storage, VpnSettings& settings, QObject* parent = nullptr);
  ~RegionService() override;

  void setSignalsChannel(SignalsChannel channel) { channel_ = std::move(channel); }
  void setEchoProbe(EchoProbe probe) { echo_ = std::move(probe); }
  void setLocaleSource(LocaleSource source) { locale_ = std::move(source); }

  // The start step: the flag from the stored country.
  void init();

  QCoro::Task<std::optional<QString>> detect(std::optional<QString> ip, bool useIp = true);
  static RegionDecision decide(const std::optional<QString>& override_, const std::optional<QString>& sticky,
                               const RegionSignals& input, const std::optional<QString>& echo = std::nullopt);
  QCoro::Task<void> applyServerOverride(std::optional<QString> code);
  QCoro::Task<DeviceRegionSignals> fetchDeviceSignals();

  bool isCn() const { return isCn_; }
  QString source() const { return source_; }
  std::optional<QString> deviceCountry() const;
  std::optional<QString> countryOverride() const;
  // After a disconnect: unless the registered service already says cn, refreshes the site
  // configuration and detects again with its client region (once more with none on failure).
  // Starts the work and returns at once; nothing happens without both services registered.
  static void refreshAfterDisconnect();
  // The device country of the registered service; none when no service is registered.
  static std::optional<QString> deviceRegionOrNull();

  static bool isMainlandLanguage(const std::optional<QString>& tag);
  static bool isMainlandTimezone(const std::optional<QString>& zone);
  // The fallback record from a platform locale name.
  static DeviceRegionSignals signalsFromLocale(const QString& localeName);
  static std::optional<QString> localeRegion(const QString& localeName);
  // LC_ALL, LC_MESSAGES, LANG (the first that is set), or the Windows user locale name.
  static QString platformLocaleName();

 signals:
  void isCnChanged();

 private:
  void setIsCn(bool value);
  QCoro::Task<void> applyDetectedRegion();
  // Stores the region the flag selects (detected and applied); the writes are started, not awaited.
  void startRegionWrites(std::vector<QCoro::Task<void>>& writes);

  LocalStorage& storage_;
  VpnSettings& settings_;
  SignalsChannel channel_;
  EchoProbe echo_;
  LocaleSource locale_;
  bool isCn_ = false;
  std::optional<QString> country_;
  QString source_ = QStringLiteral("cached");
  bool echoProbed_ = false;
};

}  // namespace vosk
