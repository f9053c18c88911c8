#pragma once
// A second start's message to the running first instance (a deep link it was started with, or
// nothing: just "come to the front"), over a local channel only the user's own processes reach:
// a Unix socket in the private runtime folder, or a named pipe on Windows (whose default access
// lets only its creator, administrators and the system write to it).
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vosk::platform {

class ActivationListener {
 public:
  // A message longer than this is dropped unread (a command line holds at most 32767
  // characters, at most three UTF-8 bytes each).
  static constexpr size_t kMaxMessage = 128 * 1024;
  // How long one sender may take to deliver its message.
  static constexpr int kReadTimeoutMs = 2000;

  // Runs on the listener's own thread, once per message received in full.
  using Handler = std::function<void(std::string message)>;

  // Listens on `name` (SingleInstance::ActivationName of the instance); null when it cannot.
  static std::unique_ptr<ActivationListener> Start(const std::string& name, Handler handler);

  virtual ~ActivationListener() = default;  // stops listening and waits for the thread

 protected:
  ActivationListener() = default;
};

// Hands `message` to the instance listening on `name`; false when none answers in time or the
// message is too long.
bool SendActivation(const std::string& name, std::string_view message, int timeout_ms);

}  // namespace vosk::platform
