/*
 * Public calls for an event, an error and the end of the stream forward to three protected
 * virtuals, so a subclass supplies only the delivery.
 */
#pragma once
#include <string>

#include "runner/core/channel/encodable_value.h"

namespace vosk {

// Sends the events of one listen of an event channel.
class EventSink {
 public:
  virtual ~EventSink() = default;
  // The override gets a pointer to the caller's value and must copy whatever it keeps after
  // returning.
  void Success(const EncodableValue& event) { SuccessInternal(&event); }
  void Success() { SuccessInternal(nullptr); }
  void Error(const std::string& error_code, const std::string& error_message = std::string(),
             const EncodableValue* error_details = nullptr) {
    ErrorInternal(error_code, error_message, error_details);
  }
  void EndOfStream() { EndOfStreamInternal(); }

 protected:
  virtual void SuccessInternal(const EncodableValue* event) = 0;
  virtual void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) = 0;
  virtual void EndOfStreamInternal() = 0;
};

}  // namespace vosk
