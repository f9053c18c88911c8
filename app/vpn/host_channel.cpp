/*
 * Wraps a callback-based method channel so that a call can be awaited. invoke() hands the channel
 * three callbacks, for success, error and missing handler, and each of them settles the same
 * AsyncResult that the caller already holds. The static readers then take text or numbers out of
 * the dynamically typed reply, giving none where the kind does not fit.
 */
#include "app/vpn/host_channel.h"

#include "app/vpn/platform_exception.h"
#include "runner/core/channel/method_channel.h"

namespace vosk {

HostChannel::HostChannel(BinaryMessenger* messenger, const QString& name)
    : channel_(std::make_unique<MethodChannel>(messenger, name.toStdString())) {}

HostChannel::~HostChannel() = default;

// The callbacks own copies of the result returned here, which is how a reply reaches the caller
// after this function has ended.
AsyncResult<EncodableValue> HostChannel::invoke(const QString& method, EncodableValue arguments) const {
  AsyncResult<EncodableValue> result;
  // A success reply may carry no value; it becomes a null EncodableValue, so callers never see a
  // pointer.
  auto onSuccess = [result](const EncodableValue* value) mutable { result.set(value ? *value : EncodableValue()); };
  auto onError = [result](const std::string& code, const std::string& message, const EncodableValue* details) mutable {
    // An empty message is passed on as none.
    std::optional<QString> text;
    if (!message.empty()) text = QString::fromStdString(message);
    result.fail(std::make_exception_ptr(
        PlatformException(QString::fromStdString(code), text, details ? describe(*details) : QString())));
  };
  auto onMissing = [result, method]() mutable {
    result.fail(std::make_exception_ptr(MissingPluginException(method)));
  };
  channel_->InvokeMethod(method.toStdString(), std::make_unique<EncodableValue>(std::move(arguments)),
                         std::make_unique<MethodResultFunctions>(std::move(onSuccess), std::move(onError),
                                                                 std::move(onMissing)));
  return result;
}

std::optional<QString> HostChannel::text(const EncodableValue& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return QString::fromStdString(*s);
  return std::nullopt;
}

// A value that is not a map, an absent key and an entry that is not text all give none.
std::optional<QString> HostChannel::textAt(const EncodableValue& map, const char* key) {
  const auto* entries = std::get_if<EncodableMap>(&map);
  const EncodableValue* value = entries ? FindKey(*entries, key) : nullptr;
  return value ? text(*value) : std::nullopt;
}

// The bound 9.2e18 lies just below 2^63 (about 9.223e18), because casting a double outside the
// qint64 range is undefined. 3.9 gives 3 and -3.9 gives -3.
std::optional<qint64> HostChannel::integer(const EncodableValue& value) {
  if (value.IsInteger()) return value.LongValue();
  if (const auto* d = std::get_if<double>(&value)) {
    if (*d != *d || *d > 9.2e18 || *d < -9.2e18) return std::nullopt;  // NaN and out of range
    return static_cast<qint64>(*d);
  }
  return std::nullopt;
}

// Numbers go through integer(), so 2.7 is described as "2". Null, lists and maps give a null
// string.
QString HostChannel::describe(const EncodableValue& value) {
  if (auto s = text(value)) return *s;
  if (auto n = integer(value)) return QString::number(*n);
  if (const auto* b = std::get_if<bool>(&value)) return *b ? QStringLiteral("true") : QStringLiteral("false");
  return {};
}

// The elements of an initializer_list are const, so each value is copied into the map. Of two
// equal keys the first stays.
EncodableValue encodableMap(std::initializer_list<std::pair<const char*, EncodableValue>> entries) {
  EncodableMap map;
  for (const auto& [key, value] : entries) map.emplace(EncodableValue(std::string(key)), value);
  return EncodableValue(std::move(map));
}

EncodableValue encodableText(const QString& text) { return EncodableValue(text.toStdString()); }

}  // namespace vosk
