/*
 * Carries messages between two sides of one process, each with its own dispatcher and handler
 * table in a shared State. Send copies the bytes and posts a task to the other side; that task
 * looks up the handler and runs it, and the answer travels through a PendingReply back to the
 * sender's dispatcher. Endpoints, tasks and replies hold State weakly, so a late one finds it gone
 * instead of keeping it alive. One mutex guards the tables and the closed flag.
 */
#include "runner/core/channel/channel_bus.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vosk {

struct ChannelBus::State {
  std::mutex mutex;
  bool closed = false;
  TaskDispatcher* dispatchers[2] = {nullptr, nullptr};
  std::map<std::string, BinaryMessageHandler> handlers[2];

  // Posts to the dispatcher of `side` unless the bus is closed.
  bool Post(int side, std::function<void()> task) {
    // Held across the dispatcher call, so Close cannot slip in between the check and the post:
    // once Close has returned, no new task reaches a dispatcher.
    std::lock_guard<std::mutex> lock(mutex);
    if (closed) return false;
    dispatchers[side]->Post(std::move(task));
    return true;
  }

  // Returns a copy, so the handler runs without the mutex held and may itself send or change
  // handlers.
  BinaryMessageHandler Handler(int side, const std::string& channel) {
    std::lock_guard<std::mutex> lock(mutex);
    if (closed) return nullptr;
    auto it = handlers[side].find(channel);
    return it == handlers[side].end() ? nullptr : it->second;
  }
};

namespace {

// The answer to one message, given at most once from any thread. Dropping it unanswered
// sends the empty reply, so a caller never waits for an answer that cannot come.
class PendingReply {
 public:
  PendingReply(std::weak_ptr<ChannelBus::State> state, int sender, BinaryReply reply)
      : state_(std::move(state)), sender_(sender), reply_(std::move(reply)) {}
  ~PendingReply() {
    if (!answered_.exchange(true)) Deliver(std::vector<uint8_t>());
  }

  void Answer(const uint8_t* data, size_t size) {
    // The exchange lets exactly one caller through, the destructor included, so Deliver moves
    // reply_ out only once.
    if (answered_.exchange(true)) return;
    Deliver(data && size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
  }

 private:
  void Deliver(std::vector<uint8_t> bytes) {
    if (!reply_) return;
    auto state = state_.lock();
    if (!state) return;
    state->Post(sender_, [reply = std::move(reply_), bytes = std::move(bytes)]() {
      reply(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    });
  }

  std::weak_ptr<ChannelBus::State> state_;
  int sender_;
  BinaryReply reply_;
  std::atomic<bool> answered_{false};
};

}  // namespace

class ChannelBus::Endpoint : public BinaryMessenger {
 public:
  Endpoint(std::weak_ptr<State> state, int side) : state_(std::move(state)), side_(side) {}

  void Send(const std::string& channel, const uint8_t* message, size_t message_size,
            BinaryReply reply) const override {
    auto state = state_.lock();
    if (!state) return;
    // The sides are 0 and 1, so the host (0) sends to 1 and the application (1) to 0.
    const int receiver = 1 - side_;
    std::vector<uint8_t> bytes = message && message_size ? std::vector<uint8_t>(message, message + message_size)
                                                         : std::vector<uint8_t>();
    // Shared because std::function needs a copyable callable and the reply closure below holds it
    // too; when the last owner goes unanswered, the destructor sends the empty reply.
    auto pending = std::make_shared<PendingReply>(state_, side_, std::move(reply));
    std::weak_ptr<State> weak = state_;
    state->Post(receiver, [weak, receiver, channel, bytes = std::move(bytes), pending]() mutable {
      auto state = weak.lock();
      if (!state) return;
      // Looked up when the task runs, not when it was sent, so a handler set or removed in between
      // counts.
      BinaryMessageHandler handler = state->Handler(receiver, channel);
      if (!handler) {
        pending->Answer(nullptr, 0);
        return;
      }
      handler(bytes.empty() ? nullptr : bytes.data(), bytes.size(),
              [pending](const uint8_t* data, size_t size) { pending->Answer(data, size); });
    });
  }

  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    auto state = state_.lock();
    if (!state) return;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (handler) state->handlers[side_][channel] = std::move(handler);
    else state->handlers[side_].erase(channel);
  }

 private:
  std::weak_ptr<State> state_;
  int side_;
};

ChannelBus::ChannelBus(TaskDispatcher* host_dispatcher, TaskDispatcher* app_dispatcher)
    : state_(std::make_shared<State>()) {
  state_->dispatchers[0] = host_dispatcher;
  state_->dispatchers[1] = app_dispatcher;
  host_ = std::make_unique<Endpoint>(state_, 0);
  app_ = std::make_unique<Endpoint>(state_, 1);
}

ChannelBus::~ChannelBus() { Close(); }

void ChannelBus::Close() {
  std::map<std::string, BinaryMessageHandler> dropped[2];
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
    dropped[0].swap(state_->handlers[0]);
    dropped[1].swap(state_->handlers[1]);
  }
  // Handlers are destroyed outside the lock: they may own objects that send on destruction.
}

BinaryMessenger* ChannelBus::host_messenger() const { return host_.get(); }
BinaryMessenger* ChannelBus::app_messenger() const { return app_.get(); }

}  // namespace vosk
