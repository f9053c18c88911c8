#pragma once
// Awaitable calls on one of the host's method channels. The reply arrives later on the
// application's dispatcher (the UI thread); an error reply fails the call with
// PlatformException, a missing handler with MissingPluginException.
#include <QString>
#include <memory>

#include "app/foundation/async_result.h"
#include "runner/core/channel/encodable_value.h"

namespace vosk {

class BinaryMessenger;
class MethodChannel;

class HostChannel {
 public:
  HostChannel(BinaryMessenger* messenger, const QString& name);
  ~HostChannel();
  HostChannel(const HostChannel&) = delete;
  HostChannel& operator=(const HostChannel&) = delete;

  // Sends the call at once. The result stays valid when the channel object is gone.
  AsyncResult<EncodableValue> invoke(const QString& method, EncodableValue arguments = EncodableValue()) const;

  // Readers of reply and event values that never throw on a value of another kind.
  static std::optional<QString> text(const EncodableValue& value);
  static std::optional<QString> textAt(const EncodableValue& map, const char* key);
  // Integers of either width and floating-point numbers (truncated); none for anything else.
  static std::optional<qint64> integer(const EncodableValue& value);
  static QString describe(const EncodableValue& value);  // details of an error reply as text

 private:
  std::unique_ptr<MethodChannel> channel_;
};

// Builds the map argument of a call.
EncodableValue encodableMap(std::initializer_list<std::pair<const char*, EncodableValue>> entries);
EncodableValue encodableText(const QString& text);

}  // namespace vosk
