/*
 * Loads the VPN choices from LocalStorage into fields, falls back where a stored value is
 * unusable, and writes later changes back. Until load() has run, the getters return the defaults.
 * Setters check or normalize the input, change the field, emit its signal and then await the
 * write, so slots run before the write is finished. The stored forms tie both directions together:
 * the tunnel values use an empty text or 0 for "not set", and lists travel as JSON arrays. Changes
 * to the direct domains all go through saveDirectDomains().
 */
#include "app/vpn/vpn_settings.h"

#include "app/foundation/local_storage.h"

#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace vosk {

namespace {
const QString kRegion = QStringLiteral("vpn.region");
const QString kRegionLocked = QStringLiteral("vpn.region_locked");
const QString kIpStack = QStringLiteral("vpn.ip_stack");
// Consulted by load() when vpn.ip_stack holds no known name, and not written here, so the newer
// key wins once a choice is saved.
const QString kLegacyIpv6 = QStringLiteral("vpn.ipv6");
const QString kTunStack = QStringLiteral("tun.stack");
const QString kTunStrictRoute = QStringLiteral("tun.strict_route");
const QString kTunMtu = QStringLiteral("tun.mtu");
const QString kPerAppMode = QStringLiteral("vpn.per_app.mode");
const QString kLegacyProxyAllApps = QStringLiteral("vpn.proxy_all_apps");
const QString kPerAppPackages = QStringLiteral("vpn.per_app.packages");
const QString kPerAppExclude = QStringLiteral("vpn.per_app.exclude_packages");
const QString kMixedPort = QStringLiteral("vpn.mixed.port");
const QString kDirectDomains = QStringLiteral("vpn.direct_domains");

// Starting from array() makes an empty list dump as [] and not as null, which loadStringList()
// would refuse as not being a list.
nlohmann::json toJsonArray(const QStringList& list) {
  auto array = nlohmann::json::array();
  for (const QString& s : list) array.push_back(s.toStdString());
  return array;
}

// Takes 64 bits so that a stored number is checked before it is narrowed to int: 4294969376 is
// refused here, while a cast made first could turn it into 2080.
bool validPort(qint64 port) { return port >= 1 && port <= 65535; }
}  // namespace

VpnSettings::VpnSettings(LocalStorage& storage, QObject* parent) : QObject(parent), storage_(storage) {}
VpnSettings::~VpnSettings() = default;

void VpnSettings::load() {
  // An unknown region name leaves region_ as it was; there is no older key to fall back on.
  if (auto r = enumFromName<CoreRegion>(storage_.readString(kRegion))) region_ = *r;
  regionLocked_ = storage_.readBool(kRegionLocked, false);

  if (auto s = enumFromName<VpnIpStack>(storage_.readString(kIpStack)))
    ipStack_ = *s;
  else
    ipStack_ = storage_.readBool(kLegacyIpv6, false) ? VpnIpStack::v6 : VpnIpStack::auto_;

  TunSettings tun;
  const QString stack = storage_.readString(kTunStack);
  if (TunSettings::isValidStack(stack)) tun.stack = stack;
  // Three states: any text other than "true" or "false" leaves the option unset, and
  // strictRouteOn() reports unset as on.
  const QString strict = storage_.readString(kTunStrictRoute);
  if (strict == QLatin1String("true")) tun.strictRoute = true;
  else if (strict == QLatin1String("false")) tun.strictRoute = false;
  // 0 stands for "no MTU chosen", the same value that setTunMtu() and resetTunSettings() write.
  const qint64 mtu = storage_.readInt(kTunMtu, 0);
  if (TunSettings::isValidMtu(mtu)) tun.mtu = static_cast<int>(mtu);
  tunSettings_ = tun;

  // Without a known mode name the older switch decides: false gives whitelist, while true or an
  // absent value gives all.
  if (auto m = enumFromName<PerAppMode>(storage_.readString(kPerAppMode)))
    perAppMode_ = *m;
  else
    perAppMode_ = storage_.readBool(kLegacyProxyAllApps, true) ? PerAppMode::all : PerAppMode::whitelist;

  loadStringList(kPerAppPackages, perAppPackages_);
  loadStringList(kPerAppExclude, perAppExcluded_);

  const qint64 port = storage_.readInt(kMixedPort, kDefaultMixedPort);
  mixedPort_ = validPort(port) ? static_cast<int>(port) : kDefaultMixedPort;

  QStringList domains;
  if (loadStringList(kDirectDomains, domains)) directDomains_ = DirectDomainRules::sanitizeList(domains);

  // Signals go out only after every field is filled, so a slot that reads a second setting gets
  // its loaded value too.
  emit regionChanged();
  emit regionLockedChanged();
  emit ipStackChanged();
  emit tunSettingsChanged();
  emit perAppModeChanged();
  emit perAppPackagesChanged();
  emit perAppExcludedChanged();
  emit mixedPortChanged();
  emit directDomainsChanged();
}

