/*
 * Decides which country the device counts as and derives the core region, cn or global, from it.
 * detect() gathers device signals from a channel or the locale, lets the pure function decide()
 * rank them, asks the echo probe at most once if the outcome is open, then stores the verdict and
 * applies the region. A server override takes a separate path but ends in the same region writes.
 * Because these coroutines can outlive the service, they hold a QPointer and check it after waits
 * before touching members.
 */
#include "app/vpn/region_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/service_registry.h"
#include "app/service/transport/api_client.h"
#include "app/vpn/ip_echo_probe.h"
#include "app/vpn/site_region_source.h"
#include "app/vpn/vpn_settings.h"

#include <QPointer>
#include <QSet>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vosk {

namespace {
// device.country holds the last persisted verdict and is read back as the sticky value,
// device.country_override the server's choice, and detected.region the name of the region derived
// from the verdict.
const QString kCountry = QStringLiteral("device.country");
const QString kOverride = QStringLiteral("device.country_override");
const QString kDetected = QStringLiteral("detected.region");
const QString kCn = QStringLiteral("CN");

QString orNull(const std::optional<QString>& value) { return value ? *value : QStringLiteral("null"); }
QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// An empty stored string counts as absent, which lets applyServerOverride() clear a key by writing
// an empty one.
std::optional<QString> nonEmpty(const QString& value) {
  if (value.isEmpty()) return std::nullopt;
  return value;
}

// Reads one text signal; a value of another type or one of blanks only counts as absent.
std::optional<QString> signal(const QVariantMap& map, const char* key, bool upper) {
  const QVariant value = map.value(QLatin1String(key));
  if (value.typeId() != QMetaType::QString) return std::nullopt;
  const QString trimmed = value.toString().trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return upper ? trimmed.toUpper() : trimmed;
}
}  // namespace

RegionService::RegionService(LocalStorage& storage, VpnSettings& settings, QObject* parent)
    : QObject(parent), storage_(storage), settings_(settings), locale_(&RegionService::platformLocaleName) {
  // The echo asks the service through the registered main client; without one there is no echo.
  echo_ = []() -> QCoro::Task<std::optional<QString>> {
    // Looked up at each call, so the client may be registered after this service is built.
    auto* api = ServiceRegistry::instance().find<ApiClient>();
    if (!api) co_return std::nullopt;
    const QStringList urls = IpEchoProbe::echoUrls();
    co_return co_await IpEchoProbe::run(api, urls);
  };
}
RegionService::~RegionService() = default;

// Restores the state from storage without detecting anything. With no stored country isCn stays or
// becomes false.
void RegionService::init() {
  setIsCn(deviceCountry() == kCn);
  if (countryOverride()) source_ = QStringLiteral("override");
  AppLogger::debug(QStringLiteral("[region] init: persisted=%1 override=%2 isCn=%3")
                       .arg(storage_.readString(kCountry), storage_.readString(kOverride), boolText(isCn_)));
}

void RegionService::setIsCn(bool value) {
  if (isCn_ == value) return;
  isCn_ = value;
  emit isCnChanged();
}

// The value in memory goes first because a verdict that is not to be persisted exists only there.
std::optional<QString> RegionService::deviceCountry() const {
  if (country_) return country_;
  return nonEmpty(storage_.readString(kCountry));
}

// Runs detection in the background with a freshly fetched IP region, and does nothing if the
// device already counts as CN. If the fetch or the detection throws, a second detection runs
// without an IP.
void RegionService::refreshAfterDisconnect() {
  auto* service = ServiceRegistry::instance().find<RegionService>();
  auto* site = ServiceRegistry::instance().find<SiteRegionSource>();
  if (!service || service->isCn() || !site) return;
  // The pointers are parameters and not captures: a coroutine copies its parameters into its
  // frame, while captures would die with the closure when this function returns.
  auto run = [](QPointer<RegionService> self, SiteRegionSource* source) -> QCoro::Task<void> {
    bool failed = false;
    try {
      const std::optional<QString> ip = co_await source->refreshClientIpRegion();
      if (!self) co_return;
      co_await self->detect(ip, true);
    } catch (const std::exception& e) {
      AppLogger::debug(QStringLiteral("[region] detection after disconnect failed: ") + QString::fromUtf8(e.what()));
      failed = true;
    }
    // The second attempt sits outside the handler because co_await is not allowed inside a catch
    // block.
    if (!failed || !self) co_return;
    try {
      co_await self->detect(std::nullopt, true);
    } catch (const std::exception& e) {
      AppLogger::warn(QStringLiteral("[region] detection after disconnect failed"), e);
    }
  };
  QCoro::Task<void> started = run(QPointer<RegionService>(service), site);
  Q_UNUSED(started);
}

