/*
 * Sends three method calls over one HostChannel and converts their replies for the services that
 * await them. The key id is read as plain text, while both probes pass the whole reply through
 * toJson(), which walks nested lists and maps recursively. Nothing is caught here, so an error
 * reply or a missing handler surfaces as an exception at the caller's co_await.
 */
#include "app/vpn/host_probe_channel.h"

#include "app/vpn/host_channel.h"

#include <cmath>

namespace vosk {
namespace {

// Shared by the typed lists; a uint8_t is stored as a number, so the byte 65 becomes 65 and not
// "A".
template <typename T>
Json numbers(const std::vector<T>& list) {
  Json out = Json::array();
  for (const T& v : list) out.push_back(v);
  return out;
}

}  // namespace

HostProbeChannel::HostProbeChannel(BinaryMessenger* messenger)
    : channel_(std::make_unique<HostChannel>(messenger, QStringLiteral("vosk/vpn"))) {}

HostProbeChannel::~HostProbeChannel() = default;

// Tries the kinds one after another and recurses for list elements and map values. A kind that
// matches no branch becomes null.
Json HostProbeChannel::toJson(const EncodableValue& value) {
  if (value.IsNull()) return nullptr;
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (value.IsInteger()) return value.LongValue();
  // JSON has no form for NaN or infinity, so they become null.
  if (const auto* d = std::get_if<double>(&value)) return std::isfinite(*d) ? Json(*d) : Json(nullptr);
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&value)) return numbers(*bytes);
  if (const auto* list = std::get_if<std::vector<int32_t>>(&value)) return numbers(*list);
  if (const auto* list = std::get_if<std::vector<int64_t>>(&value)) return numbers(*list);
  if (const auto* list = std::get_if<std::vector<double>>(&value)) return numbers(*list);
  if (const auto* list = std::get_if<EncodableList>(&value)) {
    Json out = Json::array();
    for (const EncodableValue& v : *list) out.push_back(toJson(v));
    return out;
  }
  if (const auto* map = std::get_if<EncodableMap>(&value)) {
    Json out = Json::object();
    // Object keys must be text: the integer key 7 is written as "7". If two keys give the same
    // text, the one visited later replaces the earlier.
    for (const auto& [k, v] : *map) out[HostChannel::describe(k).toStdString()] = toJson(v);
    return out;
  }
  return nullptr;
}

QCoro::Task<QString> HostProbeChannel::getSealKeyId() {
  auto reply = channel_->invoke(QStringLiteral("getSealKeyId"));
  const EncodableValue value = co_await reply;
  // A reply that is not text, null included, gives an empty string instead of an error.
  co_return HostChannel::text(value).value_or(QString());
}

// The strings are taken by value, so the coroutine owns them however long the reply takes.
QCoro::Task<Json> HostProbeChannel::runPing(QString outboundsJson, QString configJson, int rounds) {
  auto reply = channel_->invoke(QStringLiteral("ping.run"),
                                encodableMap({{"outboundsJson", encodableText(outboundsJson)},
                                              {"configJson", encodableText(configJson)},
                                              {"rounds", EncodableValue(int32_t(rounds))}}));
  const EncodableValue value = co_await reply;
  co_return toJson(value);
}

// The cast on maxBytes names the variant's 64-bit alternative exactly, since qint64 and int64_t
// are different types on some platforms.
QCoro::Task<Json> HostProbeChannel::runSpeedTest(QString outboundJson, QString url, qint64 maxBytes) {
  auto reply = channel_->invoke(QStringLiteral("speedtest.run"),
                                encodableMap({{"outboundJson", encodableText(outboundJson)},
                                              {"url", encodableText(url)},
                                              {"maxBytes", EncodableValue(int64_t(maxBytes))}}));
  const EncodableValue value = co_await reply;
  co_return toJson(value);
}

}  // namespace vosk