bool VpnSettings::loadStringList(const QString& key, QStringList& into) {
  // Stored as JSON text; an empty text, text that is not JSON or JSON that is not a list keeps
  // the list as it is.
  try {
    const QString text = storage_.readString(key);
    if (text.isEmpty()) return false;
    // With exceptions turned off, bad JSON gives a discarded value, which fails the is_array()
    // test below like any other non-list.
    const auto value = nlohmann::json::parse(text.toStdString(), nullptr, false);
    if (!value.is_array()) return false;
    QStringList list;
    // Elements that are not strings are skipped without failing the list: ["a", 3, "b"] loads as a
    // and b.
    for (const auto& element : value)
      if (element.is_string()) list.append(QString::fromStdString(element.get<std::string>()));
    into = list;
    return true;
  } catch (...) {
    return false;
  }
}

QStringList VpnSettings::perAppList() const {
  return perAppMode_ == PerAppMode::blacklist ? perAppExcluded_ : perAppPackages_;
}

QString VpnSettings::regionName() const { return enumValueName(region_); }
QString VpnSettings::ipStackName() const { return enumValueName(ipStack_); }
QString VpnSettings::tunStackName() const { return tunSettings_.stack.value_or(QString()); }
bool VpnSettings::strictRouteOn() const { return tunSettings_.strictRoute.value_or(true); }
int VpnSettings::tunMtuOrZero() const { return tunSettings_.mtu.value_or(0); }
QString VpnSettings::perAppModeName() const { return enumValueName(perAppMode_); }

// The write happens even when the value is unchanged: a stack that load() derived from the older
// key gets stored under the new one when the user picks it again.
QCoro::Task<void> VpnSettings::setIpStack(VpnIpStack stack) {
  if (ipStack_ != stack) {
    ipStack_ = stack;
    emit ipStackChanged();
  }
  co_await storage_.write(kIpStack, enumValueName(stack));
}

// The one place that swaps the tunnel values after loading. The setters pass a copy with one field
// changed, so the other two survive, and an equal value emits nothing.
void VpnSettings::setTun(const TunSettings& value) {
  if (tunSettings_ == value) return;
  tunSettings_ = value;
  emit tunSettingsChanged();
}

QCoro::Task<void> VpnSettings::setStrictRoute(std::optional<bool> strictRoute) {
  TunSettings next = tunSettings_;
  next.strictRoute = strictRoute;
  setTun(next);
  // On and unset are both stored as an empty text, so an explicit true comes back from load() as
  // unset, which still reads as on.
  const bool off = strictRoute.has_value() && !*strictRoute;
  const QString stored = off ? QStringLiteral("false") : QString();
  co_await storage_.write(kTunStrictRoute, stored);
}

QCoro::Task<void> VpnSettings::setTunStack(std::optional<QString> stack) {
  if (stack && !TunSettings::isValidStack(*stack)) co_return;
  TunSettings next = tunSettings_;
  next.stack = stack;
  setTun(next);
  co_await storage_.write(kTunStack, stack.value_or(QString()));
}

QCoro::Task<void> VpnSettings::setTunMtu(std::optional<int> mtu) {
  if (mtu && !TunSettings::isValidMtu(*mtu)) co_return;
  TunSettings next = tunSettings_;
  next.mtu = mtu;
  setTun(next);
  co_await storage_.write(kTunMtu, mtu.value_or(0));
}

QCoro::Task<void> VpnSettings::resetTunSettings() {
  // All three values revert under a single signal before the first write, and the writes then
  // store the forms that load() reads as unset.
  setTun(TunSettings{});
  // The store is the application's; these settings may end (the client closing) between writes.
  LocalStorage& storage = storage_;
  co_await storage.write(kTunStack, QString());
  co_await storage.write(kTunStrictRoute, QString());
  co_await storage.write(kTunMtu, 0);
}

QCoro::Task<void> VpnSettings::setMixedPort(int port) {
  // A bad port is replaced, not ignored as a bad MTU is: 0 or 70000 stores 2080.
  const int value = validPort(port) ? port : kDefaultMixedPort;
  if (mixedPort_ != value) {
    mixedPort_ = value;
    emit mixedPortChanged();
  }
  co_await storage_.write(kMixedPort, value);
}

QCoro::Task<void> VpnSettings::setRegionUnlessLocked(CoreRegion region) {
  // A locked region drops the request silently: no signal and no write.
  if (regionLocked_) co_return;
  if (region_ != region) {
    region_ = region;
    emit regionChanged();
  }
  co_await storage_.write(kRegion, enumValueName(region));
}