std::optional<QString> RegionService::deviceRegionOrNull() {
  const auto* service = ServiceRegistry::instance().find<RegionService>();
  return service ? service->deviceCountry() : std::nullopt;
}

std::optional<QString> RegionService::countryOverride() const { return nonEmpty(storage_.readString(kOverride)); }

// Exact, case-sensitive comparison; an unknown zone counts as not mainland.
bool RegionService::isMainlandTimezone(const std::optional<QString>& zone) {
  static const QSet<QString> zones{QStringLiteral("Asia/Shanghai"), QStringLiteral("Asia/Urumqi"),
                                   QStringLiteral("Asia/Chongqing"), QStringLiteral("Asia/Harbin"),
                                   QStringLiteral("Asia/Kashgar"), QStringLiteral("PRC")};
  return zone && zones.contains(*zone);
}

// The script outranks the country: zh-Hant-CN is false and zh_Hans_HK true. Without a script the
// first two-letter part decides, so zh-TW is false and zh-CN true; a bare zh counts as mainland.
bool RegionService::isMainlandLanguage(const std::optional<QString>& tag) {
  if (!tag || tag->isEmpty()) return false;
  QString t = *tag;
  t.replace(QLatin1Char('_'), QLatin1Char('-'));
  const QStringList parts = t.split(QLatin1Char('-'));
  if (parts.first().toLower() != QLatin1String("zh")) return false;
  QStringList rest;
  for (qsizetype i = 1; i < parts.size(); ++i) rest << parts[i].toLower();
  if (rest.contains(QStringLiteral("hant"))) return false;
  if (rest.contains(QStringLiteral("hans"))) return true;
  for (const QString& part : rest) {
    if (part.size() == 2 && part.at(0).isLetter() && part.at(1).isLetter()) return part == QLatin1String("cn");
  }
  return true;
}

// Has no side effects, and the first matching rule wins, so the order of the returns is the
// ranking. Each result gives the country, its source, whether to persist it and whether an echo
// could still change it.
RegionDecision RegionService::decide(const std::optional<QString>& override_, const std::optional<QString>& sticky,
                                     const RegionSignals& in, const std::optional<QString>& echo) {
  const bool tzCn = isMainlandTimezone(in.timezone);
  std::optional<QString> ipCountry;
  // An untrusted IP is treated as absent, so no later rule can use it.
  if (in.trusted && in.ip) {
    const QString normalized = in.ip->trimmed().toUpper();
    if (!normalized.isEmpty()) ipCountry = normalized;
  }
  // An echo is worth asking for only when the time zone points to the mainland and no usable IP
  // exists. Once an echo is passed in this is false, so a second pass cannot request another.
  const bool wantEcho = tzCn && !ipCountry && !echo;
  if (override_ && !override_->isEmpty()) return {override_->toUpper(), QStringLiteral("override"), true, false};
  // A stored CN outranks every signal except the override. It came from storage, so it is not
  // written again.
  if (sticky == kCn) return {kCn, QStringLiteral("sticky"), false, false};
  if (in.region == kCn) return {kCn, QStringLiteral("region"), true, false};
  if (tzCn && isMainlandLanguage(in.languageTag)) return {kCn, QStringLiteral("tz_lang"), true, false};
  if (in.simCountry == QLatin1String("cn")) return {kCn, QStringLiteral("sim"), true, false};
  // Must stand before the plain IP rule: CN confirmed by the time zone is persisted, whereas IP CN
  // with zone Asia/Tokyo reaches the later rule and holds only in memory.
  if (ipCountry == kCn && tzCn) return {kCn, QStringLiteral("ip_tz"), true, false};
  if (echo == kCn) return {kCn, QStringLiteral("echo"), true, false};
  if (ipCountry == kCn) return {kCn, QStringLiteral("ip"), false, false};
  // Example: region US, zone Asia/Shanghai and no IP give US with an echo wanted. If the echo says
  // CN, the next pass stops at the echo rule; if it says JP, the verdict stays US.
  if (!ipCountry && in.region && !in.region->isEmpty()) return {in.region, QStringLiteral("region"), true, wantEcho};
  // With neither IP nor region the stored country is kept, which may be none.
  if (!ipCountry) return {sticky, QStringLiteral("cached"), false, wantEcho};
  // A trusted foreign IP outranks the device region: IP JP with region US gives JP.
  return {ipCountry, QStringLiteral("ip"), true, false};
}

