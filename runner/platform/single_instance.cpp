#include "runner/platform/single_instance.h"

#include <utility>

// Ownership moves the same way on every system; only acquiring and releasing the lock differ.
namespace vosk::platform {

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : first_(std::exchange(other.first_, false)),
      handle_(std::exchange(other.handle_, nullptr)),
      fd_(std::exchange(other.fd_, -1)) {}

SingleInstance& SingleInstance::operator=(SingleInstance&& other) noexcept {
  // The lock held so far goes to `previous`, whose destructor releases it before we return.
  SingleInstance previous(std::move(other));
  std::swap(first_, previous.first_);
  std::swap(handle_, previous.handle_);
  std::swap(fd_, previous.fd_);
  return *this;
}

}  // namespace vosk::platform