QCoro::Task<void> VpnSettings::savePerAppSelection(QStringList identifiers) {
  // The mode picks the list being edited; in the all mode that is the packages list, as in
  // perAppList().
  const QString key = perAppMode_ == PerAppMode::blacklist ? kPerAppExclude : kPerAppPackages;
  co_await savePerAppList(key, std::move(identifiers));
}

// The parameters are taken by value because a coroutine keeps its own copies across the
// suspension, where references could dangle. A key other than the exclude key changes the packages
// list, so pass only one of the two.
QCoro::Task<void> VpnSettings::savePerAppList(QString key, QStringList identifiers) {
  identifiers.removeDuplicates();
  // Ascending code-unit order (QString's operator<), not locale order.
  std::sort(identifiers.begin(), identifiers.end());
  if (key == kPerAppExclude) {
    perAppExcluded_ = identifiers;
    emit perAppExcludedChanged();
  } else {
    perAppPackages_ = identifiers;
    emit perAppPackagesChanged();
  }
  co_await storage_.write(key, QString::fromStdString(toJsonArray(identifiers).dump()));
}

QCoro::Task<std::optional<QString>> VpnSettings::addDirectDomain(QString text) {
  const QString entry = DirectDomainRules::normalize(text);
  if (auto err = DirectDomainRules::validate(entry)) co_return err->text();
  // Duplicates are looked for in normalized form and before the limit, so re-adding a present
  // entry to a full list reports the duplicate, not the limit.
  if (directDomains_.contains(entry))
    co_return DirectDomainError{QStringLiteral("vpn_settings.direct.err.duplicate"), {}}.text();
  if (directDomains_.size() >= DirectDomainRules::kMaxEntries)
    co_return DirectDomainError{QStringLiteral("vpn_settings.direct.err.limit"),
                                {{QStringLiteral("max"), QString::number(DirectDomainRules::kMaxEntries)}}}
        .text();
  directDomains_.append(entry);
  emit directDomainsChanged();
  co_await saveDirectDomains();
  co_return std::nullopt;
}

QCoro::Task<void> VpnSettings::removeDirectDomain(QString entry) {
  // The text must equal the stored, normalized entry exactly; otherwise nothing is emitted or
  // written.
  if (!directDomains_.removeOne(entry)) co_return;
  emit directDomainsChanged();
  co_await saveDirectDomains();
}

QCoro::Task<void> VpnSettings::clearDirectDomains() {
  if (directDomains_.isEmpty()) co_return;
  directDomains_.clear();
  emit directDomainsChanged();
  co_await saveDirectDomains();
}

QCoro::Task<VpnSettings::ImportResult> VpnSettings::importDirectDomains(QString text) {
  ImportResult result;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty()) continue;
    const QString entry = DirectDomainRules::normalize(line);
    // Entries are appended as the loop runs, so repeats within the text count as skipped: a valid
    // new domain given twice yields added 1, skipped 1. Blank lines count as neither, and once the
    // list is full the remaining lines are still counted.
    if (DirectDomainRules::validate(entry) || directDomains_.contains(entry) ||
        directDomains_.size() >= DirectDomainRules::kMaxEntries) {
      ++result.skipped;
      continue;
    }
    directDomains_.append(entry);
    ++result.added;
  }
  // One signal and one write cover the whole import, however many entries were added.
  if (result.added > 0) {
    emit directDomainsChanged();
    co_await saveDirectDomains();
  }
  co_return result;
}

QCoro::Task<void> VpnSettings::saveDirectDomains() {
  co_await storage_.write(kDirectDomains, QString::fromStdString(toJsonArray(directDomains_).dump()));
}

QString VpnSettings::storedTunnelMode(TunnelMode mode) {
  return mode == TunnelMode::systemProxy ? QStringLiteral("system_proxy") : QStringLiteral("tun");
}

// An empty or unknown text gives tun, so a missing value needs no separate handling;
// routingModeFromStored() falls back to smart likewise.
TunnelMode VpnSettings::tunnelModeFromStored(const QString& value) {
  return value == QLatin1String("system_proxy") ? TunnelMode::systemProxy : TunnelMode::tun;
}

QString VpnSettings::storedRoutingMode(RoutingMode mode) {
  return mode == RoutingMode::proxy ? QStringLiteral("proxy") : QStringLiteral("smart");
}

RoutingMode VpnSettings::routingModeFromStored(const QString& value) {
  return value == QLatin1String("proxy") ? RoutingMode::proxy : RoutingMode::smart;
}

}  // namespace vosk
