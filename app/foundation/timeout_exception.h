#pragma once
#include <stdexcept>
#include <string>

namespace vosk {

// An operation did not finish within its time limit. The text names the operation and the limit.
class TimeoutException : public std::runtime_error {
 public:
  explicit TimeoutException(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace vosk
