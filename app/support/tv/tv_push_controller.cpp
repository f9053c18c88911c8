/*
 * Pairs with one TV, mirrors its state for the page and sends it nodes to connect to. pairManual
 * fetches the TV's key, has the user confirm a code, pairs, and through onPaired starts the
 * synchronisation: a repeating status poll and the event socket, which both feed setStatus.
 * pushNode sends a node and leaves it in pendingNodeId_ until an event or the connect watch
 * settles it. The generation counters tell a resumed coroutine that its work was stopped or
 * replaced while it waited; it then leaves the state alone.
 */
#include "app/support/tv/tv_push_controller.h"

#include "app/foundation/app_lifecycle.h"
#include "app/foundation/app_logger.h"
#include "app/foundation/crypto.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/models/json_read.h"
#include "app/service/service_log.h"
#include "app/support/tv/tv_http.h"
#include "app/support/tv/tv_protocol.h"
#include "app/support/tv/tv_verify_code.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vosk {
namespace {

void toast(AppToastType type, const char* key) { UiHost::instance().toast(type, TextLookup::text(QString::fromLatin1(key))); }

QString describe(std::exception_ptr error) { return AppLogger::describe(error); }

std::optional<QString> textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Not the opposite of isTrue: a member that is absent or no boolean is neither. A status without
// "paired" therefore does not count against the pairing.
bool isFalse(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && !it->get<bool>();
}

// Takes whole JSON numbers only: 7 is read, while 7.0 and "7" give none.
std::optional<qint64> intOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

}  // namespace

TvPushController::TvPushController(Dependencies deps, QObject* parent) : BaseController(parent), deps_(std::move(deps)) {
  if (deps_.lifecycle) connect(deps_.lifecycle, &AppLifecycle::changed, this, &TvPushController::onResume);
}

// onClose may have run before; its steps can be repeated.
TvPushController::~TvPushController() { onClose(); }

// ---- observables ---------------------------------------------------------------------------

QVariantMap TvPushController::statusVariant() const {
  if (!status_) return {};
  return QJsonDocument::fromJson(JsonText::compact(*status_)).object().toVariantMap();
}

QVariant TvPushController::pendingNodeIdVariant() const {
  return pendingNodeId_ ? QVariant::fromValue(*pendingNodeId_) : QVariant();
}

QVariantMap TvPushController::tvPingsVariant() const {
  QVariantMap map;
  // Map keys are text, so node 42 is found under "42".
  for (auto it = tvPings_.cbegin(); it != tvPings_.cend(); ++it) map.insert(QString::number(it.key()), it.value());
  return map;
}

// The setters store first and then emit, so a handler reads the new value. An unchanged value
// emits nothing, which lets the paths below repeat a setter freely.
void TvPushController::setPaired(bool v) {
  if (v == paired_) return;
  paired_ = v;
  emit pairedChanged();
}

void TvPushController::setStatus(std::optional<Json> v) {
  if (v == status_) return;
  status_ = std::move(v);
  emit statusChanged();
}

void TvPushController::setReachable(bool v) {
  if (v == reachable_) return;
  reachable_ = v;
  emit reachableChanged();
}

void TvPushController::setLostPairing(bool v) {
  if (v == lostPairing_) return;
  lostPairing_ = v;
  emit lostPairingChanged();
}

void TvPushController::setPending(std::optional<qint64> v) {
  if (v == pendingNodeId_) return;
  pendingNodeId_ = v;
  emit pendingNodeIdChanged();
}

// ---- pairing -------------------------------------------------------------------------------