// zh_CN.UTF-8 is split into zh, CN and UTF-8. The language part is skipped, and the first
// two-character part equal to its own upper case is taken, here CN.
std::optional<QString> RegionService::localeRegion(const QString& localeName) {
  QString name = localeName;
  name.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QStringList parts = name.split(QLatin1Char('_'));
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (parts[i].size() == 2 && parts[i] == parts[i].toUpper()) {
      AppLogger::debug(QStringLiteral("[region] deviceRegion fallback: localeName=%1 → %2").arg(localeName, parts[i]));
      return parts[i];
    }
  }
  AppLogger::debug(QStringLiteral("[region] deviceRegion fallback: localeName=%1 → null").arg(localeName));
  return std::nullopt;
}

// zh_CN.UTF-8 yields the tag zh-CN. Time zone and SIM stay unset, so on this path the rules that
// need a mainland zone cannot match and no echo is requested.
DeviceRegionSignals RegionService::signalsFromLocale(const QString& localeName) {
  DeviceRegionSignals s;
  s.region = localeRegion(localeName);
  QString tag = localeName.section(QLatin1Char('.'), 0, 0);
  tag.replace(QLatin1Char('_'), QLatin1Char('-'));
  s.languageTag = nonEmpty(tag);
  return s;
}

QString RegionService::platformLocaleName() {
#ifdef Q_OS_WIN
  wchar_t buffer[LOCALE_NAME_MAX_LENGTH] = {};
  // The function returns 0 on failure, which ends as an empty name.
  if (GetUserDefaultLocaleName(buffer, LOCALE_NAME_MAX_LENGTH) > 0) return QString::fromWCharArray(buffer);
  return {};
#else
  // This is the POSIX order of precedence for message locales; an empty variable counts as unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty()) return value;
  }
  return {};
#endif
}

// Prefers the channel and falls back to the locale when there is no channel, it gives no reply or
// it throws. A missing handler is logged only at debug level, other errors as warnings.
QCoro::Task<DeviceRegionSignals> RegionService::fetchDeviceSignals() {
  std::optional<QVariantMap> reply;
  bool failed = false;
  if (channel_) {
    try {
      reply = co_await channel_();
    } catch (const std::exception& e) {
      failed = true;
      const QString text = QString::fromUtf8(e.what());
      if (text.contains(QLatin1String("MissingPlugin"), Qt::CaseInsensitive) ||
          text.contains(QLatin1String("missing plugin"), Qt::CaseInsensitive))
        AppLogger::debug(QStringLiteral("[region] signals channel has no handler"));
      else
        AppLogger::warn(QStringLiteral("[region] signals channel failed: ") + text);
    }
  }
  if (reply && !failed) {
    DeviceRegionSignals s;
    // The letter case matters: decide() compares the region with "CN" but the SIM country with
    // "cn".
    s.region = signal(*reply, "region", true);
    s.timezone = signal(*reply, "timezone", false);
    s.languageTag = signal(*reply, "language_tag", false);
    if (auto sim = signal(*reply, "sim_country", false)) s.simCountry = sim->toLower();
    const QVariant vpn = reply->value(QStringLiteral("vpn_suspected"));
    // The type is checked first because QVariant::toBool() would also convert numbers and strings.
    s.vpnSuspected = vpn.typeId() == QMetaType::Bool && vpn.toBool();
    co_return s;
  }
  co_return signalsFromLocale(locale_ ? locale_() : QString());
}

