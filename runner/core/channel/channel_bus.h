#pragma once
// Joins the host's side of the channels to the application's inside one process. A message is
// copied, then handled on the receiver's dispatcher; its reply is copied back and handed to the
// sender's dispatcher. Neither side ever runs inside the other's call.
#include <memory>

#include "runner/core/channel/binary_messenger.h"
#include "runner/core/channel/task_dispatcher.h"

namespace vosk {

class ChannelBus {
 public:
  // Both dispatchers must outlive the bus (they may be one and the same).
  ChannelBus(TaskDispatcher* host_dispatcher, TaskDispatcher* app_dispatcher);
  ~ChannelBus();
  ChannelBus(const ChannelBus&) = delete;
  ChannelBus& operator=(const ChannelBus&) = delete;

  BinaryMessenger* host_messenger() const;  // plugins serve their channels here
  BinaryMessenger* app_messenger() const;   // the application calls and listens here

  // After this nothing more is delivered; pending deliveries are dropped.
  void Close();

  struct State;

 private:
  class Endpoint;
  std::shared_ptr<State> state_;
  std::unique_ptr<Endpoint> host_;
  std::unique_ptr<Endpoint> app_;
};

}  // namespace vosk