bool TvPushController::isValidHost(const QString& host) {
  if (host.isEmpty() || host.size() > 253) return false;
  QHostAddress address;
  if (address.setAddress(host)) return true;
  // Each label has 1 to 63 characters (1 + up to 61 + 1) and no hyphen at either end:
  // "my-tv.local" matches, "-tv" and "my_tv" do not.
  static const QRegularExpression name(QStringLiteral(
      "^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
  return name.match(host).hasMatch();
}

std::optional<std::pair<QString, int>> TvPushController::parseAddress(const QString& address) {
  const QString text = address.trimmed();
  QString host;
  QString portText;
  if (text.startsWith(QLatin1Char('['))) {
    // In "[::1]:19876" the "]:" is at index 4, so the host is the 3 characters from index 1,
    // "::1", and the port text starts at index 6.
    const qsizetype close = text.indexOf(QStringLiteral("]:"));
    if (close < 0) return std::nullopt;
    host = text.mid(1, close - 1);
    portText = text.mid(close + 2);
    // Brackets are for IPv6: an IPv4 literal inside them is refused.
    if (!QHostAddress(host).isNull() && QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
  } else {
    const QStringList parts = text.split(QLatin1Char(':'));
    // Exactly one colon is allowed, so the port is required and an IPv6 literal without brackets
    // is refused.
    if (parts.size() != 2) return std::nullopt;
    host = parts[0];
    portText = parts[1];
  }
  bool ok = false;
  const int port = portText.toInt(&ok);
  if (!ok || port < 1 || port > 65535 || !isValidHost(host)) return std::nullopt;
  return std::make_pair(host, port);
}

void TvPushController::pair(const QString& address) { detachTask(pairManual(address), QStringLiteral("TV pairing")); }

QCoro::Task<void> TvPushController::pairManual(QString address) {
  // The flag stays set while the dialog is open, so a second request during that time is ignored.
  if (pairing_) co_return;
  const auto target = parseAddress(address);
  if (!target) {
    toast(AppToastType::error, "tv_push.pair_failed");
    co_return;
  }
  QPointer<TvPushController> self(this);
  pairing_ = true;
  std::exception_ptr failure;
  try {
    // Stops the old pairing's timers and socket before its client is reset. A status poll still
    // waiting then finds a changed syncGeneration_ and drops its result.
    stopSync();
    client_.reset();
    QCoro::Task<TvEndpoint> fetching =
        runBusy<TvEndpoint>([this, target]() { return client_.fetchEndpoint(target->first, target->second); });
    const TvEndpoint endpoint = co_await std::move(fetching);
    // Only a real X25519 key can be paired with.
    if (self && endpoint.publicKey.size() != crypto::kX25519KeySize) throw TvProtocolError(QStringLiteral("TV public key is not 32 bytes"));
    bool confirmed = false;
    if (self) {
      QCoro::Task<bool> asking = showVerifyCode(endpoint);
      confirmed = co_await std::move(asking);
    }
    if (self && confirmed) {
      QCoro::Task<TvPairResult> pairing =
          runBusy<TvPairResult>([this, endpoint]() { return client_.pair(endpoint, deps_.appVersion); });
      const TvPairResult result = co_await std::move(pairing);
      if (self) onPaired(result);
    }
  } catch (...) {
    // Handled after the block, where one check of self covers failure and success alike.
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    ServiceLog::error(QStringLiteral("TV manual pairing failed"), describe(failure));
    client_.reset();
    setPaired(false);
    toast(AppToastType::error, "tv_push.pair_failed");
  }
  pairing_ = false;
}

// The code comes from the public key just fetched, so the user's answer covers that very key
// before pair derives anything from it.
QCoro::Task<bool> TvPushController::showVerifyCode(TvEndpoint endpoint) {
  ConfirmOptions options;
  options.title = TextLookup::text(QStringLiteral("tv_push.verify_code_title"));
  options.body = TextLookup::text(QStringLiteral("tv_push.verify_code_body"));
  options.confirmLabel = TextLookup::text(QStringLiteral("common.confirm"));
  options.cancelLabel = TextLookup::text(QStringLiteral("common.cancel"));
  options.contentUrl = QStringLiteral("qrc:/support/qml/TvVerifyCode.qml");
  options.contentProperties = {{QStringLiteral("body"), options.body},
                               {QStringLiteral("code"), TvVerifyCode::of(endpoint.publicKey)}};
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool confirmed = co_await std::move(dialog);
  co_return confirmed;
}

bool TvPushController::onPaired(const TvPairResult& result) {
  // Version refusals arrive as results, not exceptions, with the client still holding an endpoint
  // and an HTTP client. They are dropped here.
  if (result.reason == PairRejectReason::tvTooOld || result.reason == PairRejectReason::appTooOld) {
    client_.reset();
    setPaired(false);
    toast(AppToastType::error, result.reason == PairRejectReason::tvTooOld ? "tv_push.tv_too_old" : "tv_push.app_too_old");
    return false;
  }
  // Has to come before startSync, whose first poll stops the synchronisation when paired_ is
  // false.
  setPaired(true);
  setLostPairing(false);
  startSync();
  // The lambda captures nothing and gets self as a parameter: parameters live in the coroutine,
  // while the lambda object is gone at the end of this statement. A failed sync is logged and the
  // pairing stands.
  detachTask([](QPointer<TvPushController> self) -> QCoro::Task<void> {
    try {
      if (self) co_await self->client_.syncRuleSets();
    } catch (...) {
      ServiceLog::error(QStringLiteral("TV sync failed after pairing"), describe(std::current_exception()));
    }
  }(this), QStringLiteral("TV rule-set sync"));
  pushUpgradeInfo();
  reportDevice(result);
  toast(AppToastType::success, "tv_push.paired");
  return true;
}

Json TvPushController::releasesJson(const QList<TvRelease>& releases) {
  Json list = Json::array();
  for (const TvRelease& r : releases) {
    Json artifacts = Json::array();
    for (const UpgradeArtifact& a : r.artifacts) {
      // The TV installs what it downloads: nothing goes without a checksum to hold it to.
      if (!a.sha256 || a.sha256->isEmpty()) continue;
      Json artifact = Json::object();
      artifact["type"] = a.type.toStdString();
      artifact["url"] = a.url.toStdString();
      artifact["sha256"] = a.sha256->toStdString();
      artifacts.push_back(std::move(artifact));
    }
    // A release with two artifacts, one without a checksum, goes out with the other; with none
    // left it is omitted.
    if (artifacts.empty()) continue;
    Json release = Json::object();
    release["channel"] = r.channel.toStdString();
    release["version"] = r.version.toStdString();
    release["min_version"] = r.minVersion.toStdString();
    release["artifacts"] = std::move(artifacts);
    list.push_back(std::move(release));
  }
  return list;
}

// There are two layers of handling: the outer one covers reading and converting the releases, the
// inner one the request, which may end after this method has returned.
void TvPushController::pushUpgradeInfo() {
  try {
    const QList<TvRelease> releases = deps_.releases ? deps_.releases() : QList<TvRelease>();
    if (releases.isEmpty()) return;
    Json versions = releasesJson(releases);
    // Can be empty although there were releases, when none of their artifacts had a checksum.
    if (versions.empty()) return;
    detachTask([](QPointer<TvPushController> self, Json list) -> QCoro::Task<void> {
      try {
        if (self) {
          QCoro::Task<void> push = self->client_.pushUpgradeInfo(std::move(list));
          co_await std::move(push);
        }
      } catch (...) {
        // The TV keeps what it knew; nothing to tell the user.
      }
    }(this, std::move(versions)), QStringLiteral("TV upgrade info"));
  } catch (...) {
    ServiceLog::debug(QStringLiteral("TV upgrade info push failed: ") + describe(std::current_exception()));
  }
}

void TvPushController::reportDevice(const TvPairResult& result) {
  // The id and the channel are required; version, model and system may be missing from the report.
  if (!result.tvId || !result.channel || !deps_.reportDevice) return;
  TvDeviceReport report{*result.tvId, *result.channel, result.tvVersion, result.tvModel, result.tvOs};
  // The callback is passed in as a copy, so the report can finish even if the controller is
  // destroyed meanwhile.
  detachTask([](std::function<QCoro::Task<bool>(TvDeviceReport)> send, TvDeviceReport r) -> QCoro::Task<void> {
    try {
      QCoro::Task<bool> report = send(std::move(r));
      co_await std::move(report);
    } catch (...) {
      ServiceLog::debug(QStringLiteral("TV device report failed: ") + describe(std::current_exception()));
    }
  }(deps_.reportDevice, std::move(report)), QStringLiteral("TV device report"));
}

// ---- synchronisation -----------------------------------------------------------------------

void TvPushController::startSync() {
  // Comes first because it raises syncGeneration_, which the poll below copies when it starts.
  stopSync();
  statusFailures_ = 0;
  socketAttempts_ = 0;
  pairedFalseCount_ = 0;
  // Assumed until shown otherwise; onSocketClosed does not reconnect while this is false.
  setReachable(true);
  detachTask(pollStatus(), QStringLiteral("TV status poll"));
  listenEvents();
  armStatusTimer();
}

void TvPushController::armStatusTimer() {
  statusTimer_.cancel();
  // Each timer fires once and arms the next without waiting for the poll's answer, so a slow TV
  // does not stretch the period.
  statusTimer_ = Clock::instance().schedule(kStatusPeriodMs, this, [this] {
    detachTask(pollStatus(), QStringLiteral("TV status poll"));
    armStatusTimer();
  });
}

void TvPushController::stopSync() {
  // Makes polls already under way ignore their answers.
  ++syncGeneration_;
  // Disconnects before the socket is closed, so nothing the old stream emits can reach
  // onSocketClosed and start a reconnect.
  stopListening();
  client_.closeSocket();
  statusTimer_.cancel();
  endWatch();
  setPending(std::nullopt);
}

// A TV whose pairing reply was sealed has to show the "_auth" mark on its replies; for one that
// paired in plain text none is asked.
bool TvPushController::trusted(const Json& reply) const { return !client_.encryptedResponses() || isTrue(reply, "_auth"); }

// Below the limit the last status stays on show, so one lost answer changes nothing visible. Even
// at the limit paired_ stays and polling goes on, so a later good answer restores reachable_.
void TvPushController::statusFailed() {
  ++statusFailures_;
  if (statusFailures_ >= kFailureLimit) {
    setReachable(false);
    setStatus(std::nullopt);
    setPending(std::nullopt);
  }
}

QCoro::Task<void> TvPushController::pollStatus() {
  if (!paired_) {
    stopSync();
    co_return;
  }
  QPointer<TvPushController> self(this);
  const int generation = syncGeneration_;
  const int events = statusEvents_;
  std::optional<Json> reply;
  std::exception_ptr failure;
  try {
    reply = co_await client_.status();
  } catch (...) {
    failure = std::current_exception();
  }
  // stopSync or a new startSync ran during the wait: the answer belongs to an earlier
  // synchronisation.
  if (!self || generation != syncGeneration_) co_return;
  if (failure) {
    // An HTTP error carries no seal. From a TV that seals its replies it is just a failed poll and
    // cannot end the pairing.
    if (isNotPairedError(failure) && !client_.encryptedResponses())
      markUnpaired();
    else
      statusFailed();
    co_return;
  }
  if (!trusted(*reply)) {
    statusFailed();
    co_return;
  }
  if (isFalse(*reply, "paired")) {
    // One "paired": false is not enough. The count has to reach kPairedFalseLimit, and a trusted
    // reply without it starts the count again.
    if (++pairedFalseCount_ >= kPairedFalseLimit) markUnpaired();
    co_return;
  }
  pairedFalseCount_ = 0;
  // An event that came during the wait is newer than this reply. If statusEvents_ went from 4 to 5
  // meanwhile, the reply is not stored, though it still proves the TV reachable.
  if (events == statusEvents_) setStatus(std::move(*reply));
  setReachable(true);
  statusFailures_ = 0;
}

// Rethrows to sort the error by type. A 403 is enough by itself; any other status needs a body
// with "error": "not paired", so a plain 500 gives false.
bool TvPushController::isNotPairedError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const TvHttpError& e) {
    if (e.status() == 403) return true;
    if (e.body()) {
      const auto text = textOf(*e.body(), "error");
      return text && *text == QLatin1String("not paired");
    }
    return false;
  } catch (...) {
    return false;
  }
}

// Leaves paired_ as it is and raises lostPairing_ beside it; forgetLostPairing later lowers both.
// This can run inside the event stream's own signal, which is why closeSocket defers the deletion.
void TvPushController::markUnpaired() {
  stopSync();
  client_.reset();
  setStatus(std::nullopt);
  setLostPairing(true);
  setPending(std::nullopt);
  toast(AppToastType::info, "tv_push.tv_unpaired");
}

// ---- pushing a node ------------------------------------------------------------------------

void TvPushController::push(qint64 nodeId) { detachTask(pushNode(nodeId), QStringLiteral("TV node push")); }

QString TvPushController::baseConfig() const {
  const CoreRegion region = deps_.region ? deps_.region() : CoreRegion::global;
  const std::optional<QString> config = deps_.baseConfigFor ? deps_.baseConfigFor(region, CoreStack::v4) : std::nullopt;
  // With no callback or no stored configuration the TV gets an empty JSON object.
  return config.value_or(QStringLiteral("{}"));
}

QCoro::Task<void> TvPushController::pushNode(qint64 nodeId) {
  if (!paired_) co_return;
  std::optional<ServerNode> node;
  if (deps_.nodes)
    for (const ServerNode& n : deps_.nodes())
      if (n.id == nodeId) {
        node = n;
        break;
      }
  // An unknown node or one that is not sealed ends here silently, before anything is marked as
  // pending.
  if (!node || !node->isSealed()) co_return;
  QPointer<TvPushController> self(this);
  // A newer push makes the older one stop at its next check, so only the latest decides
  // pendingNodeId_ and the messages.
  const int generation = ++pushGeneration_;
  endWatch();
  setPending(nodeId);
  // Tests self first, as pushGeneration_ cannot be read once the controller is gone. It is asked
  // again after each wait below.
  const auto current = [&] { return self && generation == pushGeneration_; };
  std::exception_ptr failure;
  std::optional<Json> reply;
  if (deps_.hasFetchedBundle && !deps_.hasFetchedBundle() && deps_.ensureBundle) {
    std::exception_ptr refreshFailure;
    try {
      co_await deps_.ensureBundle();
    } catch (...) {
      refreshFailure = std::current_exception();
    }
    if (!current()) co_return;
    if (refreshFailure) {
      // Asked anew, since a bundle may have arrived during the wait. With any bundle at hand the
      // failed refresh is only logged; without one it becomes the failure of the push.
      const bool anyBundle = (deps_.hasFetchedBundle && deps_.hasFetchedBundle()) || (deps_.hasBuiltInBundle && deps_.hasBuiltInBundle());
      if (anyBundle)
        ServiceLog::warn(QStringLiteral("core-config refresh failed, pushing bundled config: ") + describe(refreshFailure));
      else
        failure = refreshFailure;
    }
  }
  if (!failure) {
    try {
      QCoro::Task<Json> request = client_.connect(*node, baseConfig());
      reply = co_await std::move(request);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!current()) co_return;
  }
  if (failure) {
    setPending(std::nullopt);
    if (isNotPairedError(failure) && !client_.encryptedResponses()) {
      markUnpaired();
      co_return;
    }
    ServiceLog::error(QStringLiteral("TV connect request failed"), describe(failure));
    toast(AppToastType::error, "tv_push.push_failed");
    co_return;
  }
  if (!isTrue(*reply, "ok")) {
    setPending(std::nullopt);
    const std::optional<QString> error = textOf(*reply, "error");
    const bool lost = error && (*error == QLatin1String("not paired") || *error == QLatin1String("decrypt failed"));
    // The same rule as for polls: a TV that seals its replies ends the pairing only through a
    // reply with the mark.
    if (lost && (isTrue(*reply, "_auth") || !client_.encryptedResponses())) {
      markUnpaired();
      co_return;
    }
    toast(AppToastType::error, "tv_push.push_failed");
    co_return;
  }
  // "ok" settles only the request. pendingNodeId_ stays set until the watch or an event reports
  // how the connection went.
  watchConnect(nodeId);
}

void TvPushController::endWatch() {
  ++watchGeneration_;
  watchTimer_.cancel();
  // A request that finds its watch ended returns without clearing this flag, so it is cleared here
  // for the next watch.
  watchInFlight_ = false;
}

void TvPushController::watchConnect(qint64 nodeId) {
  endWatch();
  watchTicks_ = 0;
  // Read after endWatch raised it, so ticks of an earlier watch no longer match.
  const int generation = watchGeneration_;
  Q_UNUSED(nodeId);
  watchTimer_ = Clock::instance().schedule(kWatchPeriodMs, this, [this, generation] { watchTick(generation); });
}

void TvPushController::watchTick(int generation) {
  if (generation != watchGeneration_) return;
  // The next tick is armed before any work, so time runs on however long the TV takes. The watch
  // lasts about kWatchTicks times kWatchPeriodMs.
  watchTimer_ = Clock::instance().schedule(kWatchPeriodMs, this, [this, generation] { watchTick(generation); });
  const int tick = ++watchTicks_;
  if (watchInFlight_) {
    // The TV has not answered the last question yet: no second one, but the time still counts.
    if (tick >= kWatchTicks) {
      endWatch();
      setPending(std::nullopt);
      toast(AppToastType::error, "tv_push.connect_timeout");
    }
    return;
  }
  detachTask(watchRequest(generation, tick), QStringLiteral("TV connect watch"));
}

QCoro::Task<void> TvPushController::watchRequest(int generation, int tick) {
  QPointer<TvPushController> self(this);
  watchInFlight_ = true;
  const int events = statusEvents_;
  std::optional<Json> reply;
  try {
    reply = co_await client_.status();
  } catch (...) {
    // A failed poll is ignored: the watch keeps its time.
  }
  // Returns before touching watchInFlight_, which may by now belong to a newer watch.
  if (!self || generation != watchGeneration_) co_return;
  watchInFlight_ = false;
  const std::optional<qint64> watched = pendingNodeId_;
  if (reply && trusted(*reply) && events == statusEvents_) {
    setStatus(*reply);
    const QString state = textOf(*reply, "state").value_or(QString());
    // The node has to match too: while node 7 is awaited, "connected" with node 3 is the old
    // connection and the watch goes on.
    if (state == QLatin1String("connected") && watched && intOf(*reply, "node_id") == watched) {
      endWatch();
      setPending(std::nullopt);
      co_return;
    }
    if (state == QLatin1String("error")) {
      endWatch();
      setPending(std::nullopt);
      UiHost::instance().toast(AppToastType::error, errorText(textOf(*reply, "error").value_or(QString())));
      co_return;
    }
    // In the first kStoppedTicks ticks "stopped" is no verdict, as the TV may not have begun to
    // connect yet.
    if (state == QLatin1String("stopped") && tick > kStoppedTicks) {
      endWatch();
      setPending(std::nullopt);
      toast(AppToastType::error, "tv_push.connect_failed");
      co_return;
    }
  }
  // tick is the count at which this request started. Ticks that pass during the wait are judged in
  // watchTick instead.
  if (tick >= kWatchTicks) {
    endWatch();
    setPending(std::nullopt);
    toast(AppToastType::error, "tv_push.connect_timeout");
  }
}

QString TvPushController::errorText(const QString& code) {
  // The fallback for codes not listed below, including an empty one.
  const char* key = "tv_push.connect_failed";
  if (code == QLatin1String("unreachable")) key = "tv_push.node_unreachable";
  else if (code == QLatin1String("time_drift")) key = "tv_push.tv_time_drift";
  else if (code == QLatin1String("consent_declined")) key = "tv_push.consent_declined";
  return TextLookup::text(QString::fromLatin1(key));
}

// ---- unpairing and closing ------------------------------------------------------------------

void TvPushController::unpairTv(bool disconnectVpn) { detachTask(unpair(disconnectVpn), QStringLiteral("TV unpair")); }

QCoro::Task<void> TvPushController::unpair(bool disconnectVpn) {
  QPointer<TvPushController> self(this);
  // Stopped first, so no poll can take the TV's farewell for a lost pairing.
  stopSync();
  co_await client_.unpair(disconnectVpn);
  if (!self) co_return;
  // Only after the request, which needs the key and the HTTP client.
  client_.reset();
  setPaired(false);
  setStatus(std::nullopt);
  setReachable(true);
}

void TvPushController::forgetLostPairing() {
  setLostPairing(false);
  setPaired(false);
}

void TvPushController::onClose() {
  // Otherwise a return to the foreground could open the socket again on a closed controller.
  if (deps_.lifecycle) disconnect(deps_.lifecycle, &AppLifecycle::changed, this, &TvPushController::onResume);
  stopSync();
  client_.reset();
}

// ---- the event socket ----------------------------------------------------------------------

void TvPushController::stopListening() {
  if (stream_) disconnect(stream_, nullptr, this, nullptr);
  stream_ = nullptr;
}

void TvPushController::listenEvents() {
  stopListening();
  // Also closes any stream the client had open; null means there is no endpoint.
  TvEventStream* stream = client_.events();
  if (!stream) return;
  stream_ = stream;
  connect(stream, &TvEventStream::event, this, [this](const TvEvent& event) { onEvent(event.body); });
  connect(stream, &TvEventStream::ended, this, &TvPushController::onSocketClosed);
}

void TvPushController::onEvent(const Json& event) {
  // An event of any type shows that the TV is alive, so both failure counts start over.
  setReachable(true);
  statusFailures_ = 0;
  socketAttempts_ = 0;
  const QString type = textOf(event, "event").value_or(QString());
  if (type == QLatin1String("status") || type == QLatin1String("state_changed")) {
    // Raised even when the status turns out equal, so polls still waiting know that they were
    // overtaken.
    ++statusEvents_;
    setStatus(event);
    if (!pendingNodeId_) return;
    const auto state = event.find("state");
    if (state == event.end() || !state->is_string()) return;
    const std::string s = state->get<std::string>();
    if (s == "connected") {
      const auto nodeId = event.find("node_id");
      if (nodeId == event.end() || !nodeId->is_number_integer()) return;
      if (nodeId->get<qint64>() == *pendingNodeId_) {
        endWatch();
        setPending(std::nullopt);
      }
    } else if (s == "error") {
      // Needs no matching node id, unlike "connected": an error ends whatever push is pending.
      endWatch();
      setPending(std::nullopt);
      UiHost::instance().toast(AppToastType::error, errorText(textOf(event, "error").value_or(QString())));
    }
    return;
  }
  if (type == QLatin1String("ping_results")) {
    const auto pings = event.find("pings");
    if (pings == event.end() || !pings->is_object()) return;
    // Cleared only once the new results are known to be an object, so a malformed event keeps the
    // old ones.
    tvPings_.clear();
    for (auto it = pings->begin(); it != pings->end(); ++it) {
      bool ok = false;
      const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
      // Skips an entry whose key is no number, or whose value is null, and reads on.
      if (!ok || it->is_null()) continue;
      // The TV sends numbers: the first entry that is none ends the reading.
      if (!it->is_number()) break;
      tvPings_.insert(id, it->is_number_float() ? JsonRead::truncate(it->get<double>()) : JsonRead::asInt(&*it));
    }
    emit tvPingsChanged();
    return;
  }
  if (type == QLatin1String("unpaired")) markUnpaired();
}

void TvPushController::onSocketClosed() {
  stopListening();
  ++socketAttempts_;
  // Gives up only when both limits are reached: as long as status polls get answers, the socket is
  // tried again however often it closes.
  if (socketAttempts_ < kSocketAttempts || statusFailures_ < kFailureLimit) {
    if (!paired_ || !reachable_) return;
    detachTask(pollStatus(), QStringLiteral("TV status poll"));
    QPointer<TvPushController> self(this);
    Clock::instance().schedule(kReconnectDelayMs, this, [self] {
      // Checked again after the delay, in which the pairing may have ended or onResume may have
      // opened a stream.
      if (self && self->paired_ && self->reachable_ && !self->listening()) self->listenEvents();
    });
    return;
  }
  // The TV is shown as unreachable but stays paired, so a later poll that succeeds can bring it
  // back.
  setReachable(false);
  setStatus(std::nullopt);
  setPending(std::nullopt);
}

void TvPushController::onResume(AppLifecycleState state) {
  if (state != AppLifecycleState::resumed || !paired_) return;
  // Refreshes at once instead of waiting for the timer; the socket is opened only if none is in
  // use.
  detachTask(pollStatus(), QStringLiteral("TV status poll"));
  if (!listening()) listenEvents();
}

}  // namespace vosk
