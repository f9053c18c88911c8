/*
 * Runs a download test through a single node and keeps the successful speeds by node id. testNode
 * claims the one test slot, run performs the call and turns failures into a result with -1, and
 * testNode then stores the speed and frees the slot. A generation number ties a running test to
 * the state it started in, so an answer that arrives after reset changes nothing. Both views for
 * the screens are made from testing_ and results_.
 */
#include "app/nodes/node_speed_service.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/service_registry.h"
#include "app/nodes/node_ping_service.h"
#include "app/nodes/optimized_node_entry.h"
#include "app/service/data/app_config_bundle_service.h"
#include "app/service/data/node_probe_channel.h"

#include <QPointer>
#include <QVariantMap>
#include <cmath>

namespace vosk {
namespace {

// A number or absent; anything else fails the reading.
std::optional<qint64> numberAt(const Json& reply, const char* key) {
  const auto it = reply.find(key);
  if (it == reply.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw std::runtime_error(std::string("speedtest reply: ") + key + " is not a number");
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // The bound lies just under 2^53, where a double still holds each whole number exactly, and
    // leaves ample room in 64 bits for the later multiplication.
    if (!std::isfinite(d) || std::fabs(d) > 9e15) throw std::runtime_error(std::string("speedtest reply: ") + key + " out of range");
    return qint64(d);
  }
  // Tested as unsigned first, because a huge value read as signed could wrap and pass the range
  // check below.
  if (it->is_number_unsigned() && it->get<quint64>() > quint64(9e15))
    throw std::runtime_error(std::string("speedtest reply: ") + key + " out of range");
  const qint64 v = it->get<qint64>();
  if (v > qint64(9e15) || v < -qint64(9e15)) throw std::runtime_error(std::string("speedtest reply: ") + key + " out of range");
  return v;
}

}  // namespace

NodeSpeedService::NodeSpeedService(NodeProbeChannel* channel, QObject* parent) : QObject(parent), channel_(channel) {}

// Asked anew for each test, so a bundle that arrives later is used from the next test on. An empty
// address counts as none.
QString NodeSpeedService::testUrl() {
  if (auto* bundle = ServiceRegistry::instance().find<AppConfigBundleService>())
    if (const auto url = bundle->speedtestUrl(); url && !url->isEmpty()) return *url;
  return BuildSettings::string(QString::fromLatin1(kDefaultUrlSetting), QString::fromLatin1(kBuiltInUrl));
}

// Every check that throws inside the try block ends in the one handler below, which logs it and
// returns its text. Nothing is stored here, so calling run directly leaves testing_ and results_
// alone.
QCoro::Task<NodeSpeedService::SpeedResult> NodeSpeedService::run(ServerNode node, QString url) {
  try {
    NodeProbeChannel* channel = channel_ ? channel_ : ServiceRegistry::instance().find<NodeProbeChannel>();
    if (!channel) throw std::runtime_error("the VPN channel is not served");
    const QString outbound = QString::fromUtf8(JsonText::compact(NodePingService::outboundFor(node, "speedtest-")));
    QCoro::Task<Json> call = channel->runSpeedTest(outbound, url, kMaxBytes);
    const Json reply = co_await std::move(call);
    if (reply.is_null()) co_return SpeedResult{-1, QStringLiteral("null response")};
    if (!reply.is_object()) throw std::runtime_error("speedtest reply is not a map");
    const qint64 raw = numberAt(reply, "speed_bps").value_or(-1);
    // The values are not used; the calls are made because they throw when a field is present but
    // malformed, which rejects the whole reply.
    numberAt(reply, "downloaded_bytes");
    numberAt(reply, "duration_ms");
    SpeedResult result;
    // Only a positive speed is scaled: with a factor of 3, 1,000,000 becomes 3,000,000. Zero and
    // negative values pass unchanged, so -1 keeps its meaning.
    result.speed = raw > 0 ? qint64(double(raw) * kNodeSpeedFactor) : raw;
    // An error text does not cancel the speed, so a result can carry both. An empty text is
    // treated as no error.
    if (const auto e = reply.find("error"); e != reply.end() && !e->is_null()) {
      if (!e->is_string()) throw std::runtime_error("speedtest reply: error is not a text");
      if (!e->get<std::string>().empty()) result.error = QString::fromStdString(e->get<std::string>());
    }
    co_return result;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    AppLogger::warn(QStringLiteral("speedtest failed: ") + AppLogger::describe(failure), failure);
    co_return SpeedResult{-1, AppLogger::describe(failure)};
  }
}

QCoro::Task<std::optional<NodeSpeedService::SpeedResult>> NodeSpeedService::testNode(ServerNode node) {
  if (!node.isSealed() || testing_) co_return std::nullopt;
  QPointer<NodeSpeedService> self(this);
  // If reset runs during the wait, the number no longer matches and the late result goes only to
  // the caller. testing_ is then left alone too, since it may already belong to a newer test.
  const int g = generation_;
  const qint64 id = node.id;
  // Set before the first wait, so a second call made meanwhile is turned away.
  testing_ = id;
  emit testingChanged();
  QCoro::Task<SpeedResult> running = run(std::move(node), testUrl());
  const SpeedResult r = co_await std::move(running);
  if (self && self->generation_ == g) {
    // A failed test leaves the node's earlier speed in place.
    if (r.speed > 0) {
      self->results_.insert(id, r);
      emit self->resultsChanged();
    }
    self->testing_.reset();
    emit self->testingChanged();
  }
  co_return r;
}

// Does not stop a call under way; raising the generation just detaches it from this state, and a
// new test may start at once.
void NodeSpeedService::reset() {
  ++generation_;
  results_.clear();
  testing_.reset();
  emit resultsChanged();
  emit testingChanged();
}

QVariantMap NodeSpeedService::resultsVariant() const {
  QVariantMap out;
  for (auto it = results_.cbegin(); it != results_.cend(); ++it) {
    QVariantMap r;
    r.insert(QStringLiteral("speed"), it->speed);
    if (it->error) r.insert(QStringLiteral("error"), *it->error);
    // The map needs text keys, so node 12 is found under "12".
    out.insert(QString::number(it.key()), r);
  }
  return out;
}

}  // namespace vosk
