#pragma once
// A named stream of events from the serving side to a listener. The listener starts and ends
// the stream with the method calls "listen" and "cancel" on the channel's own name; a second
// listen replaces the first (the stream handler sees a cancel, then the new listen).
#include <functional>
#include <memory>
#include <string>

#include "runner/core/channel/binary_messenger.h"
#include "runner/core/channel/event_sink.h"
#include "runner/core/channel/standard_codec.h"

namespace vosk {

struct StreamHandlerError {
  std::string error_code;
  std::string error_message;
};

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  // A returned error is the listen call's error reply.
  virtual std::unique_ptr<StreamHandlerError> OnListen(const EncodableValue* arguments,
                                                       std::unique_ptr<EventSink> events) = 0;
  virtual std::unique_ptr<StreamHandlerError> OnCancel(const EncodableValue* arguments) = 0;
};

class StreamHandlerFunctions : public StreamHandler {
 public:
  using ListenHandler =
      std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue*, std::unique_ptr<EventSink>)>;
  using CancelHandler = std::function<std::unique_ptr<StreamHandlerError>(const EncodableValue*)>;
  StreamHandlerFunctions(ListenHandler on_listen, CancelHandler on_cancel)
      : on_listen_(std::move(on_listen)), on_cancel_(std::move(on_cancel)) {}
  std::unique_ptr<StreamHandlerError> OnListen(const EncodableValue* arguments,
                                               std::unique_ptr<EventSink> events) override {
    return on_listen_ ? on_listen_(arguments, std::move(events)) : nullptr;
  }
  std::unique_ptr<StreamHandlerError> OnCancel(const EncodableValue* arguments) override {
    return on_cancel_ ? on_cancel_(arguments) : nullptr;
  }

 private:
  ListenHandler on_listen_;
  CancelHandler on_cancel_;
};

// What the listening side is told.
struct EventStreamHandlers {
  std::function<void(const EncodableValue& event)> on_event;
  std::function<void(const std::string& code, const std::string& message, const EncodableValue* details)> on_error;
  std::function<void()> on_done;
};

class EventChannel {
 public:
  EventChannel(BinaryMessenger* messenger, std::string name,
               const StandardMethodCodec* codec = &StandardMethodCodec::GetInstance());
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  const std::string& name() const { return name_; }

  // Serving side. A null handler stops serving.
  void SetStreamHandler(std::unique_ptr<StreamHandler> handler);

  // Listening side: events arrive on this side's dispatcher until Cancel().
  void Listen(EventStreamHandlers handlers, std::unique_ptr<EncodableValue> arguments = nullptr);
  void Cancel(std::unique_ptr<EncodableValue> arguments = nullptr);

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const StandardMethodCodec* codec_;
};

}  // namespace vosk