// A locked region ends the run before any signal is fetched. The IP is trusted only if the caller
// allows it and the device signals suspect no VPN.
QCoro::Task<std::optional<QString>> RegionService::detect(std::optional<QString> ip, bool useIp) {
  QPointer<RegionService> self(this);
  if (settings_.regionLocked()) {
    AppLogger::debug(QStringLiteral("[region] locked: keeping %1").arg(orNull(deviceCountry())));
    co_return deviceCountry();
  }
  const DeviceRegionSignals device = co_await fetchDeviceSignals();
  if (!self) co_return std::nullopt;
  const bool trusted = useIp && !device.vpnSuspected;
  AppLogger::debug(QStringLiteral("[region] signals: ip=%1 trusted=%2 (useIp=%3 vpnSuspected=%4) region=%5 tz=%6 lang=%7 sim=%8")
                       .arg(orNull(ip), boolText(trusted), boolText(useIp), boolText(device.vpnSuspected),
                            orNull(device.region), orNull(device.timezone), orNull(device.languageTag),
                            orNull(device.simCountry)));
  const RegionSignals input{ip, trusted, device.region, device.timezone, device.languageTag, device.simCountry};
  const std::optional<QString> sticky = nonEmpty(storage_.readString(kCountry));
  const std::optional<QString> override_ = countryOverride();
  RegionDecision decision = decide(override_, sticky, input);
  if (decision.needsEcho && !echoProbed_) {
    echoProbed_ = true;  // before waiting: a second detection does not probe again
    std::optional<QString> echo;
    if (echo_) {
      try {
        echo = co_await echo_();
      } catch (const std::exception& e) {
        AppLogger::debug(QStringLiteral("[region] echo probe failed: ") + QString::fromUtf8(e.what()));
      }
    }
    if (!self) co_return std::nullopt;
    // The same inputs are ranked again with the echo added; without an echo the first verdict
    // stands.
    if (echo) decision = decide(override_, sticky, input, echo);
  }
  source_ = decision.source;
  std::vector<QCoro::Task<void>> writes;
  {
    // The verdict and the region it selects reach the file in one write: the boot waits for
    // one write instead of three in a row, and a crash keeps all of them or none.
    const LocalStorage::Together together(storage_);
    // A verdict without a country leaves the known one in place, and isCn is then taken from that.
    if (decision.country) {
      country_ = decision.country;
      if (decision.persist) writes.push_back(storage_.write(kCountry, *decision.country));
    }
    setIsCn(decision.country.value_or(deviceCountry().value_or(QString())) == kCn);
    AppLogger::info(QStringLiteral("[region] verdict: %1 source=%2 persist=%3 isCn=%4")
                        .arg(orNull(decision.country), source_, boolText(decision.persist), boolText(isCn_)));
    startRegionWrites(writes);
  }
  // Awaited after the scope above has closed, so the coroutine never suspends while the writes are
  // being grouped.
  for (QCoro::Task<void>& write : writes) co_await std::move(write);
  if (!self) co_return decision.country;
  co_return decision.country ? decision.country : deviceCountry();
}

// Derives the region from isCn_, so setIsCn() must run before it. It only collects the started
// writes; the caller keeps the grouping scope open around it and awaits them afterwards.
void RegionService::startRegionWrites(std::vector<QCoro::Task<void>>& writes) {
  const CoreRegion region = isCn_ ? CoreRegion::cn : CoreRegion::global;
  writes.push_back(storage_.write(kDetected, enumValueName(region)));
  if (region != settings_.region()) AppLogger::info(QStringLiteral("region applied: ") + enumValueName(region));
  writes.push_back(settings_.setRegionUnlessLocked(region));
}

QCoro::Task<void> RegionService::applyDetectedRegion() {
  std::vector<QCoro::Task<void>> writes;
  {
    const LocalStorage::Together together(storage_);
    startRegionWrites(writes);
  }
  for (QCoro::Task<void>& write : writes) co_await std::move(write);
}

// A code such as " cn " is stored as CN under both the override and the country key. An empty or
// absent code clears a stored override but leaves the country as it is.
QCoro::Task<void> RegionService::applyServerOverride(std::optional<QString> code) {
  const QString normalized = code ? code->trimmed().toUpper() : QString();
  if (!normalized.isEmpty()) {
    // Both values must match before the work is skipped, since the override may be stored while
    // the country still differs.
    if (storage_.readString(kOverride) == normalized && deviceCountry() == normalized) co_return;
    QPointer<RegionService> self(this);
    co_await storage_.write(kOverride, normalized);
    co_await storage_.write(kCountry, normalized);
    if (!self) co_return;
    country_ = normalized;
    source_ = QStringLiteral("override");
    setIsCn(normalized == kCn);
    AppLogger::info(QStringLiteral("[region] server override applied: ") + normalized);
    // With a locked region the override is recorded, but the region setting is left alone.
    if (!settings_.regionLocked()) co_await applyDetectedRegion();
    co_return;
  }
  if (countryOverride()) {
    co_await storage_.write(kOverride, QString());
    AppLogger::info(QStringLiteral("[region] server override cleared, auto detection resumes next boot"));
  }
}

}  // namespace vosk
