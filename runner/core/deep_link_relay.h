#pragma once
// Hands the application the links later starts of the program bring (through the single-instance
// channel): events of "vosk/links", one text per link. Links that arrive before the application
// listens wait for it (the newest few).
#include <deque>
#include <memory>
#include <string>

#include "runner/core/channel/event_channel.h"

namespace vosk {

class BinaryMessenger;
class EventSink;

class DeepLinkRelay {
 public:
  static constexpr const char* kChannel = "vosk/links";
  static constexpr size_t kMaxWaiting = 8;

  explicit DeepLinkRelay(BinaryMessenger* host_messenger);
  ~DeepLinkRelay();
  DeepLinkRelay(const DeepLinkRelay&) = delete;
  DeepLinkRelay& operator=(const DeepLinkRelay&) = delete;

  // On the platform thread.
  void Deliver(std::string link);

 private:
  EventChannel channel_;
  std::unique_ptr<EventSink> sink_;
  std::deque<std::string> waiting_;
};

}  // namespace vosk
