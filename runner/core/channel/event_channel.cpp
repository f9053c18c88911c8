/*
 * Carries a stream of events over one messenger name, in both roles. The serving side registers a
 * message handler that turns the calls "listen" and "cancel" into OnListen and OnCancel, and gives
 * the stream handler a sink that sends each event as an encoded envelope under that same name. The
 * listening side registers its own handler for those envelopes, then invokes "listen" through a
 * temporary MethodChannel. An empty message marks the end of the stream. The messenger is held as
 * a raw pointer and has to outlive the channel, its handlers and its sinks.
 */
#include "runner/core/channel/event_channel.h"

#include "runner/core/channel/method_channel.h"

namespace vosk {
namespace {

// The sink keeps its own copy of the name and no link to the EventChannel, so a stream handler may
// go on using it after that channel object is gone.
class MessengerEventSink : public EventSink {
 public:
  MessengerEventSink(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec)
      : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

 protected:
  void SuccessInternal(const EncodableValue* event) override {
    std::vector<uint8_t> bytes = codec_->EncodeSuccessEnvelope(event);
    messenger_->Send(name_, bytes.data(), bytes.size());
  }
  void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) override {
    std::vector<uint8_t> bytes = codec_->EncodeErrorEnvelope(code, message, details);
    messenger_->Send(name_, bytes.data(), bytes.size());
  }
  // Zero bytes cannot be confused with an event: even an event without a value encodes to two
  // bytes, the envelope byte 0 and the null tag 0.
  void EndOfStreamInternal() override { messenger_->Send(name_, nullptr, 0); }

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const StandardMethodCodec* codec_;
};

}  // namespace

EventChannel::EventChannel(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void EventChannel::SetStreamHandler(std::unique_ptr<StreamHandler> handler) {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  // Shared ownership keeps the lambda below copyable, which a captured unique_ptr would not. The
  // lambda captures copies of the members instead of `this`, so it still works once the
  // EventChannel is destroyed.
  std::shared_ptr<StreamHandler> shared(std::move(handler));
  auto listening = std::make_shared<bool>(false);
  BinaryMessenger* messenger = messenger_;
  const std::string name = name_;
  const StandardMethodCodec* codec = codec_;
  // Runs on the serving side's dispatcher thread only, so `listening` needs no lock.
  messenger_->SetMessageHandler(
      name_, [shared, listening, messenger, name, codec](const uint8_t* message, size_t size, BinaryReply reply) {
        std::unique_ptr<MethodCall> call = codec->DecodeMethodCall(message, size);
        if (!call) {
          reply(nullptr, 0);
          return;
        }
        std::vector<uint8_t> answer;
        if (call->method_name() == "listen") {
          // A second listen without a cancel closes the old stream first, so the handler never
          // sees two listens in a row. An error returned by this OnCancel is dropped, as the reply
          // belongs to the new listen.
          if (*listening) shared->OnCancel(nullptr);
          *listening = true;
          auto error = shared->OnListen(call->arguments(),
                                        std::make_unique<MessengerEventSink>(messenger, name, codec));
          answer = error ? codec->EncodeErrorEnvelope(error->error_code, error->error_message)
                         : codec->EncodeSuccessEnvelope();
        } else if (call->method_name() == "cancel") {
          if (*listening) {
            *listening = false;
            auto error = shared->OnCancel(call->arguments());
            answer = error ? codec->EncodeErrorEnvelope(error->error_code, error->error_message)
                           : codec->EncodeSuccessEnvelope();
          } else {
            answer = codec->EncodeErrorEnvelope("error", "No active stream to cancel");
          }
        } else {
          reply(nullptr, 0);
          return;
        }
        reply(answer.data(), answer.size());
      });
}

void EventChannel::Listen(EventStreamHandlers handlers, std::unique_ptr<EncodableValue> arguments) {
  // The message handler and the error callback of the listen call both use these callbacks, and
  // either may run after Listen() has returned.
  auto shared = std::make_shared<EventStreamHandlers>(std::move(handlers));
  const StandardMethodCodec* codec = codec_;
  messenger_->SetMessageHandler(name_, [shared, codec](const uint8_t* message, size_t size, BinaryReply reply) {
    if (!message || size == 0) {
      if (shared->on_done) shared->on_done();
    } else {
      std::optional<MethodReply> event = codec->DecodeReplyEnvelope(message, size);
      if (!event) {
        if (shared->on_error) shared->on_error("BAD_EVENT", "event could not be decoded", nullptr);
      } else if (event->kind == MethodReply::Kind::kSuccess) {
        if (shared->on_event) shared->on_event(event->value);
      } else if (shared->on_error) {
        // A null kind in the value means that the error had no details, which the callback sees as
        // a null pointer.
        shared->on_error(event->error_code, event->error_message, event->value.IsNull() ? nullptr : &event->value);
      }
    }
    if (reply) reply(nullptr, 0);
  });
  // The message handler has to be in place before this call goes out, because the serving side may
  // send events from within OnListen. The channel can be a local, since InvokeMethod's reply
  // callback captures nothing of it.
  MethodChannel control(messenger_, name_, codec_);
  control.InvokeMethod("listen", std::move(arguments),
                       std::make_unique<MethodResultFunctions>(
                           nullptr,
                           [shared](const std::string& code, const std::string& message, const EncodableValue* details) {
                             if (shared->on_error) shared->on_error(code, message, details);
                           },
                           nullptr));
}

void EventChannel::Cancel(std::unique_ptr<EncodableValue> arguments) {
  // Removing the handler first means that events still on their way no longer reach the callbacks.
  // The answer to "cancel" is not looked at.
  messenger_->SetMessageHandler(name_, nullptr);
  MethodChannel control(messenger_, name_, codec_);
  control.InvokeMethod("cancel", std::move(arguments));
}

}  // namespace vosk
