#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vosk {

// Answers one message. Callable once, from any thread; (nullptr, 0) is the empty reply that
// means "no handler". A reply that is dropped unanswered is sent as the empty reply.
using BinaryReply = std::function<void(const uint8_t* reply, size_t reply_size)>;
using BinaryMessageHandler = std::function<void(const uint8_t* message, size_t message_size, BinaryReply reply)>;

// Bytes in, bytes out, by channel name. The bytes are copied on send: nothing is shared.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // Callable from any thread. `reply` runs later on the sender's own dispatcher.
  virtual void Send(const std::string& channel, const uint8_t* message, size_t message_size,
                    BinaryReply reply = nullptr) const = 0;
  // A null handler removes the channel's handler.
  virtual void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace vosk
