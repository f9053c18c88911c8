/*
 * Queues incoming links until a listener attaches, then passes them straight to its sink; when the
 * listener cancels, the sink is dropped and queueing resumes.
 */
#include "runner/core/deep_link_relay.h"

#include "runner/core/channel/event_sink.h"

namespace vosk {

DeepLinkRelay::DeepLinkRelay(BinaryMessenger* host_messenger) : channel_(host_messenger, kChannel) {
  channel_.SetStreamHandler(std::make_unique<StreamHandlerFunctions>(
      [this](const EncodableValue*, std::unique_ptr<EventSink> events) -> std::unique_ptr<StreamHandlerError> {
        sink_ = std::move(events);
        // Empties the backlog oldest first, so links keep their arrival order.
        while (!waiting_.empty()) {
          sink_->Success(EncodableValue(std::move(waiting_.front())));
          waiting_.pop_front();
        }
        return nullptr;
      },
      [this](const EncodableValue*) -> std::unique_ptr<StreamHandlerError> {
        sink_.reset();
        return nullptr;
      }));
}

// The handlers capture this, so they are detached before the members go.
DeepLinkRelay::~DeepLinkRelay() { channel_.SetStreamHandler(nullptr); }

void DeepLinkRelay::Deliver(std::string link) {
  if (sink_) {
    sink_->Success(EncodableValue(std::move(link)));
    return;
  }
  // A ninth waiting link pushes out the oldest.
  if (waiting_.size() == kMaxWaiting) waiting_.pop_front();
  waiting_.push_back(std::move(link));
}

}  // namespace vosk
